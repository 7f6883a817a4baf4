#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace brovan::core {

class MappedFile;
class SqliteDatabase;

// Reads of a company file, answered from a private copy of the file in memory while the file holds
// what was copied.
//
// On the file, every statement is a read transaction of its own, and each costs SQLite several
// system calls (locks, a look for a hot journal, the change counter): many times the work of a
// lookup by an index. The copy needs none of them. Whether the file still holds what was copied is
// told by its change counter, which SQLite writes into the file before a commit completes; while
// the counter is the one copied, no commit has completed since, and the copy answers as the file
// would at that moment. The counter is read from the file's first page mapped into memory, which
// shows every write to the file at once and costs no system call.
//
// A file in WAL mode, whose commits leave the counter alone, is always read itself, and so is a
// file too large to copy. After the file has changed it is read itself until the reads on it have
// taken about as long as a copy takes, so writes between a few reads do not copy it each time.
class SqliteSnapshot {
public:
    // prepareCopy is run on each new copy before it answers anything.
    SqliteSnapshot(SqliteDatabase& file, std::function<void(SqliteDatabase&)> prepareCopy);
    ~SqliteSnapshot();
    SqliteSnapshot(const SqliteSnapshot&) = delete;
    SqliteSnapshot& operator=(const SqliteSnapshot&) = delete;

    // The connection to run a read on now: the copy, or the file.
    SqliteDatabase& reader();
    // The time a read that reader() gave the file for took; it counts towards copying the file.
    void fileReadTook(qint64 nanoseconds);
    // The copy that reader() last gave, or null when it gave the file. A copy never changes, so
    // what is derived from it holds as long as the copy does (holders keep it alive).
    std::shared_ptr<const SqliteDatabase> copyInUse() const { return mReadingCopy ? mCopy : nullptr; }

private:
    // The change counter, and the pages of the file (0 when the header does not tell them); false
    // when the counter cannot be read or means nothing (WAL mode).
    bool readCounter(quint32& counter, quint32& pages) const;
    void copy();

    SqliteDatabase& mFile;
    std::function<void(SqliteDatabase&)> mPrepareCopy;
    std::unique_ptr<MappedFile> mHeader; // the file's first page, mapped; null when not mapped
    std::shared_ptr<SqliteDatabase> mCopy;
    bool mReadingCopy = false;
    quint32 mCopyCounter = 0;
    quint32 mSeenCounter = 0;
    qint64 mFileReadTime = 0; // nanoseconds of reads on the file since its counter last changed
    qint64 mCopyTime = 0;     // nanoseconds the last copy took
    bool mTooLarge = false;
};

} // namespace brovan::core
