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
    static const QRegularExpression day(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression month(QStringLiteral("(?<!M)MM(?!M)"));
    QString loose = format;
    loose.replace(day, QStringLiteral("d"));
    loose.replace(month, QStringLiteral("M"));
    return loose;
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
    static const QRegularExpression trailingTime(QStringLiteral(
        R"((?:T|\s+)\d{1,2}[:.]\d{2}(?:[:.]\d{2}(?:[.,]\d+)?)?(?:\s*[AaPp]\.?[Mm]\.?|Z|[+-]\d{2}:?\d{2})?$)"));
    static const QRegularExpression isoDate(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    QString date = text.trimmed();
    date.remove(trailingTime);
    if (isoDate.match(date).hasMatch())
        return QDate::fromString(date, Qt::ISODate);
    return parseDate(date);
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
