#include "common/locale.h"

#include "common/error.h"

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

} // namespace

Locale::Locale(const QLocale& locale) : mLocale(locale)
{
    mLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    mDecimal = mLocale.decimalPoint().isEmpty() ? QChar('.') : mLocale.decimalPoint().at(0);
    mShortDate = mLocale.dateFormat(QLocale::ShortFormat);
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
    const QString trimmed = text.trimmed();
    const QDate iso = QDate::fromString(trimmed, Qt::ISODate);
    return iso.isValid() ? iso : parseDate(trimmed);
}

QDate Locale::parseDate(const QString& text) const
{
    QDate date = mLocale.toDate(text.trimmed(), mShortDate);
    if (!date.isValid() && mShortDate.contains(QLatin1String("yy")) &&
        !mShortDate.contains(QLatin1String("yyyy"))) {
        // A two-digit-year format also takes four-digit years, as people type them.
        QString longFormat = mShortDate;
        longFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        date = mLocale.toDate(text.trimmed(), longFormat);
    } else if (date.isValid() && mShortDate.contains(QLatin1String("yy")) &&
               !mShortDate.contains(QLatin1String("yyyy")) && date.year() < 1950) {
        date = date.addYears(100);
    }
    return date;
}

} // namespace brovan::core
