#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace brovan::core {

// The user's number and date conventions. The core never asks the system for them: the program
// passes the system's QLocale, a test pins a named one.
class Locale {
public:
    explicit Locale(const QLocale& locale);
    // Throws Error when the name is not a locale that Qt knows.
    static Locale fromName(const QString& name);

    QChar decimalSeparator() const { return mDecimal; }
    // The short date format with its year always in four digits: "M/d/yyyy" for the system's
    // "M/d/yy". A two-digit year cannot tell 1940 from 2040, so the program neither shows nor
    // sends one.
    QString shortDateFormat() const { return mShortDate; }
    // The short date format with the year in four digits: what a date edit shows, so that a date
    // typed or read back never loses its century. A short format that names the month or the day
    // gives yyyy-MM-dd, all digits.
    QString dateEditFormat() const;
    QChar dateSeparator() const { return mDateSep; }
    QChar timeSeparator() const { return mTimeSep; }
    QString shortMonthName(int month) const;
    QString name() const { return mLocale.name(); }

    // Plain decimal text with up to 15 significant digits and this locale's decimal separator:
    // 10.0 gives "10", 2.5 gives "2.5" (or "2,5").
    QString formatNumber(double value) const;
    // A whole number with this locale's thousands separators: 16777216 gives "16,777,216" (or
    // "16.777.216").
    QString formatGrouped(qint64 value) const;
    // Reads a number written with this locale's decimal separator; false when it is not one.
    bool parseNumber(const QString& text, double* value) const;

    // In shortDateFormat(), four-digit year.
    QString formatDate(const QDate& date) const;
    QString formatTime(const QTime& time) const;
    // Reads a date in the short date format as people type it: a two- or four-digit year (two
    // digits mean 1950 to 2049), a day and month of one or two digits. An invalid QDate when the
    // text is not one.
    QDate parseDate(const QString& text) const;
    // A date as yyyy-mm-dd or, failing that, in the short date format as parseDate reads it,
    // either one followed by a time of day or not, blanks around it ignored: what the program
    // stores, what a user types and what a sheet's date column holds all read. An invalid QDate
    // when the text is none of these.
    QDate parseIsoOrShortDate(const QString& text) const;

private:
    QLocale mLocale;
    QChar mDecimal;
    QString mShortDate;
    QStringList mDateReadings;   // the formats parseDate tries, in order
    QString mShortTime;
    QChar mDateSep;
    QChar mTimeSep;
};

// A date as it is typed into a date edit that shows `format`: day, month and year in the format's
// order, between any characters that are not digits ("1.10.2026" in a dd/MM/yyyy edit) or with
// none at all ("01102026", "011026"). A two-digit year is 2000 to 2049 for 00 to 49, else 19xx.
struct TypedDate {
    enum class State {
        Empty,          // nothing but blanks
        Incomplete,     // not yet a day, a month and a year
        NotInCalendar,  // all three there, but no such day (31/02/2026)
        Valid
    };
    State state = State::Empty;
    QDate date;       // when Valid
    QString written;  // the day, month and year as `format` writes them, when NotInCalendar or Valid
};
TypedDate readTypedDate(const QString& text, const QString& format);

} // namespace brovan::core
