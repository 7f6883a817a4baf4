// Workbooks that other readers open and this reader once refused or misread: hand-made files of
// tests/fixtures/intake/handmade/, one thing each, and variations made here of the general case
// behind each of them.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"
#include "workbookbytes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace brovan::core;
using namespace brovan::test;

namespace {

QString handmade(const char* name) { return fixture(QStringLiteral("handmade/") + QLatin1String(name)); }

// The error a load ends in; a load that succeeds fails the test.
Error loadFailure(const QString& file, int sheet = 0)
{
    Table t;
    try {
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, QString(), sheet, t, RecordRange{});
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << file.toStdString() << " loaded";
    return Error("none");
}

QString loaded(const QString& file) { return loadedGolden(file, "en_GB"); }

struct HandMadeCase {
    const char* file;
    int sheet;
    const char* expected;
};

void PrintTo(const HandMadeCase& c, std::ostream* os) { *os << c.file << " sheet " << c.sheet; }

class HandMadeWorkbooks : public ::testing::TestWithParam<HandMadeCase> {};

} // namespace

TEST_P(HandMadeWorkbooks, giveTheTableASpreadsheetShows)
{
    const HandMadeCase& c = GetParam();
    EXPECT_EQ(loadedGolden(handmade(c.file), "en_GB", c.sheet),
              expectedCsv(QStringLiteral("handmade/") + QLatin1String(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Intake, HandMadeWorkbooks,
    ::testing::Values(
        // An embedded chart's substream (BOF ... EOF, a number inside) between the rows.
        HandMadeCase{"chart_substream.xls", 0, "chart_substream.expected.csv"},
        // The file ends inside the workbook stream's last sector, where the stream's data ends.
        HandMadeCase{"short_last_sector.xls", 0, "short_last_sector.expected.csv"},
        // Shared string tables that declare more strings than they hold, and fewer.
        HandMadeCase{"sst_count_high.xls", 0, "sst_count.expected.csv"},
        HandMadeCase{"sst_count_low.xls", 0, "sst_count.expected.csv"},
        // BIFF8 records under a BOF of version 0.
        HandMadeCase{"odd_version.xls", 0, "odd_version.expected.csv"},
        // Formula records of Excel 4 (0x0406): number, date and text results.
        HandMadeCase{"formula4.xls", 0, "formula4.expected.csv"},
        // Elapsed times of a day and more; a time of day beside them still wraps.
        HandMadeCase{"elapsed.xls", 0, "elapsed.expected.csv"},
        HandMadeCase{"elapsed.xlsx", 0, "elapsed.expected.csv"},
        HandMadeCase{"elapsed.ods", 0, "elapsed_ods.expected.csv"},
        // A conditional format's <numFmt> for id 14 leaves the date format of cells alone.
        HandMadeCase{"dxf_numfmt.xlsx", 0, "dxf_numfmt.expected.csv"},
        // Inline strings beside a <v>: the cell's type says which one is the value.
        HandMadeCase{"inline_with_value.xlsx", 0, "inline_with_value.expected.csv"},
        // Formulas whose error results were stored as 0 or FALSE beside the error's text.
        HandMadeCase{"formula_errors.ods", 0, "formula_errors.expected.csv"},
        // Macro sheets hold cells as worksheets do.
        HandMadeCase{"other_sheets.xls", 2, "macro_sheet.expected.csv"},
        HandMadeCase{"other_sheets.xlsx", 2, "macro_sheet.expected.csv"}),
    [](const ::testing::TestParamInfo<HandMadeCase>& info) {
        QString name = QString::fromLatin1(info.param.file) + QStringLiteral("_sheet%1").arg(info.param.sheet);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name.toStdString();
    });

namespace {

struct RefusalCase {
    const char* name;
    const char* file;
    int sheet;
    bool listingFails;
    const char* message;   // the end of the error text
};

class RefusedWorkbooks : public ::testing::TestWithParam<RefusalCase> {};

} // namespace

// What cannot be read is refused in words that say why, from listing too where the whole
// workbook is concerned.
TEST_P(RefusedWorkbooks, sayWhatTheyAre)
{
    const RefusalCase& c = GetParam();
    const QString file = handmade(c.file);
    const QString expected = "Cannot load \"" + file + "\": " + QString::fromUtf8(c.message);
    if (c.listingFails) {
        try {
            SheetReader(Locale::fromName("en_GB")).listSheets(file, QString());
            ADD_FAILURE() << "listing did not fail";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), expected);
        }
    }
    const Error e = loadFailure(file, c.sheet);
    EXPECT_EQ(e.text(), expected);
    EXPECT_EQ(e.where().file, file);
}

INSTANTIATE_TEST_SUITE_P(
    Intake, RefusedWorkbooks,
    ::testing::Values(
        RefusalCase{"encryptedXls", "encrypted.xls", 0, true,
                    "it is protected by a password; save it without one and load it again"},
        RefusalCase{"encryptedOds", "encrypted.ods", 0, true,
                    "it is protected by a password; save it without one and load it again"},
        RefusalCase{"chartSheetXls", "other_sheets.xls", 1, false, "sheet 'Chart1' is a chart, not a table"},
        RefusalCase{"chartSheetXlsx", "other_sheets.xlsx", 1, false, "sheet 'Chart1' is a chart, not a table"},
        RefusalCase{"twoEntriesOfOneName", "duplicate_entry.xlsx", 0, true,
                    "it is a damaged xlsx workbook (it holds two entries named xl/worksheets/sheet1.xml)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(SheetReader, listsChartAndMacroSheetsAmongTheWorksheets)
{
    const SheetReader reader(Locale::fromName("en_GB"));
    const QStringList all = {"Data", "Chart1", "Macro1"};
    EXPECT_EQ(reader.listSheets(handmade("other_sheets.xls"), ""), all);
    EXPECT_EQ(reader.listSheets(handmade("other_sheets.xlsx"), ""), all);
}

namespace {

// A price list of one worksheet, with `between` standing among its cell records at `at`: after
// the header (0), after the first row (1) or after the last (2).
QByteArray priceList(const QByteArray& between, int at)
{
    QByteArray records = biffLabel(0, 0, QStringLiteral("Code")) + biffLabel(0, 1, QStringLiteral("Price"));
    const QByteArray rows[2] = {biffLabel(1, 0, QStringLiteral("A-1")) + biffNumber(1, 1, 10.5),
                                biffLabel(2, 0, QStringLiteral("B-2")) + biffNumber(2, 1, 7)};
    for (int k = 0; k <= 2; ++k) {
        if (k == at)
            records += between;
        if (k < 2)
            records += rows[k];
    }
    BiffWorkbook book;
    book.sheets.push_back({QStringLiteral("Prices"), records});
    return xlsWorkbook(book);
}

QByteArray chartSubstream()
{
    return biffBof(0x0020) + biffNumber(0, 0, 999) + biffLabel(5, 5, QStringLiteral("axis")) + biffEof();
}

struct SubstreamCase {
    const char* name;
    QByteArray between;
    int at;
};

class SheetSubstreams : public ::testing::TestWithParam<SubstreamCase> {};

} // namespace

// Whatever a sheet embeds between BOF and EOF, wherever it stands, is passed over whole and the
// sheet goes on after it.
TEST_P(SheetSubstreams, arePassedOverWherever)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), "prices.xls", priceList(GetParam().between, GetParam().at));
    EXPECT_EQ(loaded(file), "CODE,PRICE\n\"A-1\",\"10.5\"\n\"B-2\",\"7\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Biff, SheetSubstreams,
    ::testing::Values(SubstreamCase{"chartFirst", chartSubstream(), 0},
                      SubstreamCase{"chartBetweenRows", chartSubstream(), 1},
                      SubstreamCase{"chartLast", chartSubstream(), 2},
                      SubstreamCase{"twoCharts", chartSubstream() + chartSubstream(), 1},
                      // A substream inside a substream ends with its own EOF, not its parent's.
                      SubstreamCase{"nested", biffBof(0x0020) + chartSubstream() + biffNumber(0, 1, 1) + biffEof(), 1}),
    [](const ::testing::TestParamInfo<SubstreamCase>& info) { return std::string(info.param.name); });

TEST(BiffReader, aSheetWhoseSubstreamNeverEndsStillBreaksOff)
{
    QTemporaryDir dir;
    // The chart's EOF is missing: the sheet's EOF closes the chart, and the sheet never ends.
    const QString file = writeFile(dir.path(), "open.xls", priceList(biffBof(0x0020) + biffNumber(0, 0, 1), 1));
    EXPECT_TRUE(loadFailure(file).text().endsWith("it is a damaged xls workbook: sheet \"Prices\" breaks off before its end"));
}

namespace {

struct CutCase {
    const char* name;
    qsizetype bytesIntoTheData; // where the file ends, from the end of the stream's data
    bool reads;
};

class ShortCompoundFiles : public ::testing::TestWithParam<CutCase> {};

} // namespace

// A compound file may end anywhere after its streams' data, also inside their last sector; what
// ends before the data is whole is damage.
TEST_P(ShortCompoundFiles, readWhileTheStreamIsWhole)
{
    QByteArray rows = biffLabel(0, 0, QStringLiteral("Code"));
    for (quint16 r = 1; r <= 300; ++r)
        rows += biffLabel(r, 0, QStringLiteral("C-%1").arg(r));
    BiffWorkbook book;
    book.sheets.push_back({QStringLiteral("Items"), rows});
    const QByteArray stream = biffStream(book);
    ASSERT_GT(stream.size(), 4096);
    QByteArray bytes = xlsWorkbook(book);
    const qsizetype padding = (512 - stream.size() % 512) % 512;
    ASSERT_GT(padding, 1);
    bytes.truncate(bytes.size() - padding + GetParam().bytesIntoTheData);
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), "short.xls", bytes);
    if (GetParam().reads) {
        Table t;
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, QString(), 0, t, RecordRange{});
        ASSERT_EQ(t.recordCount(), 300);
        EXPECT_EQ(t.at(299, 0).toText(), "C-300");
    } else {
        EXPECT_TRUE(loadFailure(file).text().endsWith("it is a damaged xls workbook (the Workbook stream is broken)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Biff, ShortCompoundFiles,
                         ::testing::Values(CutCase{"atTheDataEnd", 0, true}, CutCase{"insideThePadding", 1, true},
                                           CutCase{"oneByteOfDataMissing", -1, false},
                                           CutCase{"aWholeSectorMissing", -600, false}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// The shared strings that are there are read whatever the count says; a cell that shows one that
// is not there is refused, and only such a cell.
TEST(BiffReader, aSharedStringThatBreaksOffFailsOnlyTheCellThatShowsIt)
{
    BiffWorkbook book;
    book.sheets.push_back({QStringLiteral("Sheet1"), biffLabelSst(0, 0, 0) + biffLabelSst(1, 0, 1)});
    QByteArray sst = biffSst({QStringLiteral("Code"), QStringLiteral("first"), QStringLiteral("cut")}, 3, 3);
    book.sst = sst.left(sst.size() - 4);                  // "cut" loses its last two characters
    qToLittleEndian<quint16>(quint16(book.sst.size() - 4), book.sst.data() + 2);
    QTemporaryDir dir;
    EXPECT_EQ(loaded(writeFile(dir.path(), "shown.xls", xlsWorkbook(book))), "CODE\n\"first\"\n");

    book.sheets[0].records += biffLabelSst(2, 0, 2);
    EXPECT_TRUE(loadFailure(writeFile(dir.path(), "cut.xls", xlsWorkbook(book)))
                    .text()
                    .endsWith("it is a damaged xls workbook (a cell names a shared string that does not exist)"));
}

TEST(BiffReader, anUnknownVersionWithoutRecordsOfBiff8IsStillRefused)
{
    BiffWorkbook book;
    book.version = 0x0700;
    book.sheets.push_back({QStringLiteral("Sheet1"), biffLabel(0, 0, QStringLiteral("Code"))});
    QByteArray stream = biffStream(book);
    // Without the UTF-16 code page and without shared strings nothing says BIFF8.
    const qsizetype codePage = stream.indexOf(QByteArray("\x42\x00\x02\x00\xB0\x04", 6));
    ASSERT_GT(codePage, 0);
    stream[codePage + 4] = char(0xE4); // 1252
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), "version.xls", compoundFile({{QStringLiteral("Workbook"), stream}}));
    EXPECT_TRUE(loadFailure(file).text().endsWith("its workbook stream is of no known version)"));
}

namespace {

// Texts quoted in messages, each made far longer than a message should be: a text of 20,000
// characters, the name of its file, gives the file's content.
struct ExcerptCase {
    const char* name;
    const char* fileName;
    std::function<QByteArray(const QByteArray& longText)> content;
};

class LongTextsInMessages : public ::testing::TestWithParam<ExcerptCase> {};

} // namespace

TEST_P(LongTextsInMessages, areCutToAnExcerpt)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), GetParam().fileName, GetParam().content(QByteArray(20000, 'x')));
    const Error e = loadFailure(file);
    EXPECT_LT(e.text().size(), file.size() + 400) << e.text().left(300).toStdString();
    EXPECT_TRUE(e.text().contains(QChar(0x2026))) << e.text().left(300).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Intake, LongTextsInMessages,
    ::testing::Values(
        ExcerptCase{"headerGivingNoName", "noname.csv", [](const QByteArray& t) { return QByteArray(t.size(), '(') + "\n"; }},
        ExcerptCase{"twoHeadersOfOneName", "same.csv", [](const QByteArray& t) { return t + "," + t + "\n"; }},
        ExcerptCase{"sheetNameWithoutItsPart", "nopart.xlsx",
                    [](const QByteArray& t) {
                        std::vector<ZipEntry> entries = xlsxEntries({{t, worksheetXml({})}});
                        entries.pop_back(); // the sheet's part
                        return zipArchive(entries);
                    }},
        ExcerptCase{"sheetNameOfATooLongCell", "longcell.xlsx",
                    [](const QByteArray& t) {
                        const QByteArray cell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                                QByteArray(40000, 'y') + "</t></is></c></row>";
                        return xlsxWorkbook({{t, worksheetXml(cell)}});
                    }},
        ExcerptCase{"sharedStringIndex", "index.xlsx",
                    [](const QByteArray& t) {
                        return xlsxWorkbook({{"S", worksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + t + "</v></c></row>")}});
                    }},
        ExcerptCase{"entryName", "entry.xlsx",
                    [](const QByteArray& t) {
                        std::vector<ZipEntry> entries = xlsxEntries({{"S", worksheetXml({})}});
                        entries.push_back({t, "a"});
                        entries.push_back({t, "b"});
                        return zipArchive(entries);
                    }}),
    [](const ::testing::TestParamInfo<ExcerptCase>& info) { return std::string(info.param.name); });
