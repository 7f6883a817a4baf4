#include "dateedit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace brovan::ui {

// Day 0 of the day count the accounting system keeps dates in: it stands for "no date", so it
// is the edit's lowest date and shows as nothing.
QDate DateEdit::nullDate() { return QDate(1899, 12, 30); }

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumDate(nullDate());
    // The special text must not be empty, or the spin box would not use it at all.
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setDate(nullDate());

    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("calendar"));
    setCalendarWidget(calendar);
    auto* buttons = new QWidget(calendar);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(4, 2, 4, 2);
    auto* clear = new QPushButton(QStringLiteral("Clear"), buttons);
    clear->setObjectName(QStringLiteral("clearButton"));
    auto* today = new QPushButton(QStringLiteral("Today"), buttons);
    today->setObjectName(QStringLiteral("todayButton"));
    row->addWidget(clear);
    row->addStretch();
    row->addWidget(today);
    if (calendar->layout())
        calendar->layout()->addWidget(buttons);
    auto closePopup = [calendar] {
        if (QWidget* popup = calendar->window(); popup != calendar && popup->windowFlags() & Qt::Popup)
            popup->hide();
    };
    connect(clear, &QPushButton::clicked, this, [this, closePopup] {
        clearDate();
        closePopup();
    });
    connect(today, &QPushButton::clicked, this, [this, closePopup] {
        setToday();
        closePopup();
    });
}

QDate DateEdit::value() const
{
    const QDate d = date();
    return d <= nullDate() ? QDate() : d;
}

void DateEdit::setValue(const QDate& date) { setDate(date.isValid() ? std::max(date, nullDate()) : nullDate()); }

void DateEdit::clearDate() { setDate(nullDate()); }

void DateEdit::setToday() { setDate(QDate::currentDate()); }

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    // Deleting the whole text leaves no date, as Clear does; the spin box would otherwise bring
    // the old date back when the edit is left.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        clearDate();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace brovan::ui
