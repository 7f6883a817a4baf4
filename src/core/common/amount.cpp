#include "common/amount.h"

#include "common/text.h"

#include <QStringList>

#include <cmath>

namespace brovan::core {

NumberRead readNumber(const Value& value, const Locale& locale, double* number)
{
    if (value.isFloat() || value.isInteger()) {
        *number = value.toDouble();
        return NumberRead::Number;
    }
    const QString text = value.toText();
    if (isBlank(text))
        return NumberRead::Blank;
    return locale.parseNumber(text, number) ? NumberRead::Number : NumberRead::NotANumber;
}

double roundCents(double value) { return std::round(value * 100.0) / 100.0; }

std::optional<QString> shortestNumber(const QString& text, const Locale& locale)
{
    double number = 0;
    if (!locale.parseNumber(text, &number))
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
        if (!locale.parseNumber(part, &number))
            return false;
        left -= percent ? left * number / 100.0 : number;
    }
    *amount = left;
    return true;
}

} // namespace brovan::core
