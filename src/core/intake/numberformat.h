#pragma once

#include "common/locale.h"

#include <QDate>
#include <QString>

#include <string>
#include <string_view>

namespace brovan::core {

// What a cell's number format makes of a number: the reader shows dates and times as the locale's
// short date and time, elapsed times (hours, minutes or seconds in brackets) as their format lays
// them out, every other number in plain decimal form.
enum class NumberKind { Plain, Date, Time, DateTime, Elapsed };

struct NumberFormat {
    NumberFormat(NumberKind k = NumberKind::Plain) : kind(k) {}
    NumberKind kind;
    // For an elapsed time, the format code whose first section lays it out ("[h]:mm:ss").
    QString elapsed;
};

// The built-in number formats of the xlsx and xls formats, by identifier.
NumberFormat builtinNumberFormat(int id);
// A format code such as "dd/mm/yyyy", "[h]:mm" or "#,##0.00"; only its first section counts.
NumberFormat numberFormatOfCode(const QString& code);

// A serial date number (days since origin, fraction = time of day) as text of the given format.
// A number that is no valid date for a date kind comes back in plain decimal form; an elapsed
// time counts its largest unit in full: 1.05 days as "[h]:mm" is "25:12", not "01:12".
QString serialNumberText(double serial, const NumberFormat& format, const Locale& locale,
                         const QDate& origin = QDate(1899, 12, 30));

// A cell that the file itself types as a date and time: the date alone when the time is midnight,
// the time alone when the date is the origin's day, else both.
QString dateTimeText(int year, int month, int day, int hour, int minute, double second,
                     const Locale& locale);

// The plain decimal form of a number written as plain digits ("-12.50"), exactly as
// Locale::formatNumber shows its value (up to 15 significant digits, no trailing zeros, no
// exponent), made straight from the digits: most cells of a workbook hold such numbers, and parsing
// and printing each costs more than reading the rest of the cell. False when the text is no such
// number or has more significant digits; the value must then take the full way.
bool plainDecimalText(std::string_view digits, char16_t decimal, std::u16string* out);

} // namespace brovan::core
