#include "common/locale.h"

#include "common/error.h"

#include <QRegularExpression>

#include <cmath>

namespace brovan::core {

namespace {

QChar firstSeparator(const QString& format, const QString& fieldLetters)
{
    for (QChar c : format)
        if (!fieldLetters.contains(c) && !c.isSpace())
            return c;
    return QChar();
}

// "yy" becomes "yyyy"; a format with a four-digit year stays as it is.
QString widenedYear(const QString& format)
{
    if (format.contains(QLatin1String("yyyy")) || !format.contains(QLatin1String("yy")))
        return format;
    QString wide = format;
    return wide.replace(QLatin1String("yy"), QLatin1String("yyyy"));
}

QString narrowedYear(const QString& format)
{
    QString narrow = format;
    return narrow.replace(QLatin1String("yyyy"), QLatin1String("yy"));
}

// "dd" and "MM" become "d" and "M", which read one digit or two; month names stay.
QString looseDayAndMonth(const QString& format)
{
    static const QRegularExpression kTwoDigitDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression kTwoDigitMonth(QStringLiteral("(?<!M)MM(?!M)"));
    QString loose = format;
    loose.replace(kTwoDigitDay, QStringLiteral("d"));
    loose.replace(kTwoDigitMonth, QStringLiteral("M"));
    return loose;
}

// Calls `field` for each run of one format letter (d, M, y, ...) and `literal` for the text between,
// quoted text included without its quotes.
template <typename Field, typename Literal>
void walkDateFormat(const QString& format, Field field, Literal literal)
{
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            // Two quotes in a row stand for one.
            literal(stop == i + 1 ? QStringLiteral("'") : format.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c.isLetter())
            field(c, int(run));
        else
            literal(QString(run, c));
        i += run;
    }
}

QString writeDate(const QString& format, int day, int month, int year)
{
    QString out;
    walkDateFormat(
        format,
        [&](QChar letter, int run) {
            auto number = [&](int value, int width) { out += QString::number(value).rightJustified(width, u'0'); };
            if (letter == u'd' && run <= 2)
                number(day, run);
            else if (letter == u'M' && run <= 2)
                number(month, run);
            else if (letter == u'y')
                run >= 3 ? number(year, 4) : number(year % 100, 2);
            else
                out += QString(run, letter);
        },
        [&](const QString& text) { out += text; });
    return out;
}

} // namespace

Locale::Locale(const QLocale& locale) : mLocale(locale)
{
    mLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    mDecimal = mLocale.decimalPoint().isEmpty() ? QChar('.') : mLocale.decimalPoint().at(0);
    const QString systemFormat = mLocale.dateFormat(QLocale::ShortFormat);
    mShortDate = widenedYear(systemFormat);
    // A typed or written date may give the year in two digits or in four, and the day and month
    // in one digit or two, whatever the format shows.
    for (const QString& year : {mShortDate, narrowedYear(mShortDate)}) {
        mDateReadings << year;
        const QString loose = looseDayAndMonth(year);
        if (loose != year)
            mDateReadings << loose;
    }
    mShortTime = mLocale.timeFormat(QLocale::ShortFormat);
    mDateSep = firstSeparator(mShortDate, QStringLiteral("dMyg'"));
    mTimeSep = firstSeparator(mShortTime, QStringLiteral("hHmszaApt'"));
    if (mDateSep.isNull())
        mDateSep = QChar('/');
    if (mTimeSep.isNull())
        mTimeSep = QChar(':');
}

Locale Locale::fromName(const QString& name)
{
    QLocale locale(name);
    // QLocale falls back to "C" for names it does not know.
    if (locale.name() == QLatin1String("C") && name != QLatin1String("C"))
        throw Error(QStringLiteral("Unknown locale '%1'").arg(name));
    return Locale(locale);
}

QString Locale::shortMonthName(int month) const
{
    return mLocale.monthName(month, QLocale::ShortFormat);
}

QString Locale::formatNumber(double value) const
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Plain decimal form, never an exponent: spreadsheets show such numbers in full.
        const int exponent = text.mid(e + 1).toInt();
        QString mantissa = text.left(e);
        const bool negative = mantissa.startsWith(QLatin1Char('-'));
        if (negative)
            mantissa.remove(0, 1);
        mantissa.remove(QLatin1Char('.'));
        const int point = 1 + exponent;   // digits before the decimal point
        if (point <= 0)
            text = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + mantissa;
        else if (point >= mantissa.size())
            text = mantissa + QString(point - mantissa.size(), QLatin1Char('0'));
        else
            text = mantissa.left(point) + QLatin1Char('.') + mantissa.mid(point);
        if (negative)
            text.prepend(QLatin1Char('-'));
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (mDecimal != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), mDecimal);
    return text;
}

QString Locale::formatGrouped(qint64 value) const
{
    // mLocale leaves the separators out, as every other number this program writes must.
    QLocale grouped = mLocale;
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    return grouped.toString(value);
}

bool Locale::parseNumber(const QString& text, double* value) const
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (mDecimal != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(mDecimal, QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

QString Locale::formatDate(const QDate& date) const { return mLocale.toString(date, mShortDate); }

QString Locale::formatTime(const QTime& time) const { return mLocale.toString(time, mShortTime); }

QDate Locale::parseIsoOrShortDate(const QString& text) const
{
    // A time of day after the date: "2026-11-18T09:15:00", "18/11/2026 9:15", "11/18/2026 9:15 PM".
    static const QRegularExpression kTrailingTime(QStringLiteral(
        R"((?:T|\s+)\d{1,2}[:.]\d{2}(?:[:.]\d{2}(?:[.,]\d+)?)?(?:\s*[AaPp]\.?[Mm]\.?|Z|[+-]\d{2}:?\d{2})?$)"));
    static const QRegularExpression kIsoDate(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    QString date = text.trimmed();
    date.remove(kTrailingTime);
    if (kIsoDate.match(date).hasMatch())
        return QDate::fromString(date, Qt::ISODate);
    return parseDate(date);
}

QString Locale::dateEditFormat() const
{
    QString format;
    bool numeric = true;
    walkDateFormat(
        mShortDate,
        [&](QChar letter, int run) {
            // Only day, month and year in digits can be typed as digits.
            if ((letter != u'd' && letter != u'M' && letter != u'y') || (letter != u'y' && run > 2))
                numeric = false;
            format += letter == u'y' ? QStringLiteral("yyyy") : QString(run, letter);
        },
        [&](const QString& text) {
            // Back into the format's own quoting, so that letters stay literal.
            format += text.contains(QRegularExpression(QStringLiteral("[A-Za-z']")))
                          ? QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                QLatin1Char('\'')
                          : text;
        });
    // A format that names the month or the day (the C locale's "d MMM yyyy") has no digits to type
    // for it: such a user types the year, month and day in digits, in this order.
    return numeric ? format : QStringLiteral("yyyy-MM-dd");
}

TypedDate readTypedDate(const QString& text, const QString& format)
{
    TypedDate typed;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return typed;
    typed.state = TypedDate::State::Incomplete;

    // The order of day, month and year in the format; dMy when it names fewer.
    QString order;
    walkDateFormat(
        format,
        [&](QChar letter, int) {
            if ((letter == u'd' || letter == u'M' || letter == u'y') && !order.contains(letter))
                order += letter;
        },
        [](const QString&) {});
    if (order.size() != 3)
        order = QStringLiteral("dMy");

    QStringList groups;
    QString digits;
    for (QChar c : trimmed) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (!digits.isEmpty()) {
            groups << digits;
            digits.clear();
        }
    }
    if (!digits.isEmpty())
        groups << digits;
    if (groups.size() == 1) {
        // No separators: two digits each for day and month, the rest for the year.
        const QString all = groups.first();
        if (all.size() != 6 && all.size() != 8)
            return typed;
        groups.clear();
        qsizetype at = 0;
        for (QChar field : order) {
            const qsizetype width = field == u'y' ? all.size() - 4 : 2;
            groups << all.mid(at, width);
            at += width;
        }
    }
    if (groups.size() != 3)
        return typed;

    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& group = groups[i];
        const int value = group.toInt();
        if (order[i] == u'y') {
            if (group.size() != 2 && group.size() != 4)
                return typed;
            year = group.size() == 2 ? (value < 50 ? 2000 + value : 1900 + value) : value;
        } else {
            if (group.size() > 2)
                return typed;
            (order[i] == u'd' ? day : month) = value;
        }
    }
    typed.written = writeDate(format, day, month, year);
    if (!QDate::isValid(year, month, day)) {
        typed.state = TypedDate::State::NotInCalendar;
        return typed;
    }
    typed.state = TypedDate::State::Valid;
    typed.date = QDate(year, month, day);
    return typed;
}

QDate Locale::parseDate(const QString& text) const
{
    const QString trimmed = text.trimmed();
    for (const QString& format : mDateReadings) {
        QDate date = mLocale.toDate(trimmed, format);
        if (!date.isValid())
            continue;
        if (!format.contains(QLatin1String("yyyy")) && date.year() < 1950)
            date = date.addYears(100);
        return date;
    }
    return {};
}

} // namespace brovan::core
