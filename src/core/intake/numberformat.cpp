/*
 * Sorts spreadsheet number formats into a kind (plain, date, time, date-time or elapsed) and
 * renders serial day numbers by that kind through the locale. builtinNumberFormat maps fixed
 * format ids, and numberFormatOfCode scans a custom format code. For the elapsed kind the code
 * itself is kept, so that elapsedText can lay it out part by part through elapsedLayout.
 * serialNumberText splits a serial into whole days from an origin plus a fraction of a day, and
 * dateTimeText renders broken-down fields the same way. plainDecimalText rewrites a plain decimal
 * string with a given decimal mark when it fits in 15 significant digits.
 */
#include "intake/numberformat.h"

#include <QTime>

#include <cmath>
#include <vector>

namespace brovan::core {

NumberFormat builtinNumberFormat(int id)
{
    // Returning a bare NumberKind relies on NumberFormat being constructible from it; only id 46
    // also needs a layout string.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return NumberKind::Date;
    if (id == 46) {
        NumberFormat elapsed(NumberKind::Elapsed);
        elapsed.elapsed = QStringLiteral("[h]:mm:ss");
        return elapsed;
    }
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || id == 45 || id == 47)
        return NumberKind::Time;
    if (id == 22)
        return NumberKind::DateTime;
    // Any id not listed, including unknown or negative ones, reads as a plain number.
    return NumberKind::Plain;
}

NumberFormat numberFormatOfCode(const QString& code)
{
    bool date = false;
    bool time = false;
    bool elapsed = false;
    bool monthOrMinute = false;
    // Each character is classified by its lower-case form. Quoted text, escaped characters and
    // bracketed parts are stepped over whole, so their letters are never taken for date or time
    // codes.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const char16_t u = c.toLower().unicode();
        if (u == ';')
            break; // later sections are for negative numbers, zero and text
        if (u == '"') {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote ends the scan, as does an unclosed bracket below; whatever was
            // seen before it still counts.
            if (end < 0)
                break;
            i = end;
        } else if (u == '\\' || u == '_' || u == '*') {
            ++i; // the next character is a literal, a padding width or a fill
        } else if (u == '[') {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                break;
            // [h], [mm], [ss] are elapsed times; colours, conditions and locales say nothing.
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // Only a bracket holding one letter repeated, such as [h] or [mm], is elapsed. [Red]
            // starts with r and [h:mm] mixes characters, so neither counts.
            if (!inner.isEmpty() && (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m') ||
                                     inner.at(0) == QLatin1Char('s')) &&
                inner.count(inner.at(0)) == inner.size())
                elapsed = true;
            i = end;
        } else if (u == 'a' && (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ||
                                code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0)) {
            time = true;
            // AM/PM skips four more characters and A/P two, so the p and m in them are never read
            // as codes; either one marks a time.
            i += code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ? 4 : 2;
        } else if (u == 'y' || u == 'd') {
            date = true;
        } else if (u == 'h' || u == 's') {
            time = true;
        } else if (u == 'm') {
            monthOrMinute = true;
        } else if (u == 'g' && code.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            i += 6;
        } else if (u == 'e' && i + 1 < code.size() &&
                   (code.at(i + 1) == QLatin1Char('+') || code.at(i + 1) == QLatin1Char('-'))) {
            // After E+ or E- the sign is skipped, and the exponent's digits set no flag.
            ++i; // scientific notation
        }
    }
    // m is a minute next to hours or seconds, a month anywhere else.
    if (monthOrMinute && !time && !elapsed)
        date = true;
    // An elapsed part with no date letter gives the Elapsed kind, as in "[h]:mm". With a date, as
    // in "d [h]", the elapsed part only counts as time, which gives DateTime.
    if (elapsed && !date) {
        NumberFormat format(NumberKind::Elapsed);
        format.elapsed = code;
        return format;
    }
    time = time || elapsed;
    if (date && time)
        return NumberKind::DateTime;
    if (date)
        return NumberKind::Date;
    if (time)
        return NumberKind::Time;
    // Codes with no date or time letter outside quotes, such as "0.00" or "#,##0", stay Plain.
    return NumberKind::Plain;
}

namespace {

QTime timeOfFraction(double fraction)
{
    // Rounded to the second, as spreadsheets show times; 23:59:59.6 stays on its day.
    qint64 seconds = qint64(std::llround(fraction * 86400.0));
    // QTime::addSecs wraps 86400 round to 00:00, so the cap is what keeps a value that rounds up
    // on the same day.
    if (seconds >= 86400)
        seconds = 86399;
    return QTime(0, 0).addSecs(int(seconds));
}

// One piece of an elapsed time's layout: a unit (hours, minutes, seconds, or the fraction of a
// second) with its least number of digits, or text shown as it stands.
struct ElapsedPart {
    char unit = 0;      // 'h', 'm', 's', '0' for the fraction, 0 for text
    // Least digit count: shorter values are zero-padded to it, and longer ones are shown in full.
    int digits = 0;
    bool total = false; // the unit in brackets: counted in full, not modulo the next larger one
    QString text;
};

// Splits a code into parts in order, joining adjacent literal text into one text part. "[h]:mm:ss"
// gives total h with 1 digit, text ":", m with 2, text ":", s with 2.
std::vector<ElapsedPart> elapsedLayout(const QString& code)
{
    std::vector<ElapsedPart> parts;
    // Appends to the last part only when that part is text, so a unit between two literals starts
    // a new text part.
    auto literal = [&](QStringView text) {
        if (parts.empty() || parts.back().unit != 0)
            parts.push_back({});
        parts.back().text += text;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const char16_t u = c.toLower().unicode();
        if (u == ';')
            break;
        if (u == '"') {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote takes the rest of the code as text and ends the layout.
            literal(QStringView(code).mid(i + 1, (end < 0 ? code.size() : end) - i - 1));
            if (end < 0)
                break;
            i = end;
        } else if (u == '\\') {
            if (i + 1 < code.size())
                literal(QStringView(code).mid(++i, 1));
        } else if (u == '_') {
            ++i;
            // The character after _ is skipped, and one space is shown in its place.
            literal(u" "); // the room of the next character
        } else if (u == '*') {
            ++i; // a fill, which has no width of its own
        } else if (u == '[') {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // A bracketed unit keeps its width as digits, so [hh] shows 1 hour as 01. A bracket
            // like [h:mm] is dropped, like a colour.
            if (!inner.isEmpty() && QStringLiteral("hms").contains(inner.at(0)) &&
                inner.count(inner.at(0)) == inner.size())
                parts.push_back({char(inner.at(0).unicode()), int(inner.size()), true, {}});
            i = end; // colours, conditions and locales show nothing
        } else if (u == 'h' || u == 'm' || u == 's') {
            qsizetype run = 1;
            // A run of the same letter in either case forms one unit: "mm" is m with 2 digits, and
            // "Hh" is h with 2.
            while (i + run < code.size() && code.at(i + run).toLower() == c.toLower())
                ++run;
            parts.push_back({char(u), int(run), false, {}});
            i += run - 1;
        } else if (u == '.' && i + 1 < code.size() && code.at(i + 1) == QLatin1Char('0') && !parts.empty() &&
                   parts.back().unit == 's') {
            // A point followed by zeros right after seconds is the fraction of a second. At most
            // three digits count, though i still moves past every zero, so ".0000" shows
            // milliseconds.
            qsizetype run = 0;
            while (i + 1 + run < code.size() && code.at(i + 1 + run) == QLatin1Char('0'))
                ++run;
            literal(u".");
            parts.push_back({'0', int(std::min<qsizetype>(run, 3)), false, {}});
            i += run;
        } else if (u == 'a' && (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ||
                                code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0)) {
            // AM/PM and A/P are passed over and show nothing in an elapsed layout.
            i += code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ? 4 : 2;
        } else {
            // Any other character, such as a colon, is shown as it stands.
            literal(QStringView(code).mid(i, 1));
        }
    }
    return parts;
}

// Renders the serial's absolute number of days by the layout. The fraction part sets the tick
// scale, every unit is taken from the rounded tick count, and a minus sign leads when the serial
// is negative and does not round to zero.
QString elapsedText(double serial, const QString& code, const Locale& locale)
{
    const std::vector<ElapsedPart> parts = elapsedLayout(code);
    // With several fraction parts, the last one sets the scale.
    int fraction = 0;
    for (const ElapsedPart& p : parts)
        if (p.unit == '0')
            fraction = p.digits;
    qint64 scale = 1;
    for (int k = 0; k < fraction; ++k)
        scale *= 10;
    // Rounded to what the layout shows of a second, as spreadsheets round times; a count of
    // ticks too large for 64 bits is no time anybody wrote.
    const double ticks = std::fabs(serial) * 86400.0 * double(scale);
    // Below 9e15 a double still holds whole numbers exactly and llround stays within 64 bits;
    // beyond that, or for NaN and infinity, the plain number is shown.
    if (!std::isfinite(ticks) || ticks >= 9.0e15)
        return locale.formatNumber(serial);
    const qint64 all = std::llround(ticks);
    const qint64 seconds = all / scale;
    QString out;
    if (serial < 0 && all != 0)
        out += QLatin1Char('-');
    for (const ElapsedPart& p : parts) {
        qint64 value = 0;
        switch (p.unit) {
        case 0: out += p.text; continue;
        // For serial 1.5 with "[h]:mm", the ticks at scale 1 are 129600 seconds. Total h is 36,
        // and m is 129600 / 60 % 60 = 0, which gives "36:00".
        case 'h': value = p.total ? seconds / 3600 : seconds / 3600 % 24; break;
        case 'm': value = p.total ? seconds / 60 : seconds / 60 % 60; break;
        case 's': value = p.total ? seconds : seconds % 60; break;
        case '0': {
            // The first digits of the fraction: .5 of ".00" is 50.
            qint64 digits = all % scale;
            // A part with fewer digits than the scale drops the low digits: with scale 1000 and
            // 250 ticks left over, a one-digit part shows 2.
            for (int k = p.digits; k < fraction; ++k)
                digits /= 10;
            out += QString::number(digits).rightJustified(p.digits, QLatin1Char('0'));
            continue;
        }
        }
        out += QString::number(value).rightJustified(p.digits, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString serialNumberText(double serial, const NumberFormat& format, const Locale& locale, const QDate& origin)
{
    const NumberKind kind = format.kind;
    if (kind == NumberKind::Elapsed)
        return elapsedText(serial, format.elapsed, locale);
    // Beyond 9999-12-31 (or before the origin) a spreadsheet shows no date either.
    if (kind == NumberKind::Plain || !std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return locale.formatNumber(serial);
    // The whole days count from the origin, and the rest of the day becomes the time: 45000.25
    // gives day 45000 at 06:00.
    double days = std::floor(serial);
    const double fraction = serial - days;
    // The 1900 date system counts a 29 February 1900 that never was: serials before it are a day early.
    if (origin == QDate(1899, 12, 30) && days >= 1 && days < 61)
        days += 1;
    // With origin 1899-12-30, serial 1 becomes day 2, 1900-01-01, while serial 61 is not shifted
    // and gives 1900-03-01.
    const QDate date = origin.addDays(qint64(days));
    switch (kind) {
    case NumberKind::Date:
        return locale.formatDate(date);
    case NumberKind::Time:
        return locale.formatTime(timeOfFraction(fraction));
    case NumberKind::DateTime:
        return locale.formatDate(date) + QLatin1Char(' ') + locale.formatTime(timeOfFraction(fraction));
    case NumberKind::Plain:
    // Plain and Elapsed have already returned above; these cases only keep the switch complete.
    case NumberKind::Elapsed:
        break;
    }
    return locale.formatNumber(serial);
}

// A time on an invalid date, or on a day up to 1899-12-31, shows as the time alone. A midnight
// time shows as the date alone, even on such an early day, and an invalid date at midnight gives
// an empty string.
QString dateTimeText(int year, int month, int day, int hour, int minute, double second, const Locale& locale)
{
    const QDate date(year, month, day);
    // The seconds may carry a fraction, and rounding to the whole second goes through
    // timeOfFraction, so 23:59:59.7 stays 23:59:59 and 00:00:00.4 counts as midnight.
    const QTime time = timeOfFraction((hour * 3600.0 + minute * 60.0 + second) / 86400.0);
    const bool midnight = time == QTime(0, 0);
    const bool noDay = !date.isValid() || date <= QDate(1899, 12, 31);
    if (noDay && !midnight)
        return locale.formatTime(time);
    if (!date.isValid())
        return QString();
    if (midnight)
        return locale.formatDate(date);
    return locale.formatDate(date) + QLatin1Char(' ') + locale.formatTime(time);
}

// Accepts only an optional minus, digits, and at most one point, with digits on at least one side,
// as in "-12.50" or ".5". Exponents, plus signs and blanks return false and leave out untouched.
bool plainDecimalText(std::string_view v, char16_t decimal, std::u16string* out)
{
    size_t i = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative)
        ++i;
    const size_t intStart = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    size_t intEnd = i;
    size_t fracStart = i;
    size_t fracEnd = i;
    if (i < v.size() && v[i] == '.') {
        fracStart = ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        fracEnd = i;
    }
    if (i != v.size() || (intEnd == intStart && fracEnd == fracStart))
        return false;
    size_t intFirst = intStart;
    // Leading integer zeros and trailing fraction zeros are dropped before counting, so "007.500"
    // has two significant digits and becomes "7.5".
    while (intFirst < intEnd && v[intFirst] == '0')
        ++intFirst;
    while (fracEnd > fracStart && v[fracEnd - 1] == '0')
        --fracEnd;
    size_t significant;
    if (intFirst < intEnd) {
        significant = (intEnd - intFirst) + (fracEnd - fracStart);
    } else {
        // Below one, zeros right after the point are not significant: "0.00012" counts 2.
        size_t firstDigit = fracStart;
        while (firstDigit < fracEnd && v[firstDigit] == '0')
            ++firstDigit;
        significant = fracEnd - firstDigit;
    }
    // More than 15 significant digits is refused, 15 being what a double always holds exactly, so
    // "1234567890123456" returns false.
    if (significant > 15)
        return false;
    out->clear();
    // A value of only zeros, such as "-0.000", comes out as "0" with no sign.
    const bool zero = intFirst == intEnd && fracEnd == fracStart;
    if (negative && !zero)
        out->push_back(u'-');
    // A leading 0 is written when no integer digit remains: ".5" with decimal ',' gives "0,5".
    if (intFirst == intEnd)
        out->push_back(u'0');
    for (size_t k = intFirst; k < intEnd; ++k)
        out->push_back(char16_t(v[k]));
    if (fracEnd > fracStart) {
        out->push_back(decimal);
        for (size_t k = fracStart; k < fracEnd; ++k)
            out->push_back(char16_t(v[k]));
    }
    return true;
}


} // namespace brovan::core
