/*
 * Builds the From/To range widget with fixed child positions and keeps the check box, both date
 * edits and the "to" label in step. setSelectDate is the single place that ticks the box, enables
 * the edits and reapplies hiding. setDateFrom and setDateTo go through it, so setting either date
 * switches the range on. An event filter on the three children stops user changes to a read-only
 * box, commits From when focus really leaves it, and fills an empty To from From.
 */
#include "dateselectorframe.h"

#include "dateedit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>

namespace brovan::ui {

DateSelectorFrame::DateSelectorFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrDateSelector"));
    resize(340, 25);
    mCheck = new QCheckBox(QStringLiteral("Date"), this);
    mCheck->setObjectName(QStringLiteral("edSelectDate"));
    // Right-to-left direction puts the caption before the box.
    mCheck->setLayoutDirection(Qt::RightToLeft);
    mCheck->move(3, 1);
    mCheck->resize(mCheck->sizeHint().width(), 21);
    mFrom = new DateEdit(this);
    mFrom->setObjectName(QStringLiteral("edDateFrom"));
    mFrom->setGeometry(63, 1, 120, 21);
    mFrom->setEnabled(false);
    mToLabel = new QLabel(QStringLiteral("to"), this);
    mToLabel->setObjectName(QStringLiteral("LblTo"));
    mToLabel->move(189, 4);
    mToLabel->adjustSize();
    mTo = new DateEdit(this);
    mTo->setObjectName(QStringLiteral("edDateTo"));
    mTo->setGeometry(208, 2, 120, 21);
    mTo->setEnabled(false);
    setTabOrder(mCheck, mFrom);
    setTabOrder(mFrom, mTo);

    // A user click reaches setSelectDate here; the box is already in its new state, so the
    // setChecked inside is a no-op.
    connect(mCheck, &QCheckBox::toggled, this, [this](bool on) { setSelectDate(on); });
    mCheck->installEventFilter(this);
    mFrom->installEventFilter(this);
    mTo->installEventFilter(this);
}

bool DateSelectorFrame::selectDate() const { return mCheck->isChecked(); }

void DateSelectorFrame::setSelectDate(bool on)
{
    {
        // Without the blocker, a programmatic setChecked would emit toggled and re-enter this
        // method through the connection above.
        const QSignalBlocker block(mCheck);
        mCheck->setChecked(on);
    }
    mFrom->setEnabled(on);
    mTo->setEnabled(on);
    applyHiding();
}

QDate DateSelectorFrame::dateFrom() const { return selectDate() ? mFrom->value() : QDate(); }

QDate DateSelectorFrame::dateTo() const { return selectDate() ? mTo->value() : QDate(); }

void DateSelectorFrame::setDateFrom(const QDate& date)
{
    setSelectDate(true);
    mFrom->setValue(date);
}

void DateSelectorFrame::setDateTo(const QDate& date)
{
    setSelectDate(true);
    mTo->setValue(date);
}

void DateSelectorFrame::setDisplayFormat(const QString& format)
{
    mFrom->setDisplayFormat(format);
    mTo->setDisplayFormat(format);
}

void DateSelectorFrame::setAutoHide(bool on)
{
    mAutoHide = on;
    applyHiding();
}

void DateSelectorFrame::applyHiding()
{
    // Without autoHide the dates stay visible even while the box is unticked.
    const bool show = !mAutoHide || selectDate();
    mToLabel->setVisible(show);
    mFrom->setVisible(show);
    mTo->setVisible(show);
    // Zero marks "not yet recorded": the height at the first call becomes the full height restored
    // later.
    if (mOldHeight == 0)
        mOldHeight = height();
    // Collapsed, the frame is as tall as the box (21 pixels as sized above).
    const int wanted = show ? mOldHeight : mCheck->height();
    if (height() != wanted)
        setFixedHeight(wanted);
}

void DateSelectorFrame::followFrom()
{
    // A From date with an empty To copies over; a To already holding a date is never overwritten.
    if (!dateTo().isValid() && dateFrom().isValid())
        setDateTo(dateFrom());
}

bool DateSelectorFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse, shortcut and Space/Select presses are swallowed; other keys such as Tab still pass,
    // so focus can move on.
    if (watched == mCheck && mCheckReadOnly) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Shortcut:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select)
                return true;
            break;
        }
        default:
            break;
        }
    }
    if (watched == mFrom && event->type() == QEvent::FocusOut) {
        // Opening the calendar or going to another window is not leaving the edit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // What was typed counts: this runs before the edit itself takes it.
            mFrom->commit();
            followFrom();
        }
    }
    // Entering To also copies From, covering a From set by the program without a focus change.
    if (watched == mTo && event->type() == QEvent::FocusIn)
        followFrom();
    return QWidget::eventFilter(watched, event);
}

} // namespace brovan::ui
