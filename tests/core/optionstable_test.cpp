/*
 * Tests loadOptionsForEditing and optionContentProblem. A missing options file is created with its
 * folders and the four fields, while a file whose fields are missing or of the wrong type is
 * refused, named in the error and left byte for byte. Memo text is accepted for TYPE and
 * DESCRIPTION, and text is accepted for CONTENT. Content is checked against its row's TYPE.
 */
#include "common/error.h"
#include "options/optionsstore.h"
#include "options/optionstable.h"
#include "table/table.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// An options file whose fields are declared as given, as "attrname" / "fieldtype" XML attributes.
QByteArray packetWithFields(const QByteArray& fields)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
           "</FIELDS><PARAMS/></METADATA><ROWDATA>\n</ROWDATA></DATAPACKET>\n";
}

// Field declarations that the test cases combine into packets with one field left out or mistyped.
const QByteArray kSeq = "<FIELD attrname=\"SEQ\" fieldtype=\"i4\"/>";
const QByteArray kType = "<FIELD attrname=\"TYPE\" fieldtype=\"string\" WIDTH=\"10\"/>";
const QByteArray kDescription = "<FIELD attrname=\"DESCRIPTION\" fieldtype=\"string\" WIDTH=\"200\"/>";
const QByteArray kContent = "<FIELD attrname=\"CONTENT\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>";

class OptionsTable : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath("ProjectOptions");
};

// The folders "config/brovan-import" do not exist yet and must be created along the way. A second
// load reads the created file back, and any key then reads as empty.
TEST_F(OptionsTable, aMissingFileIsCreatedEmptyWithItsFoldersAndReadsBack)
{
    const QString nested = dir.filePath("config/brovan-import/ProjectOptions");
    Table table;
    loadOptionsForEditing(table, nested);
    EXPECT_EQ(table.fieldNames(), QStringList({"SEQ", "TYPE", "DESCRIPTION", "CONTENT"}));
    EXPECT_EQ(table.recordCount(), 0);

    Table back;
    loadOptionsForEditing(back, nested);
    EXPECT_EQ(back.fieldNames(), table.fieldNames());
    EXPECT_EQ(readOption(nested, "CSVChar"), QString());
}

// Each case expects an error naming the file and the offending column in where(), and the file
// must keep its exact bytes.
TEST_F(OptionsTable, aTableThatCannotBeEditedAsOptionsIsRefusedNamingTheFileAndField)
{
    const struct {
        const char* name;
        QByteArray fields;
        const char* field;
        const char* says;
    } cases[] = {
        {"no CONTENT", kSeq + kType + kDescription, "CONTENT", "has no field CONTENT"},
        {"no SEQ", kType + kDescription + kContent, "SEQ", "has no field SEQ"},
        {"SEQ as text", "<FIELD attrname=\"SEQ\" fieldtype=\"string\" WIDTH=\"5\"/>" + kType + kDescription + kContent,
         "SEQ", "its field SEQ holds text, not whole numbers"},
        {"TYPE as numbers", kSeq + "<FIELD attrname=\"TYPE\" fieldtype=\"i4\"/>" + kDescription + kContent, "TYPE",
         "its field TYPE holds whole numbers, not text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = packetWithFields(c.fields);
        brovan::test::writeBytes(file, bytes);
        Table table;
        try {
            loadOptionsForEditing(table, file);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(file)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.says)) << e.text().toStdString();
            EXPECT_EQ(e.where().file, file);
            EXPECT_EQ(e.where().column, c.field);
        }
        EXPECT_EQ(brovan::test::readBytes(file), bytes);
    }

    // Memo text is as good as text for the keys, and CONTENT may hold text instead of binary data.
    const QByteArray memo = kSeq + "<FIELD attrname=\"TYPE\" fieldtype=\"string.uni\" SUBTYPE=\"Text\"/>" +
                            "<FIELD attrname=\"DESCRIPTION\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>" +
                            "<FIELD attrname=\"CONTENT\" fieldtype=\"string\" WIDTH=\"200\"/>";
    brovan::test::writeBytes(file, packetWithFields(memo));
    Table accepted;
    EXPECT_NO_THROW(loadOptionsForEditing(accepted, file));
}

// TYPE is matched ignoring case ("integer"), and spaces around a number and empty content pass.
// Dates must be written dd/mm/yyyy and exist in the calendar, while String and Memo take anything.
TEST(OptionContent, fitsItsRowsType)
{
    const struct {
        const char* type;
        const char* content;
        const char* problem;
    } cases[] = {
        {"Integer", "42", ""},
        {"integer", " -7 ", ""},
        {"Integer", "", ""},
        {"Integer", "4x2", "'4x2' is not a whole number"},
        {"Integer", "1.5", "'1.5' is not a whole number"},
        {"Date", "05/01/2024", ""},
        {"Date", "31/01", "'31/01' is not a date written dd/mm/yyyy"},
        {"Date", "2024-01-05", "'2024-01-05' is not a date written dd/mm/yyyy"},
        {"Date", "31/02/2024", "'31/02/2024' is not a date of the calendar"},
        {"String", "anything at all", ""},
        {"Memo", "4x2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optionContentProblem(c.type, c.content), QString(c.problem)) << c.type << " " << c.content;
}

} // namespace
