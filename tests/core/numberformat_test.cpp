/*
 * Tests the number-format layer. It sorts format codes and built-in format ids into a NumberKind,
 * and it renders serial day numbers as locale text for dates, times and elapsed durations. It also
 * renders typed date-times, and it checks that the plainDecimalText shortcut gives the same text
 * as Locale::formatNumber whenever it answers. The parameterised suites feed tables of cases
 * through one test body each and name the cases by their index.
 */
#include "intake/numberformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace brovan::core;

namespace {

// One format code and the kind it must be classified as.
struct CodeCase {
    const char* code;
    NumberKind kind;
};

class NumberFormatCodes : public ::testing::TestWithParam<CodeCase> {};

} // namespace

// The code is streamed on failure because the generated test names carry only an index.
TEST_P(NumberFormatCodes, tellDatesAndTimes)
{
    EXPECT_EQ(numberFormatOfCode(QString::fromUtf8(GetParam().code)).kind, GetParam().kind) << GetParam().code;
}

// Names are built from the case index because gtest accepts only letters, digits and underscores
// in parameter names, and these codes hold quotes, brackets and symbols.
INSTANTIATE_TEST_SUITE_P(
    Intake, NumberFormatCodes,
    ::testing::Values(CodeCase{"General", NumberKind::Plain}, CodeCase{"#,##0.00", NumberKind::Plain},
                      CodeCase{"0.00E+00", NumberKind::Plain}, CodeCase{"0.00%", NumberKind::Plain},
                      CodeCase{"0.00\" days\"", NumberKind::Plain},        // letters in quotes are text
                      CodeCase{"#,##0 \\d", NumberKind::Plain},            // an escaped d too
                      CodeCase{"[Red]#,##0;[Blue]-#,##0", NumberKind::Plain},
                      CodeCase{"#,##0.00 [$\xE2\x82\xAC-407]", NumberKind::Plain},
                      CodeCase{"dd/mm/yyyy", NumberKind::Date}, CodeCase{"d-mmm-yy", NumberKind::Date},
                      CodeCase{"mmm yyyy", NumberKind::Date}, CodeCase{"[$-409]d mmmm yyyy;@", NumberKind::Date},
                      CodeCase{"DD.MM.YYYY", NumberKind::Date},
                      CodeCase{"hh:mm", NumberKind::Time},                 // m beside h is a minute
                      CodeCase{"mm:ss", NumberKind::Time}, CodeCase{"[h]:mm:ss", NumberKind::Elapsed},
                      CodeCase{"[mm]:ss", NumberKind::Elapsed}, CodeCase{"[ss].00", NumberKind::Elapsed},
                      CodeCase{"h:mm AM/PM", NumberKind::Time},
                      CodeCase{"dd/mm/yyyy hh:mm", NumberKind::DateTime},
                      CodeCase{"yyyy-mm-dd\"T\"hh:mm:ss", NumberKind::DateTime},
                      CodeCase{"0;\"d\"dd", NumberKind::Plain}),            // only the first section counts
    [](const ::testing::TestParamInfo<CodeCase>& info) { return "code" + std::to_string(info.index); });

// A built-in id has no code text of its own, yet it must classify the same way: 14 and 17 are
// dates, 20 and 45 are times, 22 is a date-time and 46 is elapsed.
TEST(NumberFormat, builtinIdentifiers)
{
    EXPECT_EQ(builtinNumberFormat(0).kind, NumberKind::Plain);
    EXPECT_EQ(builtinNumberFormat(4).kind, NumberKind::Plain);
    EXPECT_EQ(builtinNumberFormat(14).kind, NumberKind::Date);
    EXPECT_EQ(builtinNumberFormat(17).kind, NumberKind::Date);
    EXPECT_EQ(builtinNumberFormat(20).kind, NumberKind::Time);
    EXPECT_EQ(builtinNumberFormat(22).kind, NumberKind::DateTime);
    EXPECT_EQ(builtinNumberFormat(45).kind, NumberKind::Time);
    EXPECT_EQ(builtinNumberFormat(46).kind, NumberKind::Elapsed); // [h]:mm:ss
    EXPECT_EQ(builtinNumberFormat(49).kind, NumberKind::Plain); // "@", text
}

// Serial numbers count days, and the fraction is the time of day: 0.75 of a day is 18 hours, so it
// shows as "18:00", and 45356.5 is noon on 5 March 2024.
TEST(NumberFormat, serialNumbersAsLocaleText)
{
    const Locale gb = Locale::fromName("en_GB");
    const Locale de = Locale::fromName("de_DE");
    EXPECT_EQ(serialNumberText(45356, NumberKind::Date, gb), "05/03/2024");
    EXPECT_EQ(serialNumberText(45356, NumberKind::Date, de), "05.03.2024");
    EXPECT_EQ(serialNumberText(45356.999, NumberKind::Date, gb), "05/03/2024"); // the day, not rounded up
    EXPECT_EQ(serialNumberText(0.75, NumberKind::Time, gb), "18:00");
    EXPECT_EQ(serialNumberText(45356.5, NumberKind::DateTime, gb), "05/03/2024 12:00");
    // Serials before 1 March 1900 lie on the far side of the year's invented 29 February.
    EXPECT_EQ(serialNumberText(1, NumberKind::Date, gb), "01/01/1900");
    // Serial 60 stands for the invented 29 February, so serial 61 lands on 1 March and not on 2
    // March.
    EXPECT_EQ(serialNumberText(61, NumberKind::Date, gb), "01/03/1900");
    // The 1904 date system counts from its own origin.
    EXPECT_EQ(serialNumberText(0, NumberKind::Date, gb, QDate(1904, 1, 1)), "01/01/1904");
    // What is no date shows as the plain number.
    EXPECT_EQ(serialNumberText(-1, NumberKind::Date, gb), "-1");
    // Ten million days lies far past any shown date, so it falls back to the plain number with no
    // grouping.
    EXPECT_EQ(serialNumberText(1e7, NumberKind::Date, gb), "10000000");
    EXPECT_EQ(serialNumberText(10.0, NumberKind::Plain, de), "10");
    // The German locale swaps only the decimal separator here, with no thousands grouping added.
    EXPECT_EQ(serialNumberText(1234567.891, NumberKind::Plain, de), "1234567,891");
}

namespace {

// The duration is given in seconds and turned into a fraction of a day by the test, so 86400
// seconds is a serial of 1.
struct ElapsedCase {
    const char* code;
    double seconds;
    const char* shown;
};

class ElapsedTimes : public ::testing::TestWithParam<ElapsedCase> {};

} // namespace

// A unit in brackets counts in full, beyond a day or an hour; the smaller ones wrap as usual.
TEST_P(ElapsedTimes, showTheWholeDurationLaidOutByTheirCode)
{
    const ElapsedCase& c = GetParam();
    const NumberFormat format = numberFormatOfCode(QString::fromUtf8(c.code));
    ASSERT_EQ(format.kind, NumberKind::Elapsed) << c.code;
    // The case's own parsed format is passed, not just a kind, because the code's layout
    // (brackets, literals, decimals) decides the text.
    EXPECT_EQ(serialNumberText(c.seconds / 86400.0, format, Locale::fromName("en_GB")), QString::fromUtf8(c.shown)) << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Intake, ElapsedTimes,
    ::testing::Values(ElapsedCase{"[h]:mm:ss", 25 * 3600 + 12 * 60, "25:12:00"},
                      ElapsedCase{"[h]:mm:ss", 255 * 3600 + 10 * 60 + 15, "255:10:15"},
                      ElapsedCase{"[h]:mm", 25 * 3600 + 12 * 60 + 40, "25:12"},           // seconds not shown
                      ElapsedCase{"[h]:mm:ss", 25 * 3600 + 12 * 60 + 59.6, "25:13:00"},   // rounded to the second
                      ElapsedCase{"[hh]:mm", 3600, "01:00"},
                      ElapsedCase{"[mm]:ss", 3723, "62:03"},
                      ElapsedCase{"[ss]", 1.5 * 86400, "129600"},
                      ElapsedCase{"[h]:mm:ss.00", 25 * 3600 + 1.256, "25:00:01.26"},
                      ElapsedCase{"[h]\" h \"mm\" min\"", 25 * 3600 + 12 * 60, "25 h 12 min"},
                      ElapsedCase{"[Red][h]:mm;@", 30 * 3600, "30:00"},
                      ElapsedCase{"[h]:mm", -(25 * 3600 + 12 * 60), "-25:12"}),
    [](const ::testing::TestParamInfo<ElapsedCase>& info) { return "case" + std::to_string(info.index); });

// A zero time shows the date alone, and a date of 30 December 1899 shows the time alone.
TEST(NumberFormat, typedDateTimes)
{
    const Locale gb = Locale::fromName("en_GB");
    EXPECT_EQ(dateTimeText(2024, 3, 5, 0, 0, 0, gb), "05/03/2024");
    EXPECT_EQ(dateTimeText(2024, 3, 5, 9, 30, 0, gb), "05/03/2024 09:30");
    EXPECT_EQ(dateTimeText(1899, 12, 30, 9, 30, 0, gb), "09:30");
}

// The shortcut from a cell's digits must agree with the full way (parse, then formatNumber) for
// every number it accepts, in both decimal separators.
TEST(PlainDecimalText, agreesWithTheFullWayWheneverItAnswers)
{
    const Locale gb = Locale::fromName("en_GB");
    const Locale de = Locale::fromName("de_DE");
    std::vector<std::string> inputs = {"0", "-0", "0.0", "-0.00", "007", "10", "10.0", "10.50", "0.1", "-0.5",
                                       "1234567890.12345", "123456789012345", "1234567890123456", "0.000001",
                                       "0.00001234", "999999999999999.9", "4006381333931", "1.", ".5", "-.5"};
    // The fixed seed 7 makes the 20000 random inputs the same on every run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // random()%30 gives 0 to 29, so the scale runs from 10^-12 up to 10^17.
        const double scale = std::pow(10.0, int(random() % 30) - 12);
        // This gives a signed integer below one million in size, times the scale.
        const double value = (double(random() % 2000000) - 1000000.0) * scale;
        char text[64];
        // Each number is printed with 0 to 17 decimal places, so inputs run from short to far
        // beyond double precision.
        std::snprintf(text, sizeof text, "%.*f", int(random() % 18), value);
        inputs.push_back(text);
    }
    std::u16string out;
    int answered = 0;
    for (const std::string& in : inputs) {
        for (const Locale* locale : {&gb, &de}) {
            // The shortcut may decline any input; only the inputs it answers are compared.
            if (!plainDecimalText(in, locale->decimalSeparator().unicode(), &out))
                continue;
            ++answered;
            // The reference parses the same text to a double and formats it through the locale.
            const QString full = locale->formatNumber(std::strtod(in.c_str(), nullptr));
            ASSERT_EQ(QString::fromStdU16String(out), full) << in;
        }
    }
    // About 40040 input and locale pairs are tried, so more than 10000 answers keeps the agreement
    // check from passing by declining almost everything.
    EXPECT_GT(answered, 10000);
}

// These inputs must be declined: empty text, a bare sign or dot, exponents, letters, a leading
// space or plus, and numbers with 16 or more significant digits.
TEST(PlainDecimalText, leavesWhatItCannotShowToTheFullWay)
{
    std::u16string out;
    for (const char* text : {"", "-", ".", "1e5", "1E-3", "12a", " 12", "+1", "1234567890123456", "0.1234567890123456",
                             "0.30000000000000004"})
        EXPECT_FALSE(plainDecimalText(text, u'.', &out)) << text;
}
