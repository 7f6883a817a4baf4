/*
 * Tests how SheetReader::loadSheet reads delimited text files into a Table and how
 * DelimitedReader::decode picks a text encoding. Each parameterised case writes its bytes to a
 * file in a temporary folder, loads it with an en_GB reader, and compares goldenCsv of the table
 * with the expected string. In that golden form the header names are upper case and unquoted, each
 * value is quoted and a null cell is empty. The cases fall into five suites: separators, quoting,
 * line endings, encodings and values. Separate tests cover files with no value, a separator passed
 * per call, and a file larger than the memory left.
 */
#include "common/error.h"
#include "common/platform.h"
#include "intake/delimitedreader.h"
#include "intake/inputcheck.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// One file to load: bytes are written as they stand under fileName, whose extension decides how an
// empty separator is read, and separator goes to loadSheet unchanged.
struct DelimitedCase {
    const char* name;
    QByteArray bytes;
    const char* fileName;
    const char* separator;
    QString expected; // golden form of the loaded table
};

class DelimitedText : public ::testing::TestWithParam<DelimitedCase> {};

// Builds UTF-16 bytes behind a byte order mark, two bytes per QChar, high byte first only for big
// endian. Example: 'A' (0x0041) gives 00 41 big endian and 41 00 little endian; characters outside
// the BMP are already two surrogate QChars and are written as such.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

// Shared golden form: the header Code,Qty prints as CODE,QTY and each value is quoted, whatever
// separator or line ending the file used.
const QString codeQty = QStringLiteral("CODE,QTY\n\"A\",\"1\"\n\"B\",\"2\"\n");

} // namespace

TEST_P(DelimitedText, loadsAsExpected)
{
    const DelimitedCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(c.fileName);
    brovan::test::writeBytes(file, c.bytes);
    Table t;
    // Every case uses the same en_GB reader and arguments; only the file and the separator change.
    SheetReader(Locale::fromName("en_GB")).loadSheet(file, c.separator, 0, t, RecordRange{});
    EXPECT_EQ(brovan::test::goldenCsv(t), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Separators, DelimitedText,
    ::testing::Values(
        DelimitedCase{"comma", "Code,Qty\nA,1\nB,2\n", "a.csv", ",", codeQty},
        DelimitedCase{"semicolon", "Code;Qty\nA;1\nB;2\n", "a.csv", ";", codeQty},
        DelimitedCase{"pipeInATxtFile", "Code|Qty\nA|1\nB|2\n", "a.txt", "|", codeQty},
        DelimitedCase{"onlyTheFirstCharacterCounts", "Code;Qty\nA;1\nB;2\n", "a.csv", ";,", codeQty},
        DelimitedCase{"emptySeparatorSplitsACsvAtCommas", "Code,Qty\nA,1\nB,2\n", "a.csv", "", codeQty},
        // A tab or a blank is a separator like any other, whatever the extension.
        DelimitedCase{"tabInACsvFile", "Code\tQty\nA,x\t1\n", "a.csv", "\t", "CODE,QTY\n\"A,x\",\"1\"\n"},
        DelimitedCase{"tabInATxtFile", "Code\tQty\nA\t1\nB\t2\n", "a.txt", "\t", codeQty},
        DelimitedCase{"blankSeparator", "Code Qty\nA 1\nB 2\n", "a.txt", " ", codeQty},
        DelimitedCase{"otherSeparatorsAreText", "Code;Qty\nA,1;2\n", "a.csv", ";", "CODE,QTY\n\"A,1\",\"2\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Quoting, DelimitedText,
    ::testing::Values(
        DelimitedCase{"doubledQuotes", "Code,Text\nA,\"say \"\"hi\"\"\"\n", "a.csv", ",", "CODE,TEXT\n\"A\",\"say \"\"hi\"\"\"\n"},
        DelimitedCase{"separatorInsideQuotes", "Code,Text\nA,\"x,y\"\n", "a.csv", ",", "CODE,TEXT\n\"A\",\"x,y\"\n"},
        DelimitedCase{"lineBreakInsideQuotes", "Code,Note\nA,\"one\ntwo\"\nB,x\n", "a.csv", ",",
                      "CODE,NOTE\n\"A\",\"one\ntwo\"\n\"B\",\"x\"\n"},
        DelimitedCase{"crlfInsideQuotesStaysAsWritten", "Code,Note\r\nA,\"one\r\ntwo\"\r\n", "a.csv", ",",
                      "CODE,NOTE\n\"A\",\"one\r\ntwo\"\n"},
        DelimitedCase{"quoteInsideAnUnquotedValueIsText", "Code,Text\nA,5\" pipe\n", "a.csv", ",", "CODE,TEXT\n\"A\",\"5\"\" pipe\"\n"},
        DelimitedCase{"textAfterTheClosingQuoteIsKept", "Code,Text\nA,\"ab\"cd\n", "a.csv", ",", "CODE,TEXT\n\"A\",\"abcd\"\n"},
        DelimitedCase{"unclosedQuoteRunsToTheEnd", "Code,Text\nA,\"open\nB\n", "a.csv", ",", "CODE,TEXT\n\"A\",\"open\nB\"\n"},
        DelimitedCase{"quotedSeparatorsInTheHeader", "\"Code, main\";Qty\nA;1\n", "a.csv", ";", "CODE,MAIN,QTY\n\"A\",\"1\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LineEndings, DelimitedText,
    ::testing::Values(DelimitedCase{"lf", "Code,Qty\nA,1\nB,2\n", "a.csv", ",", codeQty},
                      DelimitedCase{"crlf", "Code,Qty\r\nA,1\r\nB,2\r\n", "a.csv", ",", codeQty},
                      DelimitedCase{"cr", "Code,Qty\rA,1\rB,2\r", "a.csv", ",", codeQty},
                      DelimitedCase{"noBreakAtTheEnd", "Code,Qty\nA,1\nB,2", "a.csv", ",", codeQty},
                      DelimitedCase{"blankLinesAtTheEndMakeNoRows", "Code,Qty\nA,1\nB,2\n\n\n", "a.csv", ",", codeQty},
                      DelimitedCase{"aBlankLineInsideIsABlankRecord", "Code,Qty\nA,1\n\nB,2\n", "a.csv", ",",
                                    "CODE,QTY\n\"A\",\"1\"\n,\n\"B\",\"2\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Encodings, DelimitedText,
    ::testing::Values(
        DelimitedCase{"utf8", "Name,City\nJos\xC3\xA9,K\xC3\xB6ln\n", "a.csv", ",", QString::fromUtf8("NAME,CITY\n\"José\",\"Köln\"\n")},
        DelimitedCase{"utf8WithBom", "\xEF\xBB\xBFName,City\nJos\xC3\xA9,\xE2\x82\xAC 5\n", "a.csv", ",",
                      QString::fromUtf8("NAME,CITY\n\"José\",\"€ 5\"\n")},
        DelimitedCase{"utf16le", utf16(QString::fromUtf8("Name,City\nJosé,€ 5\n"), false), "a.csv", ",",
                      QString::fromUtf8("NAME,CITY\n\"José\",\"€ 5\"\n")},
        DelimitedCase{"utf16be", utf16(QString::fromUtf8("Name,City\nJosé,€ 5\n"), true), "a.csv", ",",
                      QString::fromUtf8("NAME,CITY\n\"José\",\"€ 5\"\n")},
        // Not valid UTF-8, so Windows-1252: E9 is é, 80 the euro sign.
        DelimitedCase{"windows1252", "Name,City\nJos\xE9,\x80 5\n", "a.csv", ",", QString::fromUtf8("NAME,CITY\n\"José\",\"€ 5\"\n")},
        // Header names keep characters above 255; only a to z change case.
        DelimitedCase{"nonAsciiHeader", "Stra\xC3\x9F" "e,\xC3\xA9tat\nx,y\n", "a.csv", ",", QString::fromUtf8("STRAßE,éTAT\n\"x\",\"y\"\n")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Values, DelimitedText,
    ::testing::Values(
        // Text as written: no number, date or boolean reading of unquoted values.
        DelimitedCase{"textAsWritten", "Code;Bar;Qty;Flag;Date\n007;4006381333931123;1.50;True;2024-03-05\n", "a.csv", ";",
                      "CODE,BAR,QTY,FLAG,DATE\n\"007\",\"4006381333931123\",\"1.50\",\"True\",\"2024-03-05\"\n"},
        DelimitedCase{"quotedAndUnquotedAlike", "Code;Other\n\"007\";007\n", "a.csv", ";", "CODE,OTHER\n\"007\",\"007\"\n"},
        DelimitedCase{"trimmed", "Code,Text\n  A  ,\" b \t\"\n", "a.csv", ",", "CODE,TEXT\n\"A\",\"b\"\n"},
        // An empty value makes no cell (null); a value of blanks is a cell whose trimmed text is empty.
        DelimitedCase{"emptyIsNullBlankIsEmptyText", "A,B,C\n,  ,\"\"\n", "a.csv", ",", "A,B,C\n,\"\",\n"},
        DelimitedCase{"shortRowsLeaveNulls", "A,B,C\nx\n", "a.csv", ",", "A,B,C\n\"x\",,\n"},
        DelimitedCase{"valuesRightOfTheHeaderAreSkipped", "A,B\n1,2,3,4\n", "a.csv", ",", "A,B\n\"1\",\"2\"\n"},
        DelimitedCase{"memoHeaders", "Notes,Desc 3\nx,y\n", "a.csv", ",", "NOTES,DESC3\n\"x\",\"y\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DelimitedText, aFileWithoutAnyValueLeavesTheTableUntouched)
{
    // Four inputs with no value: no bytes, only line breaks, only separators and commas, only a
    // UTF-8 byte order mark.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\n\n"), QByteArray(",,,\n,"), QByteArray("\xEF\xBB\xBF")}) {
        QTemporaryDir dir;
        const QString file = dir.filePath("empty.csv");
        brovan::test::writeBytes(file, bytes);
        Table t;
        const auto fields = SheetReader(Locale::fromName("en_GB"))
                                .loadSheet(file, ",", 0, t, RecordRange{}, [](Table& table, const std::vector<SheetField>&) { table.addField("AutoKey", FieldType::Integer); });
        // loadSheet returns the list of sheet fields it read, empty here.
        EXPECT_TRUE(fields.empty());
        EXPECT_EQ(t.fieldCount(), 0) << bytes.toHex().toStdString();
        EXPECT_EQ(t.recordCount(), 0);
    }
}

TEST(DelimitedText, decodeFollowsTheByteOrderMarkOverTheBytes)
{
    // With a UTF-8 mark, bytes that are not UTF-8 are still read as UTF-8 (replacement characters),
    // never as Windows-1252.
    EXPECT_EQ(DelimitedReader::decode(QByteArrayView("\xEF\xBB\xBF" "a\xE9")), QString::fromUtf8("a\xEF\xBF\xBD"));
    // Without a mark, bytes that are not valid UTF-8 are read as Windows-1252, so E9 gives é.
    EXPECT_EQ(DelimitedReader::decode(QByteArrayView("a\xE9")), QString::fromUtf8("a\xC3\xA9"));
    // The explicit length 4 keeps the zero byte; after the little-endian mark, 'a' followed by
    // zero is the one character a.
    EXPECT_EQ(DelimitedReader::decode(QByteArrayView("\xFF\xFE" "a\0", 4)), QStringLiteral("a"));
}

TEST(DelimitedText, separatorIsPassedPerCallNotRemembered)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.csv");
    brovan::test::writeBytes(file, "Code;Qty\nA;1\n");
    // One const reader serves both loads, so loadSheet can keep no separator between calls.
    const SheetReader reader(Locale::fromName("en_GB"));
    Table semicolon;
    reader.loadSheet(file, ";", 0, semicolon, RecordRange{});
    EXPECT_EQ(semicolon.fieldNames(), QStringList({"CODE", "QTY"}));
    // A later call with a blank separator reads the csv at commas, not at the ';' used before.
    Table blank;
    reader.loadSheet(file, "", 0, blank, RecordRange{});
    // No comma in the line, so the whole header is one field, upper-cased with its semicolon.
    EXPECT_EQ(blank.fieldNames(), QStringList({"CODE;QTY"}));
}

TEST(DelimitedText, aFileLargerThanMemoryAllowsFailsBeforeReading)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("huge.csv");
    {
        // A sparse file: as large as the memory left, without taking any disk.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(availableMemory()));
    }
    Table t;
    try {
        // The error must come from the size check before reading; reading the file would need all
        // the memory left.
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, ";", 0, t, RecordRange{});
        FAIL();
    } catch (const Error& e) {
        // The message starts with the file path in double quotes followed by the reason.
        EXPECT_TRUE(e.text().startsWith("Cannot load \"" + file + "\": the file is too large to load")) << e.text().toStdString();
    }
    // The failed load adds no field to the table.
    EXPECT_EQ(t.fieldCount(), 0);
}
