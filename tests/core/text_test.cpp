/*
 * Tests the free text helpers: shortening a caption around a middle ellipsis, cutting quoted text
 * to eighty characters, trimming, blank checks, upper-casing ASCII only, quoting SQL literals,
 * decoding UTF-8 with a Windows-1252 fallback, spreadsheet column letters, version text, document
 * type codes and captions, elapsed-time formatting and memory sizes in the locale's number format.
 */
#include "common/doctype.h"
#include "common/error.h"
#include "common/locale.h"
#include "common/text.h"

#include <gtest/gtest.h>

using namespace brovan::core;

TEST(shortenText, keepsShortTextsAndCutsLongOnesToTheMaximum)
{
    EXPECT_EQ(shortenText(QString(38, 'a'), 38), QString(38, 'a'));
    const QString title = QString(17, 'h') + QString(15, 'm') + QString(18, 't');   // 50 characters
    // Cutting 50 characters down to 38 leaves 35 beside the three dots: 17 from the start and 18
    // from the end, so the end keeps the odd character.
    EXPECT_EQ(shortenText(title, 38), QString(17, 'h') + "..." + QString(18, 't'));

    const QString caption = "Sales Invoice... - /" + QString(230, 'x') + "/end.xlsx";
    // At 200 the split is 98 at the start, three dots at 98 to 100, and 99 at the end.
    const QString shortened = shortenText(caption, 200);
    EXPECT_EQ(shortened.size(), 200);
    EXPECT_EQ(shortened.mid(98, 3), "...");
    EXPECT_TRUE(shortened.startsWith(caption.left(98)));
    EXPECT_TRUE(shortened.endsWith(caption.right(99)));
}

TEST(messageExcerpt, cutsLongQuotesToEightyCharactersWithAnEllipsis)
{
    EXPECT_EQ(messageExcerpt(QString(80, 'a')), QString(80, 'a'));
    // A text of 1,048,576 characters becomes 79 characters and one ellipsis character, 80 in all.
    const QString cut = messageExcerpt(QString(1 << 20, 'b'));
    EXPECT_EQ(cut, QString(79, 'b') + QChar(0x2026));
    // A character outside the BMP that would straddle the cut goes whole.
    const QString emoji = QString(78, 'c') + QString::fromUcs4(U"\U0001F600") + "tail";
    // The 79th unit would be the first half of a surrogate pair, so the whole pair is dropped and
    // only 78 characters stay before the ellipsis.
    EXPECT_EQ(messageExcerpt(emoji), QString(78, 'c') + QChar(0x2026));
}

TEST(TextHelpers, trimsBlanksAndControlsAndQuotesLiterals)
{
    // Control characters such as \x01 are trimmed from the ends like blanks.
    EXPECT_EQ(trimBlanks(" \t\r\n abc \x01 "), "abc");
    EXPECT_TRUE(isBlank(" \t "));
    EXPECT_FALSE(isBlank(" x "));
    // Only a to z are raised; é stays as it is.
    EXPECT_EQ(upperAscii("ab\u00e9z"), "AB\u00e9Z");
    // The inner quote is doubled and the whole text wrapped in single quotes, so an empty text
    // becomes two quotes.
    EXPECT_EQ(quotedLiteral("O'Neil"), "'O''Neil'");
    EXPECT_EQ(quotedLiteral(""), "''");
}

TEST(TextHelpers, decodesWindows1252WhenBytesAreNotUtf8)
{
    EXPECT_EQ(decodeUtf8OrWindows1252("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    // The lone 0xE9 byte is not valid UTF-8, so the whole text is read as Windows-1252, where 0xE9
    // is é and 0x80 is the euro sign.
    EXPECT_EQ(decodeUtf8OrWindows1252("caf\xe9 \x80"), QString::fromUtf16(u"caf\u00e9 \u20ac"));
    EXPECT_EQ(columnLetter(0), "A");
    EXPECT_EQ(columnLetter(25), "Z");
    // The index is zero-based: 26 is the first two-letter column, and 701 (26 + 676 − 1) is the
    // last one.
    EXPECT_EQ(columnLetter(26), "AA");
    EXPECT_EQ(columnLetter(701), "ZZ");
}

TEST(Version, textHasFourNumbers)
{
    EXPECT_EQ(getVersionText(1, 1, 0, 3), "Version 1.1.0 (3)");
    EXPECT_TRUE(getVersionText().startsWith("Version "));
}

TEST(DocType, codesFamiliesAndColumns)
{
    EXPECT_EQ(docTypeFromCode("sl_iv"), DocType::SalesInvoice);
    EXPECT_EQ(docFamily(DocType::PurchaseInvoice), "PH");
    EXPECT_EQ(documentColumn(DocType::PurchaseInvoice), "InvoiceNo");
    EXPECT_EQ(docTypeCaption(DocType::SalesInvoice), "Sales Invoice...");
    EXPECT_THROW(docTypeFromCode("XX"), Error);
}

TEST(TextHelpers, elapsedTimeHasTwoDigitFieldsAndMilliseconds)
{
    EXPECT_EQ(elapsedMessage(1500), "[Elapsed Time: 00:00:01:500 ]");
    // 3 h 25 min 7 s 9 ms: each field has two digits and the milliseconds three.
    EXPECT_EQ(formatElapsed(3 * 3600000 + 25 * 60000 + 7 * 1000 + 9), "03:25:07:009");
    EXPECT_EQ(formatElapsed(0), "00:00:00:000");
}

TEST(TextHelpers, memoryTextIsTheWholeAmountInKilobytesWithTheLocalesSeparators)
{
    struct Case {
        const char* locale;
        qint64 bytes;
        const char* expected;
    };
    // 16 GiB is 17,179,869,184 bytes, which does not fit in 32 bits; divided by 1024 it is
    // 16,777,216 KB.
    for (const Case& c : {Case{"en_GB", 16LL << 30, "16,777,216 KB"},          // far beyond what 32 bits hold
                          Case{"de_DE", 16LL << 30, "16.777.216 KB"},
                          Case{"en_GB", (4LL << 30) + 1023, "4,194,304 KB"},  // part of a kilobyte is dropped
                          Case{"en_GB", 512 * 1024, "512 KB"},
                          Case{"en_GB", 0, "0 KB"}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(memoryText(c.bytes, Locale::fromName(c.locale)), c.expected);
    }
}
