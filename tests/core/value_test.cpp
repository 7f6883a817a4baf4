/*
 * Tests Value, which holds null or a text, integer, float, date or byte array. Short texts are
 * kept inside the value and longer ones in a block that copies share, so the cases sit on both
 * sides of each storage boundary, and each property is checked whatever the storage. Ordering and
 * equality are compared against QString and across kinds, copies and moves are checked to outlive
 * their original, and numbers and dates are read back from text.
 */
#include "table/value.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brovan::core;

namespace {

// Reduces a comparison result to -1, 0 or 1, so Value::compare can be matched against
// QString::compare, which only promises a sign.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Texts on both sides of every storage boundary: Latin-1 kept inside up to 14 characters, other
// text up to 7 UTF-16 units, longer ones in a shared block.
struct TextCase {
    const char* name;
    QString text;
    // The storage that Value::fitsInside is expected to report for the text.
    bool inside;
};

// The case names give each text's size against the limits: fourteenLatin1 is the longest Latin-1
// text kept inside and fifteenLatin1 goes outside. In latin1WithOneWideUnit one unit beyond
// Latin-1 puts the whole text under the seven-unit limit, so 14 units go outside. The surrogate
// pair counts as two units, so surrogatePair is four units and fits, while longSurrogates is eight
// and does not.
const TextCase textCases[] = {
    {"oneCharacter", "7", true},
    {"thirteenLatin1", "0123456789abc", true},
    {"fourteenLatin1", "15/12/2026 abc", true},
    {"fifteenLatin1", "15/12/2026 abcd", false},
    {"latin1AboveAscii", QString::fromUtf8("caf\u00e9 \u00ff\u00a0x\u00e0\u00e7\u00f1\u00f6\u00fc"), true},
    {"longLatin1AboveAscii", QString::fromUtf8("Cr\u00e8me br\u00fbl\u00e9e, 12 \u00d7 100 g"), false},
    {"sevenWide", QString::fromUtf8("\u0428\u0442\u0443\u043a\u0430 1"), true},
    {"eightWide", QString::fromUtf8("\u0428\u0442\u0443\u043a\u0430 12"), false},
    {"latin1WithOneWideUnit", QString::fromUtf8("abcdefghijklm\u20ac"), false},
    {"surrogatePair", QString::fromUtf8("\U0001F600ab"), true},
    {"longSurrogates", QString::fromUtf8("\U0001F600\U0001F601\U0001F602\U0001F603"), false},
    {"controlAndNul", QString(QChar(0)) + QString("\t\x01z"), true},
};

} // namespace

TEST(Value, keepsTextOfEveryLengthAndKind)
{
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.name);
        const Value v(c.text);
        EXPECT_TRUE(v.isText());
        EXPECT_FALSE(v.isNull() || v.isInteger() || v.isFloat() || v.isDate() || v.isBytes());
        EXPECT_EQ(v.toText(), c.text);
        EXPECT_EQ(v.toBytes(), c.text.toUtf8());
        EXPECT_EQ(Value::fitsInside(c.text), c.inside);
        EXPECT_TRUE(v.hasText(c.text));
        // hasText checks length as well as content, so a prefix or an extension of the text is
        // refused.
        EXPECT_FALSE(v.hasText(c.text.left(c.text.size() - 1)));
        EXPECT_FALSE(v.hasText(c.text + QLatin1Char('x')));
        // Built from a view, the value equals the one built from the QString, so both constructors
        // end in the same storage.
        const Value fromView(QStringView{c.text});
        EXPECT_EQ(fromView, v);
        EXPECT_EQ(Value::compare(fromView, v), 0);
        // A char pointer stops at its first NUL, so a text containing one cannot be rebuilt this
        // way.
        if (!c.text.contains(QChar(0))) {
            // The char pointer is read as UTF-8, which the Latin-1 cases above ASCII rely on.
            EXPECT_EQ(Value(c.text.toUtf8().constData()), v);
        }
    }
}

TEST(Value, nullIsDistinctFromEmptyTextAndEmptyTextKeepsWhereItCameFrom)
{
    const Value null;
    const Value empty(QString(""));
    // A null QString still gives a text value, not a null value.
    const Value fromNullString{QString()};
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isText());
    EXPECT_TRUE(empty.isText());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(fromNullString.isText());
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(empty == fromNullString);
    // Null sorts before every text, the empty text included.
    EXPECT_LT(Value::compare(null, empty), 0);
    EXPECT_GT(Value::compare(empty, null), 0);
    EXPECT_EQ(Value::compare(empty, fromNullString), 0);
    EXPECT_TRUE(null.toText().isNull());
    // Callers bind a null string as SQL NULL: text from a null string still reads as one.
    EXPECT_TRUE(fromNullString.toText().isNull());
    EXPECT_FALSE(empty.toText().isNull());
    EXPECT_TRUE(empty.toText().isEmpty());
    EXPECT_TRUE(empty.hasText(u""));
    EXPECT_FALSE(null.hasText(u""));
    // Bytes keep the same distinction: a null array stays null and an empty one does not, while
    // both remain of the byte kind.
    EXPECT_TRUE(Value(QByteArray()).toBytes().isNull());
    EXPECT_FALSE(Value(QByteArray("", 0)).toBytes().isNull());
    EXPECT_TRUE(Value(QByteArray("", 0)).isBytes());
}

TEST(Value, copiesShareLongTextAndOutliveTheOriginal)
{
    const QString long1 = QStringLiteral("Long description of the item, line 12, with details");
    const QString wide = QString::fromUtf8("\u041e\u043f\u0438\u0441\u0430\u043d\u0438\u0435 \u0442\u043e\u0432\u0430\u0440\u0430");
    // The two long texts go to a shared block and "PCS" stays inside, so each copy path is run
    // with and without sharing.
    for (const QString& text : {long1, wide, QStringLiteral("PCS")}) {
        auto original = std::make_unique<Value>(text);
        Value copy = *original;
        Value assigned(42);
        assigned = copy;
        // With a hundred copies made, the original is destroyed; the copies still read the text,
        // so the shared block lives as long as any copy refers to it.
        std::vector<Value> many(100, *original);
        original.reset();
        EXPECT_EQ(copy.toText(), text);
        EXPECT_EQ(assigned.toText(), text);
        // Resizing destroys 99 copies at once; the remaining one still holds the text.
        many.resize(1);
        EXPECT_EQ(many[0].toText(), text);

        Value moved = std::move(copy);
        EXPECT_EQ(moved.toText(), text);
        EXPECT_TRUE(copy.isNull()); // NOLINT: a moved-from value is null
        Value& self = moved;
        // Copying and moving a value onto itself keep its text.
        moved = self;
        moved = std::move(self);
        EXPECT_EQ(moved.toText(), text);
        // Assigning a float drops that value's reference to the block, and many[0] still reads the
        // text afterwards.
        assigned = Value(1.5);
        EXPECT_EQ(assigned.toDouble(), 1.5);
        EXPECT_EQ(many[0].toText(), text);
    }
}

TEST(Value, longBytesAreSharedAndKeptExactly)
{
    // Byte i is i * 7 cut to a char, so values wrap past 255 and include zeros; 300 bytes are far
    // beyond what fits inside.
    QByteArray bytes(300, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    auto original = std::make_unique<Value>(bytes);
    const Value copy = *original;
    original.reset();
    EXPECT_TRUE(copy.isBytes());
    EXPECT_EQ(copy.toBytes(), bytes);
    EXPECT_EQ(Value(QByteArray("\x00\xff", 2)).toBytes(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(Value(QByteArray("caf\xc3\xa9")).toText(), QString::fromUtf8("caf\u00e9"));
    // Bytes that are not valid UTF-8 still read as text: the lone 0xE9 byte comes out as é.
    EXPECT_EQ(Value(QByteArray("caf\xe9")).toText(), QString::fromUtf8("caf\u00e9"));
}

TEST(Value, textOrdersAsQStringDoesWhateverTheStorage)
{
    // Pairs across every storage: inside and shared, one byte and two a character, prefixes and
    // units above 0x7f, 0xff and the surrogates (which sort below U+E000 to U+FFFF as units do).
    const QString base = QStringLiteral("Item 12, grade A, 250 ml ");
    // 23 short texts; each is added again behind base, which is 25 characters, so every text also
    // appears in long, shared storage.
    QStringList texts = {"", "A", "a", "Z", "AB", "ABC", "abc", "0", "00", "007", "7", "10", "9",
                         QString::fromUtf8("\u00e9"), QString::fromUtf8("\u00ff"), QString::fromUtf8("\u0100"),
                         QString::fromUtf8("\u20ac"), QString::fromUtf8("\uff01"), QString::fromUtf8("\U0001F600"),
                         QString::fromUtf8("a\u00e9"), QString::fromUtf8("a\u0100"), "15/12/2026", "15/12/2025"};
    const qsizetype shortCount = texts.size();
    for (qsizetype i = 0; i < shortCount; ++i)
        texts << base + texts[i];
    // base.left(14) and base.left(15) sit on either side of the inside limit for Latin-1, making
    // 48 texts and 2,304 ordered pairs.
    texts << base.left(14) << base.left(15);
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            SCOPED_TRACE((a + " | " + b).toStdString());
            EXPECT_EQ(Value::compare(Value(a), Value(b)), sign(a.compare(b)));
            EXPECT_EQ(Value(a) == Value(b), a == b);
        }
    }
}

TEST(Value, ordersAcrossKinds)
{
    struct Case {
        const char* name;
        Value a;
        Value b;
        int order;
    };
    const Case cases[] = {
        {"nullBeforeEverything", Value(), Value(qint64(-5)), -1},
        {"nullBeforeEmptyText", Value(), Value(""), -1},
        {"nullEqualsNull", Value(), Value(), 0},
        {"integers", Value(qint64(9)), Value(qint64(10)), -1},
        {"largeIntegersExactly", Value(qint64(9007199254740993)), Value(qint64(9007199254740992)), 1},
        {"floats", Value(-0.5), Value(0.25), -1},
        {"integerAgainstFloatByNumber", Value(qint64(2)), Value(10.5), -1},
        {"integerEqualToFloat", Value(qint64(3)), Value(3.0), 0},
        {"dates", Value(QDate(2026, 12, 15)), Value(QDate(2027, 1, 1)), -1},
        {"invalidDateFirst", Value(QDate()), Value(QDate(1900, 1, 1)), -1},
        {"textAgainstIntegerAsText", Value("10"), Value(qint64(9)), -1},
        {"floatAgainstTextAsText", Value(2.5), Value("2.5"), 0},
        {"dateAgainstTextAsIsoText", Value(QDate(2026, 1, 2)), Value("2026-01-10"), -1},
        {"bytesByUnsignedBytes", Value(QByteArray("\x01")), Value(QByteArray("\xff")), -1},
        {"bytesPrefixFirst", Value(QByteArray(40, 'x')), Value(QByteArray(41, 'x')), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(Value::compare(c.a, c.b)), c.order);
        // Each case is checked in both directions, so the order has to be antisymmetric.
        EXPECT_EQ(sign(Value::compare(c.b, c.a)), -c.order);
    }
}

TEST(Value, equalOnlyForTheSameKindAndContents)
{
    const QString longText = QStringLiteral("Deliver to dock 4 before noon; call ahead.");
    EXPECT_EQ(Value(longText), Value(QString(longText)));          // separate blocks
    EXPECT_EQ(Value(qint64(7)), Value(7));
    EXPECT_EQ(Value(QDate(2024, 2, 29)), Value(QDate(2024, 2, 29)));
    EXPECT_EQ(Value(QDate()), Value(QDate()));
    EXPECT_EQ(Value(QByteArray(20, 'b')), Value(QByteArray(20, 'b')));
    // Floats are equal by value, so -0.0 equals 0.0.
    EXPECT_EQ(Value(-0.0), Value(0.0));
    // Equality needs the same kind, so integer 1 differs from float 1.0 even where compare returns
    // 0 for such a pair.
    EXPECT_FALSE(Value(qint64(1)) == Value(1.0));
    EXPECT_FALSE(Value("abc") == Value(QByteArray("abc")));
    EXPECT_FALSE(Value(longText) == Value(longText.left(longText.size() - 1) + "!"));
    EXPECT_FALSE(Value("7") == Value(7));
    EXPECT_FALSE(Value(QDate(2024, 2, 29)) == Value(QDate(2024, 3, 1)));
}

TEST(Value, readsNumbersAndDatesFromText)
{
    // Seventy spaces before and three tabs after: blanks around a number are skipped however many
    // there are.
    const QString padded = QString(70, QLatin1Char(' ')) + "12.5" + QString(3, QLatin1Char('\t'));
    struct Case {
        Value value;
        double number;
        bool isNumber;
    };
    // "1,5" is refused: a comma is not read as a decimal separator.
    const Case numbers[] = {{Value(" 12.5 "), 12.5, true}, {Value(padded), 12.5, true}, {Value("1,5"), 0, false},
                            {Value(""), 0, false}, {Value(), 0, false}, {Value(qint64(-3)), -3, true},
                            {Value(QDate(2024, 1, 1)), 0, false}};
    for (const Case& c : numbers) {
        bool ok = !c.isNumber;
        EXPECT_EQ(c.value.toDouble(&ok), c.number) << c.value.toText().toStdString();
        EXPECT_EQ(ok, c.isNumber) << c.value.toText().toStdString();
    }
    bool ok = false;
    // The no-break space is skipped as a blank like the ordinary ones.
    EXPECT_EQ(Value(QString::fromUtf8("  \u00a0 -42")).toInteger(&ok), -42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Value(QByteArray(" 17 ")).toInteger(&ok), 17);
    EXPECT_TRUE(ok);
    // A float goes to an integer by truncation: 12.9 gives 12.
    EXPECT_EQ(Value(12.9).toInteger(), 12);
    EXPECT_EQ(Value("2026-12-15").toDate(), QDate(2026, 12, 15));
    // Only ISO dates are read; a day/month/year text gives an invalid date.
    EXPECT_FALSE(Value("15/12/2026").toDate().isValid());
    EXPECT_EQ(Value(QDate(2026, 12, 15)).toText(), "2026-12-15");
    EXPECT_EQ(Value(QDate(2026, 12, 15)).toDate(), QDate(2026, 12, 15));
    // The float 0.1 + 0.2, which is not exactly 0.3, still reads as "0.3" in text.
    EXPECT_EQ(Value(0.1 + 0.2).toText(), "0.3");
    EXPECT_EQ(Value(qint64(-9000000000)).toText(), "-9000000000");
}
