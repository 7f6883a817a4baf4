#pragma once

#include <QtGlobal>

namespace brovan::core {

class Progress;

// A load's progress as the share of its input read so far, in percent: started at once (so a
// window shows "0 %" before the first byte), never going backwards (a load that reads its sheet a
// second time stays where it was until it passes it), finished once whichever way the load ends.
class ReadProgress {
public:
    // Null: nobody listens.
    explicit ReadProgress(Progress* progress) : mProgress(progress) {}
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    void start();
    // `done` of `total` units of the input have been read. Called for every row or piece, so the
    // common case, no new percent yet, costs one comparison.
    void advance(qint64 done, qint64 total)
    {
        if (mProgress && (done >= mNextDone || total != mTotal))
            report(done, total);
    }
    void finish();

private:
    void report(qint64 done, qint64 total);

    Progress* mProgress;
    int mPercent = 0;
    qint64 mTotal = -1;
    qint64 mNextDone = 0;   // the first `done` of mTotal that makes a new percent
    bool mFinished = false;
};

} // namespace brovan::core
