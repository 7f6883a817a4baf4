#pragma once

#include <QDateEdit>

class QCalendarWidget;

namespace brovan::ui {

// A dd/MM/yyyy date edit that may hold no date: it then shows nothing and date() is invalid.
// Its drop-down calendar offers Clear (no date) and Today.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // An invalid date when the edit shows none.
    QDate value() const;
    // An invalid date (or the first day it can hold) empties the edit.
    void setValue(const QDate& date);
    bool isEmpty() const { return !value().isValid(); }

    void clearDate();
    void setToday();

    static QDate nullDate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace brovan::ui
