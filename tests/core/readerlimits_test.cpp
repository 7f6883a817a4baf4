// What bounds a load whatever the file holds (cells of 32,767 characters at most, XML nested
// 1,000 deep at most), and how a load tells its progress, in every format.
#include "common/error.h"
#include "common/progress.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"
#include "workbookbytes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace brovan::core;
using namespace brovan::test;

namespace {

// The most characters a cell may hold: each case below writes a cell of MaxCell characters that
// must load and one of MaxCell + 1 that must be refused.
constexpr qsizetype MaxCell = 32767;

// The text goes into the XML as given, unescaped, so callers pass only text that needs no
// escaping, such as the runs of 'A' used here.
QByteArray inlineCell(const char* ref, const QByteArray& text)
{
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Like inlineCell, inserts the text raw as the single paragraph of an ods string cell.
QByteArray odsText(const QByteArray& text)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

// Every format with one sheet "S": header "Code" and "Text" in row 1, and in row 2 the cell B2
// holding `text` in the format's own way.
struct CellCase {
    const char* name;
    const char* fileName;
    std::function<QByteArray(const QByteArray& text)> content;
};

// A function-local static, built on first call and shared by CellLengths and hugeCellCases; each
// lambda turns the cell text into the bytes of a whole file of its format.
const std::vector<CellCase>& cellCases()
{
    static const std::vector<CellCase> cases = {
        {"xlsxInline", "cell.xlsx",
         [](const QByteArray& text) {
             return xlsxWorkbook({{"S", worksheetXml("<row r=\"1\">" + inlineCell("A1", "Code") + inlineCell("B1", "Text") +
                                                     "</row><row r=\"2\">" + inlineCell("A2", "a") + inlineCell("B2", text) +
                                                     "</row>")}});
         }},
        {"xlsxShared", "shared.xlsx",
         [](const QByteArray& text) {
             // Indices 0 to 3 pick the strings in the order sharedStringsXml gets them, so B2
             // (index 3) is the long text.
             const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                     "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>";
             return xlsxWorkbook({{"S", worksheetXml(rows)}}, {}, sharedStringsXml({"Code", "Text", "a", text}));
         }},
        {"xlsxEscaped", "escaped.xlsx",
         [](const QByteArray& text) {
             // Every character escaped as _xHHHH_: seven bytes each, one character each.
             QByteArray escaped;
             // Only the length of text is used: a 32,768-character cell becomes 229,376 bytes of
             // escapes, yet must be refused exactly like the plain one, so the limit counts
             // decoded characters, not bytes.
             for (qsizetype k = 0; k < text.size(); ++k)
                 escaped += "_x0041_";
             return xlsxWorkbook({{"S", worksheetXml("<row r=\"1\">" + inlineCell("A1", "Code") + inlineCell("B1", "Text") +
                                                     "</row><row r=\"2\">" + inlineCell("A2", "a") + inlineCell("B2", escaped) +
                                                     "</row>")}});
         }},
        {"odsParagraph", "cell.ods",
         [](const QByteArray& text) {
             return odsWorkbook(odsContent("<table:table table:name=\"S\"><table:table-row>" + odsText("Code") + odsText("Text") +
                                           "</table:table-row><table:table-row>" + odsText("a") + odsText(text) +
                                           "</table:table-row></table:table>"));
         }},
        {"odsStringValue", "value.ods",
         [](const QByteArray& text) {
             // The long text is the string-value and the paragraph shows "shown"; the test expects
             // TEXT to be the long text, so the string-value is what is read.
             return odsWorkbook(odsContent("<table:table table:name=\"S\"><table:table-row>" + odsText("Code") + odsText("Text") +
                                           "</table:table-row><table:table-row>" + odsText("a") +
                                           "<table:table-cell office:value-type=\"string\" office:string-value=\"" + text +
                                           "\"><text:p>shown</text:p></table:table-cell></table:table-row></table:table>"));
         }},
        {"csvUnquoted", "S.csv", [](const QByteArray& text) { return "Code,Text\na," + text + "\n"; }},
        {"csvQuoted", "S.csv", [](const QByteArray& text) { return "Code,Text\na,\"" + text + "\"\n"; }},
        {"xlsSharedString", "cell.xls",
         [](const QByteArray& text) {
             // Four LABELSST records point into a four-string SST whose declared counts match what
             // it holds; B2 (row 1, column 1) names index 3, the long text.
             BiffWorkbook book;
             book.sheets.push_back({QStringLiteral("S"), biffLabelSst(0, 0, 0) + biffLabelSst(0, 1, 1) +
                                                             biffLabelSst(1, 0, 2) + biffLabelSst(1, 1, 3)});
             book.sst = biffSst({QStringLiteral("Code"), QStringLiteral("Text"), QStringLiteral("a"), QString::fromLatin1(text)}, 4, 4);
             return xlsWorkbook(book);
         }},
    };
    return cases;
}

class CellLengths : public ::testing::TestWithParam<CellCase> {};

// Returns the error a load throws; a load that succeeds records a non-fatal failure and returns
// Error("none"), whose text then fails the caller's own checks too.
Error loadFailure(const QString& file)
{
    Table t;
    try {
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, QString(), 0, t, RecordRange{});
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << file.toStdString() << " loaded";
    return Error("none");
}

// The message counts rows from 1 and where() from 0: B2 appears as "row 2" in the text but as row
// 1 in where(), and the sheet is "S" in every format (the csv files are named S.csv).
void expectCellTooLong(const QString& file)
{
    const Error e = loadFailure(file);
    EXPECT_EQ(e.text(), "Cannot load \"" + file + "\": the cell in row 2, column B of sheet \"S\" holds more than "
                        "32,767 characters, the most a cell can hold");
    EXPECT_EQ(e.where().file, file);
    EXPECT_EQ(e.where().sheet, "S");
    EXPECT_EQ(e.where().row, 1);
    EXPECT_EQ(e.where().column, "B");
}

} // namespace

// A cell of 32,767 characters is read whole, one of 32,768 is refused naming the sheet, the row
// and the column, in every format.
TEST_P(CellLengths, endAtASpreadsheetsOwnLimit)
{
    QTemporaryDir dir;
    // The "longest_" prefix keeps this file apart from the refused one written into the same
    // directory.
    const QString longest = writeFile(dir.path(), QStringLiteral("longest_") + GetParam().fileName,
                                      GetParam().content(QByteArray(MaxCell, 'A')));
    Table t;
    SheetReader(Locale::fromName("en_GB")).loadSheet(longest, QString(), 0, t, RecordRange{});
    // Row 1 gives the field names, so row 2 is the only record.
    ASSERT_EQ(t.recordCount(), 1);
    // Field names are upper-cased from the header, so "Text" is looked up as "TEXT".
    EXPECT_EQ(t.at(0, t.requireField("TEXT")).toText(), QString(MaxCell, QLatin1Char('A')));

    expectCellTooLong(writeFile(dir.path(), GetParam().fileName, GetParam().content(QByteArray(MaxCell + 1, 'A'))));
}

INSTANTIATE_TEST_SUITE_P(Intake, CellLengths, ::testing::ValuesIn(cellCases()),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

namespace {

class HugeCells : public ::testing::TestWithParam<CellCase> {};

// The cases where a cell can be that long at all (a BIFF string holds 65,535 characters at most);
// an escaped inline string goes the plain one's way.
std::vector<CellCase> hugeCellCases()
{
    // Drops by name the two cases that cannot take a 64 MB cell: the escaped one would be seven
    // times bigger and reads as the plain inline one, and a BIFF string stops at 65,535
    // characters.
    std::vector<CellCase> out;
    for (const CellCase& c : cellCases())
        if (QByteArray(c.name) != "xlsxEscaped" && QByteArray(c.name) != "xlsSharedString")
            out.push_back(c);
    return out;
}

} // namespace

// A cell of 64 MB in a file of a few kilobytes ends in the same error, read no further than it
// takes to know (the benchmark measures the memory that takes).
TEST_P(HugeCells, ofSixtyFourMegabytesEndInTheSameError)
{
    QTemporaryDir dir;
    // 64 << 20 is 67,108,864 characters, far past MaxCell; the error text and location must be the
    // same as for a cell one character too long.
    expectCellTooLong(writeFile(dir.path(), GetParam().fileName, GetParam().content(QByteArray(64 << 20, 'A'))));
}

INSTANTIATE_TEST_SUITE_P(Intake, HugeCells, ::testing::ValuesIn(hugeCellCases()),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(SheetReader, aTooLongCellIsRefusedInAHeaderAndOutsideTheRangeToo)
{
    QTemporaryDir dir;
    const QByteArray tooLong(MaxCell + 1, 'A');
    const QString header = writeFile(dir.path(), "header.csv", "Code," + tooLong + "\n");
    // A csv sheet takes the file's base name, "header", and the header row counts as row 1 in the
    // message.
    EXPECT_TRUE(loadFailure(header).text().contains("the cell in row 1, column B of sheet \"header\""));

    const QString below = writeFile(dir.path(), "below.csv", "Code,Text\na,b\nc," + tooLong + "\n");
    Table t;
    try {
        // Per the test's name this range leaves out row 3; the cell there is still checked, so the
        // limit does not depend on which records are kept.
        SheetReader(Locale::fromName("en_GB")).loadSheet(below, QString(), 0, t, RecordRange{1, 1, true});
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("the cell in row 3, column B")) << e.text().left(200).toStdString();
    }
}

namespace {

QByteArray nested(int depth)
{
    // nested(3) is "<x><x><x></x></x></x>": three levels, opened and then closed.
    return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
}

// Elements nested `depth` deep inside each part that the reader parses; the root element and
// what stands around the nest count too.
struct NestingCase {
    const char* name;
    const char* fileName;
    // Counts the part's root and any elements between it and the nest, so nested(1000 - around)
    // reaches exactly 1,000 levels in all.
    int around;   // the elements around the nest
    std::function<QByteArray(const QByteArray& nest)> content;
};

class NestedXml : public ::testing::TestWithParam<NestingCase> {};

} // namespace

// 1,000 levels are read, one more is damage, in every part the reader parses.
TEST_P(NestedXml, isRefusedPastAThousandLevels)
{
    const NestingCase& c = GetParam();
    QTemporaryDir dir;
    // With xlsxSheet's around of 2 the nest is 998 deep, making 1,000 levels, the deepest that
    // loads; 999 in the next step makes 1,001.
    const QString deepest = writeFile(dir.path(), QStringLiteral("deepest_") + c.fileName, c.content(nested(1000 - c.around)));
    Table t;
    EXPECT_NO_THROW(SheetReader(Locale::fromName("en_GB")).loadSheet(deepest, QString(), 0, t, RecordRange{}));

    const QString text = loadFailure(writeFile(dir.path(), c.fileName, c.content(nested(1001 - c.around)))).text();
    EXPECT_TRUE(text.contains(" workbook (its elements are nested more than 1,000 deep, which no workbook does in "))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Intake, NestedXml,
    ::testing::Values(
        NestingCase{"xlsxSheet", "sheet.xlsx", 2,
                    [](const QByteArray& nest) { return xlsxWorkbook({{"S", worksheetXml(nest)}}); }},
        NestingCase{"xlsxStyles", "styles.xlsx", 1,
                    [](const QByteArray& nest) {
                        // Here the nest sits in the styles part, directly under its styleSheet
                        // root, hence around 1.
                        return xlsxWorkbook({{"S", worksheetXml({})}},
                                            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                                nest + "</styleSheet>");
                    }},
        NestingCase{"xlsxSharedStrings", "strings.xlsx", 1,
                    [](const QByteArray& nest) {
                        // The same in the shared strings part, under its sst root.
                        return xlsxWorkbook({{"S", worksheetXml({})}}, {},
                                            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                                nest + "</sst>");
                    }},
        NestingCase{"odsContent", "content.ods", 6,
                    [](const QByteArray& nest) {
                        // The cell, row and table shown here plus the elements odsContent puts
                        // around them make up the 6 counted in around.
                        return odsWorkbook(odsContent("<table:table table:name=\"S\"><table:table-row><table:table-cell>" +
                                                      nest + "</table:table-cell></table:table-row></table:table>"));
                    }}),
    [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

// Ten million levels in a package of 70 KB end as soon as the thousandth is passed.
TEST(SheetReader, tenMillionNestedElementsEndInTheSameError)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), "deep.xlsx", xlsxWorkbook({{"S", worksheetXml(nested(10'000'000))}}));
    EXPECT_EQ(loadFailure(file).text(),
              "Cannot load \"" + file + "\": it is a damaged xlsx workbook (its elements are nested more than 1,000 deep, "
              "which no workbook does in xl/worksheets/sheet1.xml, line 2)");
}

namespace {

// What a load tells its progress, in order: "start 100", "step N", "finish", and "records" when
// the caller hears that the records are about to come.
class RecordingProgress final : public Progress {
public:
    // Each override appends one Call; the Records kind never comes from Progress but from the
    // test's own callback, marking when the caller hears that records are coming.
    void start(int maximum) override { calls.push_back({Call::Start, maximum}); }
    void step(int position) override { calls.push_back({Call::Step, position}); }
    void finish() override { calls.push_back({Call::Finish, 0}); }

    struct Call {
        enum Kind { Start, Step, Finish, Records } kind;
        // The level for Start or the position for Step; 0 for Finish and Records.
        int value;
    };
    std::vector<Call> calls;
};

// Gives every row a different text, e.g. text(5) is "text 5 of the line".
QString text(int k) { return QStringLiteral("text %1 of the line").arg(k); }

// About 3 MB of a sheet in each format: 40,000 rows of a code, a text and a number.
struct ProgressCase {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> content;
};

// 40,000 rows; the xls case numbers them k + 1, up to 40,000, which still fits the quint16 row of
// a BIFF record.
constexpr int ProgressRows = 40000;

class LoadProgress : public ::testing::TestWithParam<ProgressCase> {};

} // namespace

// start(100) at once, before any record; then steps by the share of the input read, rising and
// never going back; then finish(), once.
TEST_P(LoadProgress, runsFromStartByTheShareReadToFinish)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), GetParam().fileName, GetParam().content());
    RecordingProgress progress;
    Table t;
    SheetReader(Locale::fromName("en_GB"))
        .loadSheet(file, QString(), 0, t, RecordRange{},
                   [&](Table&, const std::vector<SheetField>&) { progress.calls.push_back({RecordingProgress::Call::Records, 0}); },
                   &progress);
    ASSERT_EQ(t.recordCount(), ProgressRows);

    const auto& calls = progress.calls;
    // At least start, one step and finish.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, RecordingProgress::Call::Start);
    EXPECT_EQ(calls.front().value, 100);
    EXPECT_EQ(calls.back().kind, RecordingProgress::Call::Finish);
    int last = 0;
    int steps = 0;
    int stepsWithRecords = 0;
    bool records = false;
    // Skips the first and last calls; each call between them must be the Records marker or a step
    // rising above the one before and never past 100.
    for (size_t k = 1; k + 1 < calls.size(); ++k) {
        if (calls[k].kind == RecordingProgress::Call::Records) {
            records = true;
            continue;
        }
        ASSERT_EQ(calls[k].kind, RecordingProgress::Call::Step) << "call " << k;
        EXPECT_GT(calls[k].value, last) << "call " << k;
        EXPECT_LE(calls[k].value, 100);
        last = calls[k].value;
        ++steps;
        // Counts the steps that come after the Records marker.
        stepsWithRecords += records;
    }
    EXPECT_TRUE(records);
    // The records are read over most of the way, the bar moving a percent or two at a time.
    EXPECT_GE(stepsWithRecords, 50);
    EXPECT_GE(steps, 60);
    EXPECT_GE(last, 99);
}

INSTANTIATE_TEST_SUITE_P(
    Intake, LoadProgress,
    ::testing::Values(
        ProgressCase{"csv", "lines.csv",
                     [] {
                         // Row k = 5 reads "C5,text 5 of the line,5"; k % 97 keeps the numbers
                         // small.
                         QByteArray out = "Code,Text,Qty\n";
                         for (int k = 0; k < ProgressRows; ++k)
                             out += "C" + QByteArray::number(k) + "," + text(k).toUtf8() + "," + QByteArray::number(k % 97) + "\n";
                         return out;
                     }},
        ProgressCase{"xlsx", "lines.xlsx",
                     [] {
                         QByteArray rows = "<row r=\"1\">" + inlineCell("A1", "Code") + inlineCell("B1", "Text") +
                                           inlineCell("C1", "Qty") + "</row>";
                         QList<QByteArray> strings;
                         for (int k = 0; k < ProgressRows; ++k) {
                             const QByteArray r = QByteArray::number(k + 2);
                             strings << text(k).toUtf8();
                             // For k = 0 this is row 2: A2 inline "C0", B2 shared string 0 and C2
                             // the number 0, so the texts come through sharedStringsXml and the
                             // codes stay inline.
                             rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>C" + QByteArray::number(k) +
                                     "</t></is></c><c r=\"B" + r + "\" t=\"s\"><v>" + QByteArray::number(k) + "</v></c><c r=\"C" +
                                     r + "\"><v>" + QByteArray::number(k % 97) + "</v></c></row>";
                         }
                         return xlsxWorkbook({{"S", worksheetXml(rows)}}, {}, sharedStringsXml(strings));
                     }},
        ProgressCase{"ods", "lines.ods",
                     [] {
                         QByteArray rows = "<table:table-row>" + odsText("Code") + odsText("Text") + odsText("Qty") +
                                           "</table:table-row>";
                         for (int k = 0; k < ProgressRows; ++k)
                             rows += "<table:table-row>" + odsText("C" + QByteArray::number(k)) + odsText(text(k).toUtf8()) +
                                     "<table:table-cell office:value-type=\"float\" office:value=\"" +
                                     QByteArray::number(k % 97) + "\"/></table:table-row>";
                         return odsWorkbook(odsContent("<table:table table:name=\"S\">" + rows + "</table:table>"));
                     }},
        ProgressCase{"xls", "lines.xls",
                     [] {
                         QByteArray records = biffLabel(0, 0, QStringLiteral("Code")) + biffLabel(0, 1, QStringLiteral("Text")) +
                                              biffLabel(0, 2, QStringLiteral("Qty"));
                         // Header in BIFF row 0, record k in row k + 1, as the xlsx case has it in
                         // row k + 2 counted from 1.
                         for (int k = 0; k < ProgressRows; ++k)
                             records += biffLabel(quint16(k + 1), 0, QStringLiteral("C%1").arg(k)) +
                                        biffLabel(quint16(k + 1), 1, text(k)) + biffNumber(quint16(k + 1), 2, k % 97);
                         BiffWorkbook book;
                         book.sheets.push_back({QStringLiteral("S"), records});
                         return xlsWorkbook(book);
                     }}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST(SheetReader, aFailedLoadStartsAndFinishesItsProgressAllTheSame)
{
    QTemporaryDir dir;
    // The single data row is MaxCell + 1 characters, so the load fails after progress has started.
    const QString file = writeFile(dir.path(), "cut.csv", "Code\n" + QByteArray(MaxCell + 1, 'A') + "\n");
    RecordingProgress progress;
    Table t;
    EXPECT_THROW(SheetReader(Locale::fromName("en_GB")).loadSheet(file, QString(), 0, t, RecordRange{}, {}, &progress), Error);
    ASSERT_GE(progress.calls.size(), 2u);
    EXPECT_EQ(progress.calls.front().kind, RecordingProgress::Call::Start);
    EXPECT_EQ(progress.calls.back().kind, RecordingProgress::Call::Finish);
    // finish() must come exactly once even though the load ended in an error, so a progress
    // display is always closed.
    EXPECT_EQ(std::count_if(progress.calls.begin(), progress.calls.end(),
                            [](const RecordingProgress::Call& c) { return c.kind == RecordingProgress::Call::Finish; }),
              1);
}
