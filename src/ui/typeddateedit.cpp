/*
 * Keeps a complete day/month/year entry that names no calendar day exactly as typed and reports it
 * as Intermediate, whatever the base validator would do with it.
 */
#include "typeddateedit.h"

#include <QRegularExpression>

namespace brovan::ui {

TypedDateEdit::TypedDateEdit(QWidget* parent) : DateEdit(parent) {}

QValidator::State TypedDateEdit::validate(QString& input, int& pos) const
{
    static const QRegularExpression complete(QStringLiteral(R"(^\s*\d{1,2}/\d{1,2}/\d{4}\s*$)"));
    // Copied first, because the base call may rewrite input.
    const QString typed = input;
    const QValidator::State state = DateEdit::validate(input, pos);
    if (complete.match(typed).hasMatch() && !QDate::fromString(typed.trimmed(), displayFormat()).isValid()) {
        input = typed;
        return QValidator::Intermediate;
    }
    return state;
}

} // namespace brovan::ui
