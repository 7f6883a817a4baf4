#pragma once

#include <QSpinBox>

namespace brovan::ui {

// A spin box for whole numbers that keeps whatever was typed, letters included, instead of
// swallowing the keys: the text reaches the caller's check, which can then say what is wrong
// with it, rather than the box silently going back to its last number.
class IntegerEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit IntegerEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
};

} // namespace brovan::ui
