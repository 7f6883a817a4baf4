#pragma once

#include "common/progress.h"

#include <QElapsedTimer>
#include <QString>

class QProgressBar;

namespace brovan::ui {

// A window's progress bar as a step's Progress: "<doing>: N %" on the bar from the moment the
// object is made, the bar moving as the step reports, and pending events let through now and
// then so that the bar and the window repaint. Whatever those events start meets the window's
// busy step. The label is fitted to the bar; the bar goes when the step ends, however it ends.
class BarProgress final : public core::Progress {
public:
    BarProgress(QProgressBar* bar, const QString& doing);
    ~BarProgress() override;
    BarProgress(const BarProgress&) = delete;
    BarProgress& operator=(const BarProgress&) = delete;

    void start(int maximum) override;
    void step(int position) override;
    void finish() override;

    // "<doing>: %p %" in a font small enough that its widest text ("100 %") fits the bar.
    static void fitLabel(QProgressBar* bar, const QString& doing);

private:
    void letEventsThrough();

    QProgressBar* mBar;
    QElapsedTimer mSinceEvents;
    int mMaximum = 0;
    int mStride = 1;
    int mNextShown = 1;
};

} // namespace brovan::ui
