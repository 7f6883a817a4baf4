#include "common/error.h"
#include "import/importsession.h"
#include "import/marking.h"
#include "options/optionsstore.h"
#include "table/table.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// Lines of two invoices, not adjacent in the sheet, with two discount lines on IV1 line 1 and one
// whose HLine points at IV1 line 2 but names another item.
QByteArray salesLines()
{
    QFile f(QString(BROVAN_FIXTURES) + "/import/sales-lines.csv");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const char* const kPurchase =
    "InvoiceNo;GRNDate;SupplierCode;Line;ItemCode;Quantity;UOM;UnitPrice\n"
    "PI9;01/01/2024;S1;1;X;1;PCS;1\n"
    "PI8;01/01/2024;S2;1;Y;2;PCS;2\n"
    "PI9;01/01/2024;S1;2;Z;3;PCS;3\n";

class ImportSessionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString options = dir.filePath("ProjectOptions");
    Locale gb = Locale::fromName("en_GB");

    void SetUp() override
    {
        brovan::test::copyShippedOptions(options);
    }

    QString write(const QString& name, const QByteArray& text) { return brovan::test::writeFile(dir.path(), name, text); }

    static QStringList column(const Table& t, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, field).toText();
        return out;
    }

    static RecordRange all() { return RecordRange{1, 0, false}; }
};

} // namespace

TEST_F(ImportSessionTest, salesLinesAreGroupedByDocumentAndDiscountLinesFollowTheCurrentLine)
{
    ImportSession s(DocType::SalesInvoice, options, gb);
    EXPECT_EQ(s.getFile(write("iv.csv", salesLines())), QStringList{"iv"});
    s.getData(0, all());
    tuneGrid(s);   // as the window shows the tables

    Table& lines = s.data();
    EXPECT_EQ(column(lines, "SalesInvoiceCode"), QStringList({"IV1", "IV1", "IV2", "IV2"}));
    EXPECT_EQ(column(lines, "ItemCode"), QStringList({"A", "B", "B", "C"}));
    EXPECT_EQ(column(lines, "AutoKey"), QStringList({"2", "3", "1", "5"}));
    EXPECT_EQ(s.gridColumns().mid(0, 3), QStringList({"Status", "_ItemCode", "SALESINVOICECODE"}));
    EXPECT_EQ(s.gridColumns().last(), "AutoKey");
    EXPECT_TRUE(lines.value(0, "Status").isNull());

    Table& disc = s.dataDisc();
    lines.setCurrent(0);   // IV1 line 1, item A
    EXPECT_EQ(column(disc, "DiscountRate"), QStringList({"10.00", "5.00"}));
    lines.setCurrent(1);   // IV1 line 2, item B: the discount with HLine 2 is for item A, not B
    EXPECT_EQ(disc.rowCount(), 0);
    lines.setCurrent(2);
    EXPECT_EQ(disc.rowCount(), 0);
}

TEST_F(ImportSessionTest, purchaseNeedsNoLineTypeAndHasNoDiscountLines)
{
    writeOption(options, "CSVChar", ";", "String");
    ImportSession s(DocType::PurchaseInvoice, options, gb);
    s.getFile(write("pi.csv", kPurchase));
    EXPECT_EQ(s.separator(), ";");
    s.getData(0, all());
    tuneGrid(s);
    EXPECT_EQ(column(s.data(), "InvoiceNo"), QStringList({"PI8", "PI9", "PI9"}));
    EXPECT_EQ(s.dataDisc().fieldCount(), 0);
}

TEST_F(ImportSessionTest, recordRangeAndRepeatedGetDataNumberFromOne)
{
    ImportSession s(DocType::SalesInvoice, options, gb);
    s.getFile(write("iv.csv", salesLines()));
    s.getData(0, RecordRange{2, 3, true});
    EXPECT_EQ(s.data().recordCount(), 2);
    EXPECT_EQ(column(s.data(), "AutoKey"), QStringList({"1", "2"}));
    // Without the limit the range still starts at From and runs to the last row.
    s.getData(0, RecordRange{5, 1, false});
    EXPECT_EQ(s.data().recordCount(), 3);
    EXPECT_EQ(s.data().at(0, s.data().requireField("AutoKey")).toInteger(), 1);
}

TEST_F(ImportSessionTest, theRecordsTextSaysWhatTheRangeLeftOut)
{
    // 1,200 purchase lines, one document each: no document continues past any range.
    QByteArray csv = "InvoiceNo;Line;ItemCode\n";
    for (int i = 1; i <= 1200; ++i)
        csv += "PI" + QByteArray::number(i) + ";1;X\n";
    ImportSession s(DocType::PurchaseInvoice, options, gb);
    EXPECT_EQ(s.loadedRecordsText(), "");
    s.getFile(write("pi.csv", csv), QStringLiteral(";"));
    EXPECT_EQ(s.loadedRecordsText(), "");

    struct Case { RecordRange range; const char* says; };
    const Case cases[] = {
        {all(), "Records 1-1,200 of 1,200 in the sheet"},
        {{1, 500, true}, "Records 1-500 of 1,200 in the sheet (700 after To left out)"},
        {{501, 1000, true}, "Records 501-1,000 of 1,200 in the sheet (500 before From and 200 after To left out)"},
        {{1100, 5000, true}, "Records 1,100-1,200 of 1,200 in the sheet (1,099 before From left out)"},
        {{1200, 1, false}, "Record 1,200 of 1,200 in the sheet (1,199 before From left out)"},
        {{1500, 1, false}, "No records read of 1,200 in the sheet (1,200 before From left out)"},
    };
    for (const Case& c : cases) {
        s.getData(0, c.range);
        EXPECT_EQ(s.loadedRecordsText(), c.says) << c.range.from << "-" << c.range.to;
    }
    // A new file forgets what the last one held.
    s.getFile(write("other.csv", "InvoiceNo;Line;ItemCode\n"), QStringLiteral(";"));
    EXPECT_EQ(s.loadedRecordsText(), "");
    s.getData(0, all());
    EXPECT_EQ(s.loadedRecordsText(), "No records read of 0 in the sheet");
}

TEST_F(ImportSessionTest, aSheetWithoutTheNeededColumnsIsRefusedAndTheOldLinesStay)
{
    ImportSession s(DocType::SalesOrder, options, gb);
    s.getFile(write("so.csv", "SalesOrderCode,Line,ItemCode,LineType,HLine\nSO1,1,A,0,\n"));
    s.getData(0, all());
    ASSERT_EQ(s.data().recordCount(), 1);

    struct Case { const char* name; const char* csv; std::vector<const char*> says; };
    const Case cases[] = {
        {"missing", "Line,ItemCode\n1,A\n", {"SALESORDERCODE", "LINETYPE", "HLINE"}},
        {"clashing", "SalesOrderCode,Line,ItemCode,LineType,HLine,Status,Auto Key\nSO1,1,A,0,,x,y\n",
         {"STATUS (column F)", "AUTOKEY (column G)"}},
    };
    for (const Case& c : cases) {
        s.getFile(write(QString(c.name) + ".csv", c.csv));
        try {
            s.getData(0, all());
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            for (const char* part : c.says)
                EXPECT_TRUE(e.text().contains(part)) << c.name << ": " << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString(c.name) + ".csv")) << e.text().toStdString();
        }
    }
}

TEST_F(ImportSessionTest, separatorOptionDecidesHowTextFilesAreRead)
{
    // An empty option reads a .csv by its extension, at the comma; a .txt then has no reader.
    writeOption(options, "CSVChar", "", "String");
    ImportSession s(DocType::SalesInvoice, options, gb);
    s.getFile(write("iv.csv", salesLines()));
    s.getData(0, all());
    tuneGrid(s);
    EXPECT_EQ(s.data().rowCount(), 4);
    try {
        s.getFile(write("iv.txt", salesLines()));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("Unsupported document format")) << e.text().toStdString();
    }
    // Get File empties the lines before it lists the file, whatever the outcome.
    EXPECT_EQ(s.data().recordCount(), 0);

    // A tab is a separator like any other, kept through the options file.
    writeOption(options, "CSVChar", "\t", "String");
    QByteArray tabbed = salesLines();
    tabbed.replace(',', '\t');
    s.getFile(write("iv.txt", tabbed));
    s.getData(0, all());
    tuneGrid(s);
    EXPECT_EQ(s.data().rowCount(), 4);

    // A tab written out, as the memo editor lets one type it, is the tab too; a stray blank or line
    // break is no separator and leaves a .csv to its commas, so "Item Code" stays one column.
    struct Case {
        const char* option;
        const char* separator;
    };
    for (const Case& c : {Case{"\\t", "\t"}, Case{"\t\r\n", "\t"}, Case{" ", ""}, Case{"\r\n", ""}, Case{"\x01", ""},
                          Case{" ;\n", ";"}, Case{",", ","}}) {
        SCOPED_TRACE(QString(c.option).toStdString());
        writeOption(options, "CSVChar", c.option, "Memo");
        s.getFile(write("iv.csv", salesLines()));
        EXPECT_EQ(s.separator(), c.separator);
    }
    writeOption(options, "CSVChar", " ", "Memo");
    s.getFile(write("spaced.csv", "Item Code,Qty\nA 1,2\n"));
    Table loaded;
    SheetReader(gb).loadSheet(s.fileName(), s.separator(), 0, loaded, all());
    ASSERT_EQ(loaded.fieldCount(), 2);
    EXPECT_EQ(loaded.field(1).name, "QTY");
}

TEST(Marking, marksExactlyTheRowsGivenOrEveryVisibleRow)
{
    Table docs;
    docs.addField("Checked", FieldType::Text, 1);
    docs.addField("Seq", FieldType::Integer);
    markAllRows(docs, "T");   // an empty list changes nothing and adds nothing
    markSelectedRows(docs, "T", {});
    EXPECT_EQ(docs.recordCount(), 0);
    for (int i = 1; i <= 6; ++i) {
        const int r = docs.appendRecord();
        docs.set(r, 0, QString("T"));
        docs.set(r, 1, i);
    }
    docs.setCurrent(4);
    markSelectedRows(docs, "F", {2, 3});
    QStringList marks;
    for (int r = 0; r < docs.rowCount(); ++r)
        marks << docs.value(r, 0).toText();
    EXPECT_EQ(marks, QStringList({"T", "T", "F", "F", "T", "T"}));   // the focused row 4 is untouched
    EXPECT_EQ(docs.current(), 4);

    docs.setFilter([](const Table& t, int rec) { return t.at(rec, 1).toInteger() > 3; });
    markAllRows(docs, "F");
    docs.clearFilter();
    marks.clear();
    for (int r = 0; r < docs.rowCount(); ++r)
        marks << docs.value(r, 0).toText();
    EXPECT_EQ(marks, QStringList({"T", "T", "F", "F", "F", "F"}));

    Table noMark;
    noMark.addField("Seq", FieldType::Integer);
    noMark.appendRecord();
    EXPECT_THROW(markAllRows(noMark, "T"), Error);
}
