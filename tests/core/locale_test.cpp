/*
 * Checks the Locale wrapper. Numbers are written plainly with the locale's decimal separator.
 * Short dates are shown with four-digit years, and dates are read either in the locale's short
 * form or in ISO form. A typed date is split into day, month and year by the digits and separators
 * it holds. Each test builds its locales by name; an unknown name throws Error.
 */
#include "common/error.h"
#include "common/locale.h"

#include <gtest/gtest.h>

using namespace brovan::core;

TEST(Locale, numbersArePlainWithTheLocalesSeparator)
{
    const Locale gb = Locale::fromName("en_GB");
    const Locale de = Locale::fromName("de_DE");
    struct Case { double value; const char* gb; const char* de; };
    // The cases show no exponent form and no thousands grouping in either locale. Only about
    // fifteen significant digits are kept, so 123456789012345678 comes out as 123456789012346000,
    // and 0.1 + 0.2 comes out as 0.3 rather than as its binary remainder.
    const Case cases[] = {
        {10.0, "10", "10"},
        {2.5, "2.5", "2,5"},
        {-0.02, "-0.02", "-0,02"},
        {1234567.891, "1234567.891", "1234567,891"},
        {123456789012345678.0, "123456789012346000", "123456789012346000"},
        {0.1 + 0.2, "0.3", "0,3"},
        {1e-7, "0.0000001", "0,0000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gb.formatNumber(c.value), c.gb) << c.value;
        EXPECT_EQ(de.formatNumber(c.value), c.de) << c.value;
    }
    // Parsing is strict about the separator: a German locale rejects "2.5" instead of reading it
    // as 2 or 25.
    double v = 0;
    EXPECT_TRUE(de.parseNumber("2,5", &v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_FALSE(de.parseNumber("2.5", &v));
    EXPECT_FALSE(gb.parseNumber("abc", &v));
}

TEST(Locale, shortDatesFollowTheLocale)
{
    const Locale gb = Locale::fromName("en_GB");
    const Locale de = Locale::fromName("de_DE");
    EXPECT_EQ(gb.shortDateFormat(), "dd/MM/yyyy");
    EXPECT_EQ(gb.formatDate(QDate(2024, 1, 31)), "31/01/2024");
    // A two-digit year cannot tell 1940 from 2040: the year is shown in four digits always.
    EXPECT_EQ(de.shortDateFormat(), "dd.MM.yyyy");
    EXPECT_EQ(de.formatDate(QDate(2024, 1, 31)), "31.01.2024");
    EXPECT_EQ(gb.parseDate("31/01/2024"), QDate(2024, 1, 31));
    // Reading still accepts the locale's two-digit year, here "24" as 2024, even though writing
    // always uses four digits.
    EXPECT_EQ(de.parseDate("31.01.24"), QDate(2024, 1, 31));
    EXPECT_EQ(de.parseDate("31.01.2024"), QDate(2024, 1, 31));
    EXPECT_FALSE(gb.parseDate("").isValid());
    EXPECT_EQ(gb.dateSeparator(), '/');
    EXPECT_EQ(de.dateSeparator(), '.');
    EXPECT_EQ(gb.timeSeparator(), ':');
    EXPECT_THROW(Locale::fromName("xx_notalocale"), Error);
}

TEST(Locale, datesAreReadInFourDigitsAsWrittenAndTwoDigitsInTheCenturyAround2000)
{
    const Locale us = Locale::fromName("en_US");   // the system's short date is M/d/yy
    const Locale gb = Locale::fromName("en_GB");
    const Locale c = Locale::fromName("C");
    // The round trip covers years in both centuries and 1899, so a date written in four digits is
    // read back unchanged and never goes through the two-digit window.
    for (const QDate date : {QDate(1940, 1, 1), QDate(2050, 6, 15), QDate(1899, 12, 31)})
        EXPECT_EQ(us.parseIsoOrShortDate(us.formatDate(date)), date) << us.formatDate(date).toStdString();
    EXPECT_EQ(us.formatDate(QDate(1940, 1, 1)), "1/1/1940");

    struct Case {
        const Locale& locale;
        const char* text;
        QDate date;   // invalid: not read
    };
    // Two-digit years fall in 2000-2049 for 00 to 49 and in 1950-1999 for 50 to 99: "1/1/40" gives
    // 2040 and "6/15/50" gives 1950. A trailing time is ignored. ISO dates are read in every
    // locale, with blanks trimmed and either "T" or a space before the time. A month name is read
    // only by the C locale, and impossible days such as 31 February give an invalid date.
    const Case cases[] = {
        {us, "1/1/40", QDate(2040, 1, 1)},
        {us, "6/15/50", QDate(1950, 6, 15)},
        {us, "06/15/2050", QDate(2050, 6, 15)},
        {us, "11/18/2026 9:15 PM", QDate(2026, 11, 18)},
        {gb, "18/11/2026", QDate(2026, 11, 18)},
        {gb, "1/2/2026", QDate(2026, 2, 1)},
        {gb, "18/11/26", QDate(2026, 11, 18)},
        {gb, "18/11/2026 09:15:00", QDate(2026, 11, 18)},
        {gb, "2026-11-18", QDate(2026, 11, 18)},
        {gb, " 2026-11-18T09:15:00 ", QDate(2026, 11, 18)},
        {gb, "2026-11-18 09:15", QDate(2026, 11, 18)},
        {c, "18 Nov 2026", QDate(2026, 11, 18)},
        {c, "2026-11-18", QDate(2026, 11, 18)},
        {gb, "18 Nov 2026", QDate()},
        {gb, "31/02/2026", QDate()},
        {gb, "2026-02-31", QDate()},
        {gb, "2026-11-18 soon", QDate()},
        {gb, "", QDate()},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.locale.parseIsoOrShortDate(k.text), k.date) << k.locale.name().toStdString() << " '" << k.text << "'";
}

TEST(Locale, dateEditsShowTheShortFormatWithAFourDigitYear)
{
    EXPECT_EQ(Locale::fromName("en_GB").dateEditFormat(), "dd/MM/yyyy");
    EXPECT_EQ(Locale::fromName("de_DE").dateEditFormat(), "dd.MM.yyyy");
    EXPECT_EQ(Locale::fromName("en_US").dateEditFormat(), "M/d/yyyy");
    EXPECT_EQ(Locale::fromName("ja_JP").dateEditFormat(), "yyyy/MM/dd");
    // The C locale writes the month's name, which cannot be typed in digits.
    EXPECT_EQ(Locale(QLocale::c()).dateEditFormat(), "yyyy-MM-dd");
}

TEST(Locale, aTypedDateReadsWithAnySeparatorsOrNone)
{
    using State = TypedDate::State;
    struct Case {
        const char* format;
        const char* typed;
        State state;
        QDate date;
        const char* written;
    };
    // Digits without separators are split by the format's field widths. Eight digits give
    // two-digit day and month plus a four-digit year; six digits give a two-digit year in the same
    // 50/49 window. "written" is the date re-rendered in the format. It is kept for NotInCalendar
    // so the user sees what they typed, and left empty when the input is Empty or Incomplete.
    // Extra digits, a second date or a month name count as Incomplete, not as an error.
    const Case cases[] = {
        {"dd/MM/yyyy", "01/10/2026", State::Valid, QDate(2026, 10, 1), "01/10/2026"},
        {"dd/MM/yyyy", "01102026", State::Valid, QDate(2026, 10, 1), "01/10/2026"},
        {"dd/MM/yyyy", " 1.10.2026 ", State::Valid, QDate(2026, 10, 1), "01/10/2026"},
        {"dd/MM/yyyy", "011026", State::Valid, QDate(2026, 10, 1), "01/10/2026"},
        {"dd/MM/yyyy", "1/10/49", State::Valid, QDate(2049, 10, 1), "01/10/2049"},
        {"dd/MM/yyyy", "1/10/50", State::Valid, QDate(1950, 10, 1), "01/10/1950"},
        {"dd.MM.yyyy", "31122025", State::Valid, QDate(2025, 12, 31), "31.12.2025"},
        {"M/d/yyyy", "10012026", State::Valid, QDate(2026, 10, 1), "10/1/2026"},
        {"yyyy-MM-dd", "20261001", State::Valid, QDate(2026, 10, 1), "2026-10-01"},
        {"dd/MM/yyyy", "31/02/2026", State::NotInCalendar, QDate(), "31/02/2026"},
        {"dd/MM/yyyy", "31022026", State::NotInCalendar, QDate(), "31/02/2026"},
        {"dd/MM/yyyy", "00/10/2026", State::NotInCalendar, QDate(), "00/10/2026"},
        {"dd/MM/yyyy", "", State::Empty, QDate(), ""},
        {"dd/MM/yyyy", "   ", State::Empty, QDate(), ""},
        {"dd/MM/yyyy", "01/10", State::Incomplete, QDate(), ""},
        {"dd/MM/yyyy", "01/10/202", State::Incomplete, QDate(), ""},
        {"dd/MM/yyyy", "0110202", State::Incomplete, QDate(), ""},
        {"dd/MM/yyyy", "001/10/2026", State::Incomplete, QDate(), ""},
        {"dd/MM/yyyy", "01/10/202615/12/2026", State::Incomplete, QDate(), ""},
        {"dd/MM/yyyy", "1 Oct 2026", State::Incomplete, QDate(), ""},
    };
    // Checks state, date and written text separately, so a case that gets the state right but the
    // rendering wrong still fails.
    for (const Case& c : cases) {
        const TypedDate typed = readTypedDate(c.typed, c.format);
        EXPECT_EQ(typed.state, c.state) << c.format << " " << c.typed;
        EXPECT_EQ(typed.date, c.date) << c.format << " " << c.typed;
        EXPECT_EQ(typed.written, c.written) << c.format << " " << c.typed;
    }
}
