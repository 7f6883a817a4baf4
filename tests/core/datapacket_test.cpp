/*
 * Tests that DataPacket::write and DataPacket::read carry a Table through the XML data packet
 * form. The tests cover a round trip of every field type, packets laid out differently by other
 * writers, and inputs that must be refused. read takes the bytes, a destination Table and a source
 * name, and the refusal test expects that name inside each error text. The refusal test reuses one
 * table across all cases, so each refused read must leave that table's fields and records as they
 * were.
 */
#include "common/error.h"
#include "table/datapacket.h"
#include "table/table.h"

#include <gtest/gtest.h>

using namespace brovan::core;

TEST(DataPacket, writesAndReadsBackEveryFieldType)
{
    // The source table holds one field of each type the round trip covers; the column indexes 0 to
    // 5 in the set calls follow the order of addField.
    Table t;
    t.addField("SEQ", FieldType::Integer);
    // The width 10 is checked again on the table read back, so the packet must carry a text
    // field's size.
    t.addField("TYPE", FieldType::Text, 10);
    t.addField("NOTE", FieldType::Memo);
    t.addField("AMOUNT", FieldType::Float);
    t.addField("DAY", FieldType::Date);
    t.addField("CONTENT", FieldType::Blob);
    const int r = t.appendRecord();
    t.set(r, 0, 7);
    t.set(r, 1, QString("Memo"));
    // The memo mixes CRLF, double quotes, an ampersand, angle brackets and a non-ASCII letter, all
    // of which the XML form must escape or encode; it is compared with the stored text rather than
    // with a literal.
    t.set(r, 2, QString("line 1\r\nline \"2\" & <3> caf\u00e9"));
    // A negative fraction with no exact binary form; EXPECT_DOUBLE_EQ allows only a few units of
    // rounding, so the writer must keep enough digits.
    t.set(r, 3, -0.02);
    t.set(r, 4, QDate(2024, 1, 31));
    // The explicit length 3 keeps the leading zero byte from ending the literal, so the blob holds
    // a zero and a 0xff.
    t.set(r, 5, QByteArray("\x00\x01\xff", 3));
    // The second record tells empty text apart from null: field 1 must read back non-null while
    // field 0, never set, must read back null.
    t.set(t.appendRecord(), 1, QString(""));   // empty text, every other field null

    const QByteArray xml = DataPacket::write(t);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    // Blobs are written as bin.hex with a Binary subtype, which the next test sets against a Text
    // subtype.
    EXPECT_TRUE(xml.contains("fieldtype=\"bin.hex\" SUBTYPE=\"Binary\""));

    Table back;
    DataPacket::read(xml, back, "test");
    ASSERT_EQ(back.fieldCount(), 6);
    ASSERT_EQ(back.recordCount(), 2);
    EXPECT_EQ(back.field(1).size, 10);
    EXPECT_EQ(back.at(0, 0).toInteger(), 7);
    EXPECT_EQ(back.at(0, 2).toText(), t.at(0, 2).toText());
    EXPECT_DOUBLE_EQ(back.at(0, 3).toDouble(), -0.02);
    EXPECT_EQ(back.at(0, 4).toDate(), QDate(2024, 1, 31));
    EXPECT_EQ(back.at(0, 5).toBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_TRUE(back.at(1, 0).isNull());
    EXPECT_FALSE(back.at(1, 1).isNull());
}

TEST(DataPacket, readsPacketsWrittenByOtherPrograms)
{
    // Fields in another order, an extra field, a row without CONTENT, wide strings, a text memo,
    // single-quoted attributes and ANSI bytes without an encoding declaration.
    const QByteArray xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"Description\" fieldtype=\"string.uni\" WIDTH=\"400\"/>"
        "<FIELD attrname=\"Extra\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"Content\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "<FIELD attrname=\"Seq\" fieldtype=\"i2\"/>"
        "</FIELDS><PARAMS LCID='1033'/></METADATA><ROWDATA>"
        "<ROW Seq=\"2\" Description=\"Caf\xe9\" Content=\"Ow==\" Extra=\"TRUE\"/>"
        "<ROW Seq='5' Description='NoContent'/>"
        "</ROWDATA></DATAPACKET>";
    Table t;
    // requireField matches names regardless of case, as the DESCRIPTION, content and SEQ lookups
    // on the same table show.
    DataPacket::read(xml, t, "ProjectOptions");
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.at(0, t.requireField("DESCRIPTION")).toText(), QString::fromUtf16(u"Caf\u00e9"));
    // A bin.hex field with SUBTYPE Text is read as a Memo field, and its value as decoded text
    // rather than bytes.
    EXPECT_EQ(t.at(0, t.requireField("content")).toText(), ";");
    EXPECT_EQ(t.field(t.requireField("Content")).type, FieldType::Memo);
    EXPECT_EQ(t.at(1, t.requireField("SEQ")).toInteger(), 5);
    // The second row has no Content attribute, so that cell stays null.
    EXPECT_TRUE(t.at(1, t.requireField("CONTENT")).isNull());
}

TEST(DataPacket, refusesWhatIsNotAnXmlPacketAndLeavesTheTableAlone)
{
    // One field and one record: the state every refused read below must leave in place.
    Table t;
    t.addField("KEEP", FieldType::Text, 4);
    t.appendRecord();
    // name labels a case in failure messages, and says is a fragment the error text must contain.
    struct Case { const char* name; QByteArray bytes; const char* says; };
    const Case cases[] = {
        {"binary form", QByteArray("\x96\x19\xe0\xbd\x01\x00\x00\x00", 8), "binary packet form"},
        {"damaged xml", "<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS><FIELD", "not a valid XML data packet"},
        {"other xml", "<html><body/></html>", "root element is <html>"},
        {"no fields", "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>", "no field list"},
        {"bad integer", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
                        "</METADATA><ROWDATA><ROW A=\"x1\"/></ROWDATA></DATAPACKET>", "not a valid value for field 'A'"},
        {"nested", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"nested\"/></FIELDS>"
                   "</METADATA></DATAPACKET>", "cannot read"},
    };
    for (const Case& c : cases) {
        try {
            DataPacket::read(c.bytes, t, "/x/ProjectOptions");
            // Reaching this line means the case was accepted, which is itself a failure.
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains("/x/ProjectOptions")) << c.name << ": " << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.says)) << c.name << ": " << e.text().toStdString();
        }
        // Checked after every case, whether read threw or not.
        EXPECT_EQ(t.fieldCount(), 1) << c.name;
        EXPECT_EQ(t.recordCount(), 1) << c.name;
    }
}
