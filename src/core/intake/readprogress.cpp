#include "intake/readprogress.h"

#include "common/progress.h"

#include <algorithm>

namespace brovan::core {

void ReadProgress::start()
{
    if (mProgress)
        mProgress->start(100);
}

void ReadProgress::report(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    mTotal = total;
    const int percent = int(std::clamp<qint64>(done * 100 / total, 0, 100));
    if (percent > mPercent) {
        mPercent = percent;
        mProgress->step(percent);
    }
    // The least `done` that gives the next percent: (p + 1) * total / 100, rounded up.
    mNextDone = ((qint64(mPercent) + 1) * total + 99) / 100;
}

void ReadProgress::finish()
{
    if (mProgress && !mFinished) {
        mFinished = true;
        mProgress->finish();
    }
}

} // namespace brovan::core
