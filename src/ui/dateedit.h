#pragma once

#include "common/locale.h"

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QFrame;

namespace brovan::ui {

// The program's one date edit. It shows its date in one format (the user's short date format
// with a four-digit year, or the format given) and may hold no date, which it shows as nothing.
// Text is typed freely: a whole date, with the format's separators, other ones or none, becomes
// the date when the edit is left; an empty text leaves no date; anything else is refused with a
// message and the edit goes back to its last good date. Focus selects the whole text, so typing
// replaces it; typing over a whole date overwrites it digit by digit. The drop-down calendar opens
// at the date held, or today, with Clear and Today below it.
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    void setDisplayFormat(const QString& format);
    const QString& displayFormat() const { return mFormat; }

    // The date held: the last one set or typed whole; invalid when the edit holds none. What is
    // being typed counts only once it is committed.
    QDate value() const { return mValue; }
    // An invalid date (or day 0, 30/12/1899, and anything before it) empties the edit.
    void setValue(const QDate& date);
    bool isEmpty() const { return !mValue.isValid(); }
    void clearDate() { setValue(QDate()); }
    void setToday() { setValue(QDate::currentDate()); }

    // What the text reads as now, in the display format.
    core::TypedDate typed() const;
    // Takes what was typed: a whole date becomes the date, an empty text no date. Anything else is
    // refused: the text goes back to the date held and a message says why. False when refused.
    bool commit();
    // The text back to the date held, dropping what was typed.
    void revert();
    // Why a typed text is refused; empty when it is not.
    QString refusal(const core::TypedDate& typed) const;

    // The calendar of the drop-down, made on first use.
    QCalendarWidget* calendarWidget();
    // The drop-down itself: the calendar with Clear and Today below it.
    QFrame* calendarPopup();
    void showCalendar();

    // Day 0 of the day count the accounting system keeps dates in: it stands for "no date".
    static QDate nullDate();

signals:
    // After the date held changed; invalid for no date.
    void valueChanged(const QDate& date);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Typing over a whole date replaces the digit under the cursor and steps over separators.
    bool overwrite(const QString& typedText);
    void chooseFromCalendar(const QDate& date);
    QString shown(const QDate& date) const;
    QIcon dropDownArrow() const;

    QString mFormat;
    QDate mValue;
    QFrame* mPopup = nullptr;
    QCalendarWidget* mCalendar = nullptr;
};

} // namespace brovan::ui
