/*
 * Turns cells, fields and discount expressions into amounts. readNumber is the single gate: a
 * result counts only when it is finite and within ±kLargestAmount, and shortestNumber and
 * applyDiscount both go through it.
 */
#include "common/amount.h"

#include "common/text.h"

#include <QStringList>

#include <cmath>

namespace brovan::core {

bool isAmount(double value) { return std::isfinite(value) && std::fabs(value) <= kLargestAmount; }

NumberRead readNumber(const Value& value, const Locale& locale, double* number)
{
    double read = 0;
    if (value.isFloat() || value.isInteger()) {
        read = value.toDouble();
    } else {
        const QString text = value.toText();
        if (isBlank(text))
            return NumberRead::Blank;
        if (!locale.parseNumber(text, &read))
            return NumberRead::NotANumber;
    }
    // Stored numbers are range-checked too, so a cell holding 1e16 is NotANumber just as typed
    // text would be. On any result but Number, *number stays untouched.
    if (!isAmount(read))
        return NumberRead::NotANumber;
    *number = read;
    return NumberRead::Number;
}

// For example 12.3456 becomes 1234.56, which rounds to 1235, giving 12.35.
double roundCents(double value) { return std::round(value * 100.0) / 100.0; }

std::optional<QString> shortestNumber(const QString& text, const Locale& locale)
{
    double number = 0;
    if (readNumber(Value(text), locale, &number) != NumberRead::Number)
        return std::nullopt;
    return locale.formatNumber(number);
}

bool applyDiscount(const QString& expression, const Locale& locale, double* amount)
{
    if (isBlank(expression))
        return true;
    double left = *amount;
    for (const QString& partText : expression.split(QLatin1Char('+'))) {
        QString part = partText.trimmed();
        const bool percent = part.endsWith(QLatin1Char('%'));
        if (percent)
            part.chop(1);
        double number = 0;
        if (readNumber(Value(part), locale, &number) != NumberRead::Number)
            return false;
        // Percentages apply to what is left, not to the original: 200 with "10%+5%" gives 200 − 20
        // = 180, then 180 − 9 = 171; with "10%+5" it gives 180 − 5 = 175. An empty part, as in
        // "10%+", is blank and fails, and the amount is left unchanged because it is only written
        // at the end.
        left -= percent ? left * number / 100.0 : number;
    }
    *amount = left;
    return true;
}

} // namespace brovan::core
