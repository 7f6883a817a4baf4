/*
 * Tests SheetReader, which reads xlsx, xls, ods and delimited text into a Table, along with
 * fileKindOf and takesSeparatorOption, which pick the format from the extension and separator.
 * loadSheet takes a file, separator, sheet index, table and RecordRange. It adds one field per
 * named header cell after the table's existing fields, then calls an optional callback once with
 * no records yet, then appends the records in range while reporting to an optional Progress.
 * Golden CSV comparisons check that content does not depend on format. The error tests check that
 * a failure throws Error naming the file and leaves the table's fields and records as they were.
 */
#include "common/error.h"
#include "common/progress.h"
#include "intake/filekind.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;
using brovan::test::expectedCsv;
using brovan::test::fixture;
using brovan::test::goldenCsv;

namespace {

// The caller's own fields, as the import window appends them after the header fields.
void appendWindowFields(Table& t, const std::vector<SheetField>& = {})
{
    // Used as the loadSheet callback; the header field list is ignored, and these three fields
    // always land after the header fields.
    t.addField("AutoKey", FieldType::Integer);
    t.addField("Status", FieldType::Blob);
    t.addField("_ItemCode", FieldType::Text, 30);
}

// Returns the Error that loadSheet throws; if nothing is thrown, it records a test failure and
// returns a placeholder so callers can still inspect a value.
Error loadError(const QString& file, const QString& separator = QString(), int sheet = 0)
{
    Table t;
    try {
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, separator, sheet, t, RecordRange{});
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error for " << file.toStdString();
    return Error("none");
}

// Null cells read as "<null>", so a blank cell is not confused with empty text when whole columns
// are compared.
QStringList column(const Table& t, const QString& field)
{
    QStringList out;
    const int f = t.requireField(field);
    for (int r = 0; r < t.recordCount(); ++r)
        out << (t.at(r, f).isNull() ? QStringLiteral("<null>") : t.at(r, f).toText());
    return out;
}

struct GoldenCase {
    const char* file;
    const char* locale;
    const char* expected;
};

// Each case pairs a fixture and locale with the CSV the loaded table must match.
class SameContentInEveryFormat : public ::testing::TestWithParam<GoldenCase> {};

} // namespace

// One content, four formats, two locales: the table must not depend on the format.
TEST_P(SameContentInEveryFormat, givesTheExpectedTable)
{
    const GoldenCase& c = GetParam();
    // Both sides are compared as CSV text, so any difference in a field name, type or value in any
    // format shows up as a mismatch.
    EXPECT_EQ(brovan::test::loadedGolden(fixture(c.file), c.locale), expectedCsv(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Invoice, SameContentInEveryFormat,
    ::testing::Values(GoldenCase{"invoice/invoice.xlsx", "en_GB", "invoice/expected.csv"},
                      GoldenCase{"invoice/invoice.xls", "en_GB", "invoice/expected.csv"},
                      GoldenCase{"invoice/invoice.ods", "en_GB", "invoice/expected.csv"},
                      GoldenCase{"invoice/invoice.csv", "en_GB", "invoice/expected.csv"},
                      // Delimited text keeps its text as written, so only workbooks follow the locale.
                      GoldenCase{"invoice/invoice.csv", "de_DE", "invoice/expected.csv"},
                      GoldenCase{"invoice/invoice.xlsx", "de_DE", "invoice/expected_de_DE.csv"},
                      GoldenCase{"invoice/invoice.xls", "de_DE", "invoice/expected_de_DE.csv"},
                      GoldenCase{"invoice/invoice.ods", "de_DE", "invoice/expected_de_DE.csv"},
                      // Gaps in the header row and values right of it: each value in its own column's field.
                      GoldenCase{"gaps/gaps.xlsx", "en_GB", "gaps/expected.csv"},
                      GoldenCase{"gaps/gaps.xls", "en_GB", "gaps/expected.csv"},
                      GoldenCase{"gaps/gaps.ods", "en_GB", "gaps/expected.csv"},
                      GoldenCase{"gaps/gaps.csv", "en_GB", "gaps/expected.csv"},
                      // Dates and times by built-in and custom formats, formulas, booleans, a hidden
                      // column, rows of formatting only.
                      GoldenCase{"formats/formats.xlsx", "en_GB", "formats/expected.csv"},
                      GoldenCase{"formats/formats.xlsx", "de_DE", "formats/expected_de_DE.csv"},
                      // Header cells that come after the records in the file.
                      GoldenCase{"late_header/late_header.xlsx", "en_GB", "late_header/expected.csv"},
                      // Currency, percentage, time and duration cells, a formula, a text of two
                      // lines: each by its value, whatever the cell shows.
                      GoldenCase{"shown_values/shown_values.xlsx", "en_GB", "shown_values/expected.csv"},
                      GoldenCase{"shown_values/shown_values.ods", "en_GB", "shown_values/expected.csv"},
                      GoldenCase{"shown_values/shown_values.xls", "en_GB", "shown_values/expected.csv"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        // gtest names allow only letters, digits and underscores, so "invoice/invoice.xlsx" with
        // "en_GB" becomes "invoice.xlsx_en_GB" and then "invoice_xlsx_en_GB".
        QString name = QString::fromLatin1(info.param.file).section(QLatin1Char('/'), 1) + QLatin1Char('_') +
                       QLatin1String(info.param.locale);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(SheetReader, listsSheetCaptionsInWorkbookOrder)
{
    const SheetReader reader(Locale::fromName("en_GB"));
    const QStringList three = {"Data", "Second", "Empty"};
    // The workbook's order is kept even though the file opens on its third, empty sheet.
    EXPECT_EQ(reader.listSheets(fixture("empty_active/empty_active.xlsx"), ""), three);
    EXPECT_EQ(reader.listSheets(fixture("empty_active/empty_active.xls"), ""), three);
    EXPECT_EQ(reader.listSheets(fixture("invoice/invoice.ods"), ""), QStringList({"Lines", "Totals"}));
    // Delimited text has one sheet, named after the file, whatever the separator.
    EXPECT_EQ(reader.listSheets(fixture("invoice/invoice.csv"), ""), QStringList({"invoice"}));
    EXPECT_EQ(reader.listSheets(fixture("invoice/invoice.csv"), ";"), QStringList({"invoice"}));
}

// Header "Unit Price (RM)" becomes field UNITPRICERM: upper-cased, with spaces and parentheses
// dropped, while the hyphen in DESC-3 stays. The callback runs once before any record exists, so
// its fields sit between the header fields and the records.
TEST(SheetReader, headerFieldsComeFirstThenTheCallersFieldsThenTheRecords)
{
    Table t;
    t.addField("Existing", FieldType::Text, 5);
    int calls = 0;
    const auto fields = SheetReader(Locale::fromName("en_GB"))
                            .loadSheet(fixture("invoice/invoice.xlsx"), "", 0, t, RecordRange{}, [&](Table& table, const std::vector<SheetField>&) {
                                ++calls;
                                EXPECT_EQ(table.recordCount(), 0);
                                appendWindowFields(table);
                            });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.fieldNames(), QStringList({"Existing", "INVOICENO", "ITEMCODE", "DESCRIPTION", "QTY", "UNITPRICERM",
                                           "INVOICEDATE", "NOTES", "DESC-3", "AutoKey", "Status", "_ItemCode"}));
    // The returned list holds only the eight header fields, not Existing or the callback's fields.
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[4].name, "UNITPRICERM");
    EXPECT_EQ(fields[4].header, "Unit Price (RM)");
    EXPECT_EQ(fields[4].column, 4);
    EXPECT_EQ(fields[6].type, FieldType::Memo);  // NOTES
    EXPECT_EQ(fields[7].type, FieldType::Text);  // DESC-3 is not DESC3
    EXPECT_EQ(t.recordCount(), 4);
    // Fields that come from no column stay null in each loaded record.
    EXPECT_TRUE(t.at(0, t.requireField("AutoKey")).isNull());
    EXPECT_TRUE(t.at(0, t.requireField("Existing")).isNull());
}

TEST(SheetReader, fieldsRememberTheirColumnsAcrossGaps)
{
    Table t;
    // The header row of gaps has an empty cell, so the second field remembers sheet column 2, not
    // position 1.
    const auto fields = SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("gaps/gaps.xlsx"), "", 0, t, RecordRange{});
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].column, 0);
    EXPECT_EQ(fields[1].column, 2);
}

TEST(SheetReader, aHiddenColumnKeepsItsValuesAndWidthIsOnlyMetadata)
{
    Table t;
    SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("formats/formats.xlsx"), "", 0, t, RecordRange{});
    const int hidden = t.requireField("HIDDEN");
    const int narrow = t.requireField("NARROW");
    // The hidden column's field gets size 0 but still carries its values.
    EXPECT_EQ(t.field(hidden).size, 0);
    EXPECT_EQ(t.at(0, hidden).toText(), "kept although hidden");
    // The field size follows the column width, yet the value is not cut to that size.
    EXPECT_LT(t.field(narrow).size, t.at(0, narrow).toText().size());
    EXPECT_EQ(t.at(0, narrow).toText(), "a value far wider than its column");
}

namespace {

// RecordRange is built as {from, to, limit}. From the cases, a false third member reads to the
// last row whatever to says, and -1 counts as 1.
struct RangeCase {
    const char* name;
    RecordRange range;
    QStringList itemCodes; // ITEMCODE of each record
};

// Each range case is run against each of the four invoice formats.
class RecordRanges : public ::testing::TestWithParam<std::tuple<RangeCase, const char*>> {};

} // namespace

// Sheet rows: 0 header, 1 "007", 2 "4006381333931", 3 blank, 4 "A-1".
TEST_P(RecordRanges, selectTheRowsOfTheRange)
{
    const auto& [c, file] = GetParam();
    Table t;
    const auto fields = SheetReader(Locale::fromName("en_GB")).loadSheet(fixture(file), "", 0, t, c.range, appendWindowFields);
    // Fields are defined from the header row even when the range selects no record, so the field
    // count stays 8 header plus 3 callback fields.
    EXPECT_EQ(fields.size(), 8u) << "fields are defined whatever the range";
    EXPECT_EQ(t.fieldCount(), 11);
    EXPECT_EQ(column(t, "ITEMCODE"), c.itemCodes);
}

// Traced on rows 0 to 4: {2, 500, true} stops at the last row and gives rows 2–4, {0, 1, true}
// gives the header text "Item Code" then "007", and {3, 2, true} gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Invoice, RecordRanges,
    ::testing::Combine(
        ::testing::Values(
            RangeCase{"minusOneStandsForOne", {-1, 0, false}, {"007", "4006381333931", "<null>", "A-1"}},
            RangeCase{"zeroReadsTheHeaderRowAsARecord", {0, 1, true}, {"Item Code", "007"}},
            RangeCase{"toBelowFromGivesNoRecord", {3, 2, true}, {}},
            RangeCase{"toBeyondTheLastRowIsCutBack", {2, 500, true}, {"4006381333931", "<null>", "A-1"}},
            RangeCase{"noLimitReadsToTheLastRowWhateverTo", {2, 1, false}, {"4006381333931", "<null>", "A-1"}},
            RangeCase{"fromBeyondTheLastRowGivesNoRecord", {5, 0, false}, {}},
            RangeCase{"aBlankRowGivesAnAllNullRecord", {3, 3, true}, {"<null>"}}),
        ::testing::Values("invoice/invoice.xlsx", "invoice/invoice.xls", "invoice/invoice.ods", "invoice/invoice.csv")),
    [](const ::testing::TestParamInfo<std::tuple<RangeCase, const char*>>& info) {
        // Case name plus the extension after the last dot, e.g. "minusOneStandsForOne_xlsx".
        return std::string(std::get<0>(info.param).name) + "_" +
               QString::fromLatin1(std::get<1>(info.param)).section(QLatin1Char('.'), -1).toStdString();
    });

TEST(SheetReader, aBlankRowInTheRangeHasEveryFieldNull)
{
    Table t;
    // Row 3 is blank, so its single record must have every header field null.
    SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("invoice/invoice.xlsx"), "", 0, t, RecordRange{3, 3, true});
    ASSERT_EQ(t.recordCount(), 1);
    for (int f = 0; f < t.fieldCount(); ++f)
        EXPECT_TRUE(t.at(0, f).isNull()) << t.field(f).name.toStdString();
}

// Row 4 carries only formatting yet still yields a record: four under the default range, and three
// for rows 1–3.
TEST(SheetReader, rowsOfFormattingOnlyCountAsRows)
{
    // formats.xlsx: values in rows 1 and 2, row 3 nothing, row 4 only a row format.
    Table t;
    SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("formats/formats.xlsx"), "", 0, t, RecordRange{});
    EXPECT_EQ(t.recordCount(), 4);
    Table limited;
    SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("formats/formats.xlsx"), "", 0, limited, RecordRange{1, 3, true});
    EXPECT_EQ(limited.recordCount(), 3);
}

// empty_active marks its third sheet, which has no cell, as the one it opens on.
TEST(SheetReader, theChosenSheetLoadsWhicheverSheetTheFileOpensOn)
{
    // Index 0 yields the one field CODE with record "A", so the empty sheet the file opens on is
    // not the one loaded.
    for (const char* file : {"empty_active/empty_active.xlsx", "empty_active/empty_active.xls"}) {
        Table t;
        const auto fields = SheetReader(Locale::fromName("en_GB")).loadSheet(fixture(file), "", 0, t, RecordRange{});
        ASSERT_EQ(fields.size(), 1u) << file;
        EXPECT_EQ(column(t, "CODE"), QStringList({"A"})) << file;
    }
}

TEST(SheetReader, aSheetWithoutColumnsLeavesTheTableUntouched)
{
    // (LibreOffice's xls of the same workbook gives the empty sheet column settings.)
    for (const char* file : {"empty_active/empty_active.xlsx"}) {
        Table t;
        t.addField("Kept", FieldType::Text, 10);
        t.set(t.appendRecord(), 0, QString("before"));
        // Sheet 2 has no columns, so no field is added, the callback's fields never appear, and
        // the existing record stays.
        const auto fields = SheetReader(Locale::fromName("en_GB")).loadSheet(fixture(file), "", 2, t, RecordRange{}, appendWindowFields);
        EXPECT_TRUE(fields.empty()) << file;
        EXPECT_EQ(t.fieldNames(), QStringList({"Kept"})) << file;
        ASSERT_EQ(t.recordCount(), 1) << file;
        EXPECT_EQ(t.at(0, 0).toText(), "before") << file;
    }
}

TEST(SheetReader, anEmptyHeaderRowGivesNoFieldsButRecordsAllTheSame)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("noheader.csv");
    // The first line is empty, so no header field is defined, but the callback still runs and
    // "A,B" becomes one record.
    brovan::test::writeBytes(file, "\nA,B\n");
    Table t;
    const auto fields = SheetReader(Locale::fromName("en_GB")).loadSheet(file, "", 0, t, RecordRange{}, appendWindowFields);
    EXPECT_TRUE(fields.empty());
    EXPECT_EQ(t.fieldNames(), QStringList({"AutoKey", "Status", "_ItemCode"}));
    EXPECT_EQ(t.recordCount(), 1);
}

TEST(SheetReader, defineFieldsAloneAppendsNoRecord)
{
    Table t;
    // defineFields does the header step of loadSheet only: fields are added but no record.
    const auto fields = SheetReader(Locale::fromName("en_GB")).defineFields(fixture("invoice/invoice.xls"), "", 0, t);
    EXPECT_EQ(fields.size(), 8u);
    EXPECT_EQ(t.fieldCount(), 8);
    EXPECT_EQ(t.recordCount(), 0);
}

TEST(SheetReader, aHeaderWithoutNameFailsNamingItsColumnAndText)
{
    // "(*)" loses every character when the name is built, so it fails; row 0 is the header row and
    // the column is given as a letter.
    const Error e = loadError(fixture("bad_headers/bad_headers.xlsx"));
    EXPECT_EQ(e.text(), "The header \"(*)\" in column B of sheet \"Empty Name\" gives no field name");
    EXPECT_EQ(e.where().sheet, "Empty Name");
    EXPECT_EQ(e.where().column, "B");
    EXPECT_EQ(e.where().row, 0);
    EXPECT_EQ(e.where().file, fixture("bad_headers/bad_headers.xlsx"));
}

TEST(SheetReader, twoHeadersWithOneNameFailNamingBothColumns)
{
    // Sheet 1: "Item Code" and "ITEMCODE" both become ITEMCODE, and the error points at the later
    // column, C.
    const Error e = loadError(fixture("bad_headers/bad_headers.xlsx"), "", 1);
    EXPECT_EQ(e.text(), "The headers \"Item Code\" in column A and \"ITEMCODE\" in column C of sheet \"Same Name\" "
                        "give the same field name ITEMCODE");
    EXPECT_EQ(e.where().column, "C");
}

TEST(SheetReader, aHeaderThatTheTableAlreadyHasFailsAndLeavesTheTableAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("status.csv");
    brovan::test::writeBytes(file, "Code,Status\nA,x\n");
    Table t;
    // The header "Status" upper-cases to STATUS, which this table already has, so the load must
    // fail before touching anything.
    t.addField("STATUS", FieldType::Text, 10);
    t.set(t.appendRecord(), 0, QString("old"));
    try {
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, "", 0, t, RecordRange{});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), "The header \"Status\" in column B of sheet \"status\" gives the field name STATUS, "
                            "which the table already has");
    }
    EXPECT_EQ(t.fieldNames(), QStringList({"STATUS"}));
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.at(0, 0).toText(), "old");
}

TEST(SheetReader, aSheetThatBreaksOffFailsAndLeavesNoPartialRecords)
{
    Table t;
    t.addField("Kept", FieldType::Text, 10);
    try {
        // The damaged sheet fails partway; neither header fields, callback fields nor records may
        // remain.
        SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("damaged/damaged.xlsx"), "", 0, t, RecordRange{}, appendWindowFields);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("damaged")) << e.text().toStdString();
        EXPECT_EQ(e.where().file, fixture("damaged/damaged.xlsx"));
    }
    EXPECT_EQ(t.fieldNames(), QStringList({"Kept"}));
    EXPECT_EQ(t.recordCount(), 0);
}

namespace {

// The file is written into a temporary folder before each run unless content is empty.
struct BadFileCase {
    const char* name;
    const char* fileName;                    // in a temporary folder
    std::function<QByteArray()> content;     // null: the file is not created
    const char* separator;
    const char* message;                     // part of the error text
};

class BadFiles : public ::testing::TestWithParam<BadFileCase> {};

// Reads a fixture's bytes so a case can truncate or rename them.
QByteArray fixtureBytes(const char* relative) { return brovan::test::readBytes(fixture(relative)); }

} // namespace

// Each bad file ends with an Error that names the file, from listing and from loading alike.
TEST_P(BadFiles, failWithAnErrorNamingTheFile)
{
    const BadFileCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(c.fileName);
    if (c.content)
        brovan::test::writeBytes(file, c.content());
    const SheetReader reader(Locale::fromName("en_GB"));
    // Pass 0 lists sheets and pass 1 loads; both must fail with the same message form.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            if (pass == 0) {
                reader.listSheets(file, c.separator);
            } else {
                Table t;
                reader.loadSheet(file, c.separator, 0, t, RecordRange{});
            }
            ADD_FAILURE() << (pass == 0 ? "listing" : "loading") << " did not fail";
        } catch (const Error& e) {
            // Every message starts "Cannot load" with the quoted path, and the case's text must
            // appear somewhere after it.
            EXPECT_TRUE(e.text().startsWith("Cannot load \"" + file + "\": ")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
            EXPECT_EQ(e.where().file, file);
        }
    }
}

// Truncated fixtures keep only their first bytes via left(n). Renamed fixtures check that the
// content is judged apart from the extension: an xlsx named .xls and an xls or ods named .xlsx are
// reported as what they are.
INSTANTIATE_TEST_SUITE_P(
    Intake, BadFiles,
    ::testing::Values(
        BadFileCase{"missing", "missing.xlsx", {}, "", "does not exist"},
        BadFileCase{"missingDelimited", "missing.csv", {}, ";", "does not exist"},
        BadFileCase{"txtWithoutSeparator", "lines.txt", [] { return QByteArray("a,b\n1,2\n"); }, "", "Unsupported document format"},
        BadFileCase{"unknownExtension", "lines.dat", [] { return QByteArray("a,b\n"); }, "", "Unsupported document format"},
        BadFileCase{"emptyXlsx", "empty.xlsx", [] { return QByteArray(); }, "", "not an xlsx workbook"},
        BadFileCase{"truncatedXlsx", "cut.xlsx", [] { return fixtureBytes("invoice/invoice.xlsx").left(3000); }, "", "not an xlsx workbook"},
        BadFileCase{"truncatedOds", "cut.ods", [] { return fixtureBytes("invoice/invoice.ods").left(5000); }, "", "not an ods workbook"},
        BadFileCase{"truncatedXls", "cut.xls", [] { return fixtureBytes("invoice/invoice.xls").left(3000); }, "", "xls workbook"},
        BadFileCase{"zipThatIsNoWorkbook", "archive.xlsx", [] { return fixtureBytes("not_a_workbook/archive.xlsx"); }, "", "zip archive but not an xlsx workbook"},
        BadFileCase{"xlsxNamedXls", "renamed.xls", [] { return fixtureBytes("invoice/invoice.xlsx"); }, "", "named .xls"},
        BadFileCase{"xlsNamedXlsx", "renamed.xlsx", [] { return fixtureBytes("invoice/invoice.xls"); }, "", "it is an xls workbook"},
        BadFileCase{"odsNamedXlsx", "renamed.xlsx", [] { return fixtureBytes("invoice/invoice.ods"); }, "", "it is an ods workbook"},
        BadFileCase{"textNamedXls", "text.xls", [] { return QByteArray("Code,Qty\nA,1\n"); }, "", "not an xls workbook"},
        BadFileCase{"garbageOds", "noise.ods", [] { return QByteArray(4096, '\x5a'); }, "", "not an ods workbook"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST(SheetReader, aFolderIsNoFile)
{
    QTemporaryDir dir;
    // A folder named like a workbook must still be refused.
    QDir(dir.path()).mkdir("folder.xlsx");
    const Error e = loadError(dir.filePath("folder.xlsx"));
    EXPECT_TRUE(e.text().contains("folder")) << e.text().toStdString();
}

TEST(SheetReader, aSheetThatDoesNotExistFails)
{
    for (const char* file : {"invoice/invoice.xlsx", "invoice/invoice.xls", "invoice/invoice.ods", "invoice/invoice.csv"}) {
        // Index 5 is beyond every invoice fixture's sheets, and the message quotes that index.
        const Error e = loadError(fixture(file), "", 5);
        EXPECT_TRUE(e.text().contains("sheet 5")) << e.text().toStdString();
    }
}

namespace {

// Counts what a load reports, as the window's progress bar would see it.
class CountingProgress final : public Progress {
public:
    // Only the call counts and the last position are kept; the total passed to start is dropped.
    void start(int) override { ++starts; }
    void step(int position) override { last = position; }
    void finish() override { ++finishes; }
    int starts = 0;
    int finishes = 0;
    int last = 0;
};

} // namespace

TEST(SheetReader, progressEndsOnceWhetherTheLoadSucceedsOrFails)
{
    CountingProgress ok;
    Table t;
    // An empty callback and a progress object as the last argument.
    SheetReader(Locale::fromName("en_GB")).loadSheet(fixture("invoice/invoice.csv"), "", 0, t, RecordRange{}, {}, &ok);
    EXPECT_EQ(ok.starts, 1);
    EXPECT_EQ(ok.finishes, 1);

    CountingProgress failed;
    Table u;
    EXPECT_THROW(SheetReader(Locale::fromName("en_GB"))
                     .loadSheet(fixture("damaged/damaged.xlsx"), "", 0, u, RecordRange{}, {}, &failed),
                 Error);
    // finish must still be called once when the load throws.
    EXPECT_EQ(failed.finishes, 1);
}

// Inputs that the fuzz targets found: each once crashed, aborted or ran out of memory in a
// library below the reader. Each must end with an Error naming the file.
TEST(SheetReader, fuzzFindingsEndInAnError)
{
    const SheetReader reader(Locale::fromName("en_GB"));
    for (const char* name : {"freexl_utf16_read.xls", "freexl_stack_underflow.xls", "bad_checksums.xlsx",
                             "huge_claimed_size.xlsx", "huge_claimed_packed_size.xlsx"}) {
        const QString file = fixture(QStringLiteral("fuzz_regressions/") + QLatin1String(name));
        try {
            Table t;
            // listSheets may throw here too; either way, the load must not succeed.
            const QStringList sheets = reader.listSheets(file, "");
            reader.loadSheet(file, "", 0, t, RecordRange{});
            ADD_FAILURE() << name << " loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.where().file, file) << name;
            // Any of these library-level messages is accepted, as long as the file is named.
            EXPECT_TRUE(e.text().contains("damaged") || e.text().contains("no Book stream") ||
                        e.text().contains("not an xls workbook")) << e.text().toStdString();
        }
    }
}

TEST(FileKind, theExtensionChoosesTheReaderUnlessASeparatorIsGiven)
{
    struct Case {
        const char* file;
        const char* separator;
        FileFormat format;
        QChar delimiter;
    };
    // Extensions are matched case-insensitively, and .xlsm counts as Xlsx. Any non-empty separator
    // makes the file Delimited, even book.xlsx, with only its first character used, so ";|" gives
    // ';'. Workbooks carry a null delimiter, and .csv without a separator defaults to ','.
    for (const Case& c : {Case{"book.xlsx", "", FileFormat::Xlsx, QChar()}, Case{"BOOK.XLSM", "", FileFormat::Xlsx, QChar()},
                          Case{"book.Ods", "", FileFormat::Ods, QChar()}, Case{"book.xls", "", FileFormat::Xls, QChar()},
                          Case{"lines.CSV", "", FileFormat::Delimited, QLatin1Char(',')},
                          Case{"lines.csv", ";|", FileFormat::Delimited, QLatin1Char(';')},
                          Case{"lines.txt", "\t", FileFormat::Delimited, QLatin1Char('\t')},
                          Case{"book.xlsx", " ", FileFormat::Delimited, QLatin1Char(' ')}}) {
        SCOPED_TRACE(std::string(c.file) + " '" + c.separator + "'");
        const FileKind kind = fileKindOf(QString::fromUtf8(c.file), QString::fromUtf8(c.separator));
        EXPECT_EQ(kind.format, c.format);
        EXPECT_EQ(kind.delimiter, c.delimiter);
    }
    // .txt needs a separator, and "book.xlsx.bak" is judged by its last extension only, so all
    // four must be refused with the file named.
    for (const char* file : {"lines.txt", "lines.dat", "book", "book.xlsx.bak"}) {
        SCOPED_TRACE(file);
        try {
            fileKindOf(QString::fromUtf8(file), QString());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains("Unsupported document format")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(file))) << e.text().toStdString();
        }
    }
}

TEST(FileKind, onlyCsvAndTxtFilesTakeTheSeparatorOption)
{
    // Only a final .csv or .txt extension, in any case, takes the option; "csv" with no dot does
    // not.
    for (const auto& [file, takes] : {std::pair{"lines.csv", true}, std::pair{"LINES.TXT", true}, std::pair{"lines.Csv", true},
                                      std::pair{"book.xlsx", false}, std::pair{"lines.csv.gz", false}, std::pair{"csv", false}}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(takesSeparatorOption(QString::fromUtf8(file)), takes);
    }
}
