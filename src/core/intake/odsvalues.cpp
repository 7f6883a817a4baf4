/*
 * Turns the text of ods value attributes into display strings. Small scanners reduce each
 * attribute to numbers: parseDouble, digits, parseDateTime and parseDuration. The exported
 * functions then pass those numbers to the locale formatting helpers. Each formatter returns a
 * null QString for text it cannot read, so callers can tell a missing value from an empty one.
 */
#include "intake/odsvalues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace brovan::core {

namespace {

bool parseDouble(std::string_view s, double* value)
{
    // std::from_chars rejects a leading '+', so leading spaces and plus signs are stripped along
    // with trailing spaces.
    while (!s.empty() && (s.front() == ' ' || s.front() == '+'))
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    // The whole text must be consumed and finite: "1.5x" fails, and so does "inf".
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*value);
}

// Reads unsigned digits at `at`; false when there are none.
bool digits(std::string_view s, size_t& at, int& value)
{
    const size_t start = at;
    long long n = 0;
    // Digits past 100000000 are still consumed but stop adding, so n stays below 10^9 and int(n)
    // cannot overflow.
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        if (n < 100000000)
            n = n * 10 + (s[at] - '0');
        ++at;
    }
    value = int(n);
    return at > start;
}

// "2024-03-05" or "2024-03-05T13:45:00.5", a time zone after it ignored.
bool parseDateTime(std::string_view s, int* year, int* month, int* day, int* hour, int* minute, double* second)
{
    size_t at = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++at;
    if (!digits(s, at, *year) || at >= s.size() || s[at++] != '-' || !digits(s, at, *month) || at >= s.size() ||
        s[at++] != '-' || !digits(s, at, *day))
        return false;
    if (negative)
        *year = -*year;
    *hour = *minute = 0;
    *second = 0;
    // The time part is optional. Whatever follows the seconds, such as "Z" or "+01:00", is left
    // unread rather than rejected.
    if (at < s.size() && s[at] == 'T') {
        ++at;
        if (!digits(s, at, *hour) || at >= s.size() || s[at++] != ':' || !digits(s, at, *minute))
            return false;
        if (at < s.size() && s[at] == ':') {
            ++at;
            size_t end = at;
            // The seconds are a run of digits and dots, so "00.5" gives 0.5 and "1.2.3" fails in
            // parseDouble.
            while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.'))
                ++end;
            if (!parseDouble(s.substr(at, end - at), second))
                return false;
        }
    }
    // Hour 24 and a leap second below 61 are allowed. The day is checked only against 1..31.
    return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31 && *hour <= 24 && *minute < 60 && *second < 61;
}

// An ISO 8601 duration as a time cell holds it, "PT18H00M00S" or "-P1DT2H", in seconds.
bool parseDuration(std::string_view s, double* seconds)
{
    size_t at = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++at;
    if (at >= s.size() || s[at++] != 'P')
        return false;
    double total = 0;
    bool inTime = false;
    bool any = false;
    while (at < s.size()) {
        if (s[at] == 'T') {
            inTime = true;
            ++at;
            continue;
        }
        size_t end = at;
        // A ',' decimal separator is turned into '.' before parsing.
        while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.' || s[end] == ','))
            ++end;
        // A number must be followed by a unit letter, so "PT5" fails.
        if (end == at || end >= s.size())
            return false;
        std::string number(s.substr(at, end - at));
        std::replace(number.begin(), number.end(), ',', '.');
        double n = 0;
        if (!parseDouble(number, &n))
            return false;
        // For "-P1DT2H", the sum is 1*86400 + 2*3600 = 93600, returned as -93600. Y and W fall to
        // the default and fail.
        switch (s[end]) {
        case 'D': total += n * 86400; break;
        case 'H': total += n * 3600; break;
        case 'M':
            if (!inTime)
                return false; // months have no fixed length
            total += n * 60;
            break;
        case 'S': total += n; break;
        default: return false;
        }
        any = true;
        at = end + 1;
    }
    *seconds = negative ? -total : total;
    // "P" or "PT" with no component reads as no duration.
    return any;
}

} // namespace

bool isErrorText(std::string_view s)
{
    // "Err:511" passes. "Err:" and "Err:5a" fail.
    if (s.size() > 4 && s.substr(0, 4) == "Err:")
        return std::all_of(s.begin() + 4, s.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (s == "#N/A")
        return true;
    // "#DIV/0!" and "#NAME?" pass because their middles use only capitals, digits, '/' and '_'.
    // "#Ref!" fails.
    if (s.size() < 3 || s.front() != '#' || (s.back() != '!' && s.back() != '?'))
        return false;
    return std::all_of(s.begin() + 1, s.end() - 1,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_'; });
}

qint64 parseCount(std::string_view s)
{
    qint64 n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // A number too large to read gives 2^40. Zero, negative or unreadable text gives 1, and "3"
    // gives 3.
    if (ec == std::errc::result_out_of_range)
        return qint64(1) << 40;
    if (ec != std::errc() || n < 1)
        return 1;
    return std::min(n, qint64(1) << 40);
}

int lengthPixels(std::string_view s)
{
    size_t unit = 0;
    // The number is the leading run of digits, dots and signs, and the rest is the unit. "2.258cm"
    // gives 2.258*96/2.54 ≈ 85.3, which rounds to 85.
    while (unit < s.size() && ((s[unit] >= '0' && s[unit] <= '9') || s[unit] == '.' || s[unit] == '-' || s[unit] == '+'))
        ++unit;
    double value = 0;
    if (!parseDouble(s.substr(0, unit), &value))
        return -1;
    const std::string_view name = s.substr(unit);
    double px = 0;
    if (name == "cm")
        px = value * 96.0 / 2.54;
    else if (name == "mm")
        px = value * 96.0 / 25.4;
    else if (name == "in" || name == "inch")
        px = value * 96.0;
    else if (name == "pt")
        px = value * 96.0 / 72.0;
    else if (name == "pc")
        px = value * 16.0;
    else if (name == "px")
        px = value;
    else
        return -1;
    // -1 is kept for unreadable text or an unknown unit. A negative or infinite length gives 0,
    // and the result is capped at 100000.
    if (!std::isfinite(px) || px < 0)
        return 0;
    return int(std::min(std::lround(px), 100000L));
}

QString numberValueText(std::string_view value, const Locale& locale)
{
    double number = 0;
    return parseDouble(value, &number) ? locale.formatNumber(number) : QString();
}

QString dateValueText(std::string_view value, const Locale& locale)
{
    int year, month, day, hour, minute;
    double second;
    return parseDateTime(value, &year, &month, &day, &hour, &minute, &second)
               ? dateTimeText(year, month, day, hour, minute, second, locale)
               : QString();
}

QString timeOfDayValueText(std::string_view value, const Locale& locale)
{
    double seconds = 0;
    if (!parseDuration(value, &seconds))
        return QString();
    // Hours beyond a day wrap, as a time of day shows them.
    double fraction = std::fmod(seconds / 86400.0, 1.0);
    if (fraction < 0)
        fraction += 1.0;
    return serialNumberText(fraction, NumberKind::Time, locale);
}

QString durationValueText(std::string_view value, const NumberFormat& format, const Locale& locale)
{
    // A duration format shows the hours in full: 30:00:00, not 06:00:00.
    double seconds = 0;
    if (!parseDuration(value, &seconds))
        return QString();
    // The whole day count is passed on, so "PT30H" reaches the format as 1.25 and an hours-in-full
    // format shows 30.
    return serialNumberText(seconds / 86400.0, format, locale);
}

QString booleanValueText(std::string_view value)
{
    // "1" and "0" are read as well as the words.
    if (value == "true" || value == "1")
        return QStringLiteral("TRUE");
    if (value == "false" || value == "0")
        return QStringLiteral("FALSE");
    return QString();
}

} // namespace brovan::core
