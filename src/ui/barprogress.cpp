#include "barprogress.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>

namespace brovan::ui {

namespace {

// How often a running step lets the window's events through: often enough for the bar to move
// and the window to repaint, seldom enough that 100,000 lines do not wait for the event loop.
constexpr qint64 kEventIntervalMs = 50;
// The most positions the bar takes in a run: finer than its pixels.
constexpr int kBarSteps = 1000;
// Below this the label is no longer worth reading; the step's name then goes.
constexpr int kSmallestPointSize = 6;

bool labelFits(QProgressBar* bar, const QString& text, const QFont& font)
{
    QStyleOptionProgressBar option;
    option.initFrom(bar);
    option.minimum = 0;
    option.maximum = 100;
    option.progress = 100;
    option.text = text;
    option.textVisible = true;
    option.fontMetrics = QFontMetrics(font);
    const QRect room = bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, bar);
    // The style keeps a few pixels of the label's rectangle clear at each end.
    return QFontMetrics(font).horizontalAdvance(text) + 8 <= room.width();
}

} // namespace

void BarProgress::fitLabel(QProgressBar* bar, const QString& doing)
{
    QFont font = bar->parentWidget() ? bar->parentWidget()->font() : bar->font();
    const QString widest = doing + QStringLiteral(": 100 %");
    while (!labelFits(bar, widest, font) && font.pointSizeF() > kSmallestPointSize)
        font.setPointSizeF(std::max<qreal>(font.pointSizeF() - 0.5, kSmallestPointSize));
    bar->setFont(font);
    bar->setFormat(labelFits(bar, widest, font) ? doing + QStringLiteral(": %p %") : QStringLiteral("%p %"));
}

BarProgress::BarProgress(QProgressBar* bar, const QString& doing) : mBar(bar)
{
    fitLabel(mBar, doing);
    mBar->setTextVisible(true);
    // Shown at 0 % at once: reading a large file may take a while before the first report.
    mBar->setRange(0, 100);
    mBar->setValue(0);
    mBar->show();
    letEventsThrough();
}

BarProgress::~BarProgress() { mBar->hide(); }

void BarProgress::start(int maximum)
{
    // A maximum of 0 (a load that cannot know its rows) shows the busy indicator.
    mMaximum = maximum;
    mStride = std::max(maximum / kBarSteps, 1);
    mNextShown = mStride;
    mBar->setRange(0, maximum);
    mBar->setValue(0);
    mBar->show();
    letEventsThrough();
}

void BarProgress::step(int position)
{
    // Setting the bar formats its text and may repaint it: not for every one of 100,000 lines.
    if (position >= mNextShown || position >= mMaximum) {
        mBar->setValue(position);
        mNextShown = position + mStride;
    }
    if (mSinceEvents.hasExpired(kEventIntervalMs))
        letEventsThrough();
}

void BarProgress::finish() { mBar->hide(); }

void BarProgress::letEventsThrough()
{
    QCoreApplication::processEvents();
    mSinceEvents.start();
}

} // namespace brovan::ui
