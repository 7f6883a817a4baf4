#pragma once

#include "common/locale.h"
#include "table/value.h"

#include <QString>

#include <optional>

namespace brovan::core {

// The largest amount, either side of 0, that the program sends or an accounting system is asked
// to hold. Beyond it doubles lose the cents, and NaN or infinity is no amount at all.
inline constexpr double kLargestAmount = 1e15;
// True for a finite number within ±kLargestAmount.
bool isAmount(double value);

enum class NumberRead { Number, Blank, NotANumber };
// A number from a cell or a field: a number as it is, text read with the user's decimal separator.
// Blank text (null included) is told apart from text that is not a number; a NaN, an infinity or
// a number beyond ±kLargestAmount, written or stored, is not a number.
NumberRead readNumber(const Value& value, const Locale& locale, double* number);

// Amounts to the cent, rounded half away from zero.
double roundCents(double value);

// A number read with the user's decimal separator and written back in shortest form, up to 15
// significant digits: "10.00" gives "10", "2.50" gives "2.5". None when the text is not a number
// as readNumber reads it.
std::optional<QString> shortestNumber(const QString& text, const Locale& locale);

// Takes a discount expression off an amount: parts joined by "+", each a percentage ("10%") taken
// off what is left, or a plain number taken off as an amount ("10%+5%" is 10 % and then 5 % of
// the rest). An empty expression leaves the amount as it is. False when a part is not a number.
bool applyDiscount(const QString& expression, const Locale& locale, double* amount);

} // namespace brovan::core
