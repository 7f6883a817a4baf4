#pragma once

#include "dateedit.h"

namespace brovan::ui {

// A date edit that keeps a typed date the calendar does not have (31/02/2024) as it was typed.
// A plain date edit quietly turns it into the month's last day, which is a date the user never
// meant; kept as typed, the owner can refuse it and say why.
class TypedDateEdit : public DateEdit {
    Q_OBJECT
public:
    explicit TypedDateEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
};

} // namespace brovan::ui
