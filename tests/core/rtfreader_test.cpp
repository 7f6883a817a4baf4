/*
 * Checks RtfReader::read and readFile, which turn RTF bytes into RichText: a list of paragraphs,
 * each a list of TextRun values carrying text plus bold, italic and underline flags. The helper
 * shown flattens a result into one string, so each parameterised case compares against a single
 * expected line. The error tests check that refused input throws Error whose text and location
 * name the file by the path and description passed in.
 */
#include "about/rtfreader.h"
#include "common/error.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// Paragraphs joined by "|"; a formatted run as <flags>text</> with flags among b, i, u.
QString shown(const RichText& text)
{
    // A run with no flags is written bare, so plain "a" followed by bold "b" gives "a<b>b</>";
    // each paragraph becomes one list element before the final join.
    QStringList paragraphs;
    for (const QList<TextRun>& paragraph : text.paragraphs) {
        QString out;
        for (const TextRun& run : paragraph) {
            QString flags;
            if (run.bold)
                flags += 'b';
            if (run.italic)
                flags += 'i';
            if (run.underline)
                flags += 'u';
            out += flags.isEmpty() ? run.text : "<" + flags + ">" + run.text + "</>";
        }
        paragraphs << out;
    }
    return paragraphs.join('|');
}

struct RtfCase {
    const char* name;
    const char* rtf;
    const char16_t* expected;
};

} // namespace

class RtfReaderReads : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfReaderReads, textAndFormats)
{
    const RtfCase& c = GetParam();
    // The file name and description only appear in error texts; every case here must read without
    // throwing.
    EXPECT_EQ(shown(RtfReader::read(QByteArray(c.rtf), "case.rtf", "history file")), QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReaderReads,
    testing::Values(
        RtfCase{"tablesPassedOver",
                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
                "{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
                "{\\info{\\title Title}{\\author Someone}}{\\*\\generator Writer 1.0;}{\\*\\anything {nested} text}"
                "\\f0\\fs20 Hello\\par}",
                u"Hello"},
        RtfCase{"boldAndItalicEndWithTheirGroup",
                "{\\rtf1 a\\b b{\\i c\\b0 d}e\\b0 f}",
                u"a<b>b</><bi>c</><i>d</><b>e</>f"},
        RtfCase{"underlineKinds",
                "{\\rtf1 \\ul u\\ulnone n \\ul v\\ul0 w \\uldb x\\plain y\\b\\i\\ul z\\plain .}",
                u"<u>u</>n <u>v</>w <u>x</>y<biu>z</>."},
        RtfCase{"unicodeSkipsItsFallback",
                "{\\rtf1 caf\\u233?s \\uc2\\u8364\\'80\\'80 x{\\uc0\\u8211}-\\uc1\\u-255 ?\\u-10179?\\u-8704?!}",
                u"caf\u00e9s \u20ac x\u2013-\uff01\U0001F600!"},
        RtfCase{"unicodeFallbackOfAGroupEndsWithIt",
                "{\\rtf1{\\uc3\\u233}abc}",
                u"\u00e9abc"},
        RtfCase{"hexEscapesInWindows1252",
                "{\\rtf1\\ansi caf\\'e9 \\'80 \\'93q\\'94 \\'E9}",
                u"caf\u00e9 \u20ac \u201cq\u201d \u00e9"},
        RtfCase{"hexEscapesInTheFilesCodePage",
                "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}",
                u"\u041f\u0440\u0438"},
        RtfCase{"paragraphsLineBreaksAndFileLineEnds",
                "{\\rtf1 one\\par\r\n\\par two\\line three\r\nfour\\\r\nfive}",
                u"one||two\u2028threefour|five"},
        RtfCase{"escapedCharacters",
                "{\\rtf1 a\\\\b\\{c\\}d\\~e\\tab f\\-g\\emdash\\lquote h\\rquote}",
                u"a\\b{c}d\u00a0e\tfg\u2014\u2018h\u2019"}),
    [](const testing::TestParamInfo<RtfCase>& info) { return std::string(info.param.name); });

TEST(RtfReader, refusesWhatIsNotRichTextAndNamesTheFile)
{
    // Each input must throw: empty bytes, text without {\rtf, braces unbalanced either way, text
    // after the closing brace, and a wrong opening control word.
    for (const char* bad : {"", "plain text", "{\\rtf1 never closed", "{\\rtf1 {\\b open}", "{\\rtf1 a}}",
                            "{\\rtf1 a} trailing", "{\\notrtf a}"}) {
        SCOPED_TRACE(bad);
        try {
            RtfReader::read(QByteArray(bad), "/x/History.rtf", "history file");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // The message starts with the description and the quoted path given to read, followed
            // by the reason.
            EXPECT_TRUE(e.text().startsWith("The history file \"/x/History.rtf\" is not readable rich text: "))
                << e.text().toStdString();
            EXPECT_EQ(e.where().file, "/x/History.rtf");
        }
    }
    // Line ends and a NUL after the closing brace are what some writers leave.
    EXPECT_EQ(shown(RtfReader::read(QByteArray("\xEF\xBB\xBF {\\rtf1 a}\r\n\0", 16), "f", "history file")), "a");
}

TEST(RtfReader, missingFileIsNamed)
{
    try {
        // For a file that cannot be opened, readFile puts the description and path before the
        // system's reason.
        RtfReader::readFile("/nonexistent/Common/History.rtf", "history file");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), "Cannot open the history file \"/nonexistent/Common/History.rtf\": No such file or directory");
    }
}

TEST(RtfReader, shippedHistoryReadsWithBoldHeadings)
{
    // Reads the History.rtf kept in the source tree, so this test follows that file's content.
    const RichText history = RtfReader::readFile(BROVAN_SOURCE_DIR "/Common/History.rtf", "history file");
    ASSERT_GT(history.paragraphs.size(), 5);
    // The first run of the first paragraph, the heading, must come out bold.
    EXPECT_TRUE(history.paragraphs.first().first().bold);
    const QString all = shown(history);
    EXPECT_TRUE(all.contains("Version 1.0.0")) << all.toStdString();
    // Nothing of the font table shows.
    EXPECT_FALSE(all.contains("Sans")) << all.toStdString();
}
