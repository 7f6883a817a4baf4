/*
 * Gives a spin box the whole int range and turns every Invalid verdict into Intermediate, so typed
 * text of any kind stays in the box for the caller to judge.
 */
#include "integeredit.h"

#include <limits>

namespace brovan::ui {

IntegerEdit::IntegerEdit(QWidget* parent) : QSpinBox(parent)
{
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

QValidator::State IntegerEdit::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

} // namespace brovan::ui
