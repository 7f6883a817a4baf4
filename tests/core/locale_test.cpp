#include "common/error.h"
#include "common/locale.h"

#include <gtest/gtest.h>

using namespace brovan::core;

TEST(Locale, numbersArePlainWithTheLocalesSeparator)
{
    const Locale gb = Locale::fromName("en_GB");
    const Locale de = Locale::fromName("de_DE");
    struct Case { double value; const char* gb; const char* de; };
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
    EXPECT_EQ(de.formatDate(QDate(2024, 1, 31)), "31.01.24");
    EXPECT_EQ(gb.parseDate("31/01/2024"), QDate(2024, 1, 31));
    EXPECT_EQ(de.parseDate("31.01.24"), QDate(2024, 1, 31));
    EXPECT_EQ(de.parseDate("31.01.2024"), QDate(2024, 1, 31));
    EXPECT_FALSE(gb.parseDate("").isValid());
    EXPECT_EQ(gb.dateSeparator(), '/');
    EXPECT_EQ(de.dateSeparator(), '.');
    EXPECT_EQ(gb.timeSeparator(), ':');
    EXPECT_THROW(Locale::fromName("xx_notalocale"), Error);
}
