/*
 * A line edit that holds a date in mValue and shows it as text in a numeric display format, with a
 * calendar pop-up opened by a trailing arrow, F4 or Alt with Up or Down. Typing is free apart from
 * letters, and digits overwrite in place while the text reads as a whole date. The text is read
 * only by commit(), which runs when the focus leaves for somewhere other than the pop-up or
 * another window. commit() accepts an empty or whole date through setValue; otherwise it restores
 * the shown value and reports the refusal after the focus has settled. Only setValue changes the
 * value and emits valueChanged, and calendar choices also go through it.
 */
#include "dateedit.h"

#include "messages.h"

#include "common/text.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace brovan::ui {

// setValue stores any date at or before this one as no date.
QDate DateEdit::nullDate() { return QDate(1899, 12, 30); }

QIcon DateEdit::dropDownArrow() const
{
    // The arrow a drop-down list shows in this style, not a theme's "go down" picture.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(this);
    option.rect = pixmap.rect();
    option.state |= QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    painter.end();
    return QIcon(pixmap);
}

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent), mFormat(QStringLiteral("dd/MM/yyyy"))
{
    // Letters never belong in a date; digits, separators and blanks may come in any mix.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\p{L}]*")), this));
    // The action sits inside the edit at its trailing end and opens the same pop-up as F4.
    QAction* drop = addAction(dropDownArrow(), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("calendarButton"));
    drop->setToolTip(QStringLiteral("Calendar (F4)"));
    connect(drop, &QAction::triggered, this, &DateEdit::showCalendar);
}

void DateEdit::setDisplayFormat(const QString& format)
{
    mFormat = format;
    // The held value is redrawn in the new format; any typed text not yet committed is replaced.
    setText(shown(mValue));
}

QString DateEdit::shown(const QDate& date) const
{
    // The formats are numeric, so the C locale writes them as any other would.
    return date.isValid() ? QLocale::c().toString(date, mFormat) : QString();
}

void DateEdit::setValue(const QDate& date)
{
    // Invalid dates and those not after nullDate() become the empty QDate, so an edit given
    // nullDate() shows nothing.
    const QDate held = date.isValid() && date > nullDate() ? date : QDate();
    const bool changed = held != mValue;
    mValue = held;
    setText(shown(mValue));
    // The text is rewritten even when the value is unchanged, but the signal fires only on a real
    // change.
    if (changed)
        emit valueChanged(mValue);
}

core::TypedDate DateEdit::typed() const { return core::readTypedDate(text(), mFormat); }

QString DateEdit::refusal(const core::TypedDate& typed) const
{
    const QString held = mValue.isValid() ? QStringLiteral("stays %1").arg(shown(mValue)) : QStringLiteral("stays empty");
    const QString what = core::messageExcerpt(text().trimmed());
    // commit() never passes Empty or Valid here; they give an empty text.
    switch (typed.state) {
    case core::TypedDate::State::Empty:
    case core::TypedDate::State::Valid: return {};
    case core::TypedDate::State::NotInCalendar:
        return QStringLiteral("'%1' is not a date of the calendar; the date %2").arg(typed.written, held);
    case core::TypedDate::State::Incomplete: break;
    }
    // The hint quotes today's date in the edit's own format, so it shows the order of day, month
    // and year expected.
    return QStringLiteral("'%1' is not a whole date: type the day, the month and the year, as in %2; the date %3")
        .arg(what, shown(QDate::currentDate()), held);
}

bool DateEdit::commit()
{
    const core::TypedDate now = typed();
    switch (now.state) {
    case core::TypedDate::State::Empty: setValue(QDate()); return true;
    case core::TypedDate::State::Valid: setValue(now.date); return true;
    case core::TypedDate::State::Incomplete:
    case core::TypedDate::State::NotInCalendar: break;
    }
    // Text that still equals the shown value passes as it stands, so leaving an untouched edit
    // never raises a box.
    if (text() == shown(mValue))
        return true;
    const QString message = refusal(now);
    // Reverted before the box is queued, so the edit already shows the kept value when the message
    // appears.
    revert();
    // Shown once the focus has settled: a box opened while the focus moves would take the click
    // that moved it.
    QPointer<DateEdit> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (self)
            showError(self->window(), message);
    });
    return false;
}

void DateEdit::revert() { setText(shown(mValue)); }

void DateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        // The click places the cursor after this; select once it has.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the focus may have moved on before the timer fires.
            if (hasFocus())
                selectAll();
        });
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: break;   // back from elsewhere: as it was left
    default: selectAll();
    }
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Away to the calendar or to another window the typing is not finished.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 ||
        ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    // With Ctrl or Alt held, keys keep the line edit's own handling, such as copy and paste.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && overwrite(event->text()))
        return;
    QLineEdit::keyPressEvent(event);
}

bool DateEdit::overwrite(const QString& typedText)
{
    // Overwriting applies only to one printable character with nothing selected, at a place inside
    // the text, while the text reads as a whole date that is valid or not in the calendar;
    // anything else is inserted normally.
    if (typedText.size() != 1 || !typedText.front().isPrint() || hasSelectedText())
        return false;
    const QString now = text();
    qsizetype at = cursorPosition();
    const core::TypedDate::State state = typed().state;
    if (at >= now.size() ||
        (state != core::TypedDate::State::Valid && state != core::TypedDate::State::NotInCalendar))
        return false;
    const QChar c = typedText.front();
    auto isDigit = [](QChar ch) { return ch >= u'0' && ch <= u'9'; };
    if (!isDigit(c)) {
        // A separator typed over a separator steps over it; elsewhere it has no place.
        if (!isDigit(now[at]))
            setCursorPosition(int(at + 1));
        // Returning true swallows the character, so a separator never adds a second one and never
        // lands among digits.
        return true;
    }
    // A digit typed just before a separator replaces the digit after it. Example: with the cursor
    // at 2, in front of the first '/', the character at 3 is replaced.
    if (!isDigit(now[at]))
        ++at;
    // A separator at the very end leaves nothing to overwrite, and the digit is swallowed.
    if (at >= now.size())
        return true;
    setSelection(int(at), 1);
    // Inserting over the one-character selection replaces it and moves the cursor past it, so
    // digits typed in a row fill the date from left to right.
    insert(QString(c));
    return true;
}

QFrame* DateEdit::calendarPopup()
{
    // Called for its side effect: the pop-up is built on first use, so mPopup is set when
    // returned.
    calendarWidget();
    return mPopup;
}

QCalendarWidget* DateEdit::calendarWidget()
{
    // Built once and reused; the pop-up is a child of the edit and is deleted with it.
    if (mCalendar)
        return mCalendar;
    mPopup = new QFrame(this, Qt::Popup);
    mPopup->setObjectName(QStringLiteral("calendarPopup"));
    mPopup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(mPopup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    mCalendar = new QCalendarWidget(mPopup);
    mCalendar->setObjectName(QStringLiteral("calendar"));
    mCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(mCalendar);
    // Below the calendar, never over it: its last week stays in view.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 2);
    auto* clear = new QPushButton(QStringLiteral("Clear"), mPopup);
    clear->setObjectName(QStringLiteral("clearButton"));
    auto* today = new QPushButton(QStringLiteral("Today"), mPopup);
    today->setObjectName(QStringLiteral("todayButton"));
    for (QPushButton* b : {clear, today})
        b->setAutoDefault(false);
    row->addWidget(clear);
    row->addStretch();
    row->addWidget(today);
    layout->addLayout(row);
    // A click or an activation (Enter or double click) in the calendar both choose a date; Clear
    // chooses no date, which setValue stores as empty.
    connect(mCalendar, &QCalendarWidget::clicked, this, &DateEdit::chooseFromCalendar);
    connect(mCalendar, &QCalendarWidget::activated, this, &DateEdit::chooseFromCalendar);
    connect(clear, &QPushButton::clicked, this, [this] { chooseFromCalendar(QDate()); });
    connect(today, &QPushButton::clicked, this, [this] { chooseFromCalendar(QDate::currentDate()); });
    return mCalendar;
}

void DateEdit::showCalendar()
{
    if (!isEnabled() || isReadOnly())
        return;
    QCalendarWidget* calendar = calendarWidget();
    // A whole date typed is what the calendar starts from; anything else waits for the edit's end.
    if (typed().state == core::TypedDate::State::Valid)
        commit();
    const QDate start = mValue.isValid() ? mValue : QDate::currentDate();
    calendar->setSelectedDate(start);
    calendar->setCurrentPage(start.year(), start.month());
    mPopup->adjustSize();
    // Placed just below the edit. If that overruns the screen's usable bottom, it is moved so that
    // it ends one pixel above the edit's top, and it is shifted sideways to stay within the
    // screen.
    QRect place(mapToGlobal(QPoint(0, height())), mPopup->sizeHint());
    if (const QScreen* where = screen()) {
        const QRect room = where->availableGeometry();
        if (place.bottom() > room.bottom())
            place.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
        place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width())));
    }
    mPopup->setGeometry(place);
    mPopup->show();
    // With PopupFocusReason, the edit's focusOutEvent skips commit.
    calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::chooseFromCalendar(const QDate& date)
{
    if (mPopup)
        mPopup->hide();
    setValue(date);
    // Focus comes back with PopupFocusReason, which focusInEvent leaves alone, so no text is
    // selected on return.
    setFocus(Qt::PopupFocusReason);
}

} // namespace brovan::ui
