#include "accounting/sqlite/sqlitesnapshot.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "common/error.h"
#include "common/platform.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace brovan::core {

namespace {

// After a change the file is read itself until those reads have taken as long as a copy takes, and
// then copied: should it change again soon, no more than twice the time of the cheaper way was
// spent. Before the first copy, its time is guessed from the file's pages.
constexpr qint64 kCopyNanosecondsPerPage = 20000;
// The pages of a file whose header does not tell them.
constexpr quint32 kPagesUntold = 1024;

quint32 bigEndian(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}
// Larger files are not held twice.
constexpr qint64 kLargestCopy = qint64(256) << 20;

} // namespace

SqliteSnapshot::SqliteSnapshot(SqliteDatabase& file, std::function<void(SqliteDatabase&)> prepareCopy)
    : mFile(file), mPrepareCopy(std::move(prepareCopy))
{
    // The header of the file SQLite has open, whatever the working folder is now, mapped rather
    // than read with a pread per statement, which costs a third of a lookup here. A database file
    // never shrinks below its first page, so the mapped bytes stay backed unless something outside
    // SQLite cuts the file to nothing. Without the mapping the file is only ever read itself.
    mHeader = MappedFile::head(sqlite3_db_filename(mFile.handle(), "main"), pageSize());
}

SqliteSnapshot::~SqliteSnapshot() = default;

bool SqliteSnapshot::readCounter(quint32& counter, quint32& pages) const
{
    if (!mHeader)
        return false;
    unsigned char header[100];
    std::memcpy(header, mHeader->data(), sizeof header);
    // The file format's read and write versions: 1 with a rollback journal, 2 in WAL mode.
    if (header[18] != 1 || header[19] != 1)
        return false;
    counter = bigEndian(header + 24);
    // The page count is that of this counter's state when the counter stored beside it agrees.
    pages = bigEndian(header + 92) == counter ? bigEndian(header + 28) : 0;
    return true;
}

SqliteDatabase& SqliteSnapshot::reader()
{
    mReadingCopy = false;
    quint32 counter = 0, pages = 0;
    if (!readCounter(counter, pages))
        return mFile;
    if (!mCopy || counter != mCopyCounter) {
        mCopy.reset();
        if (counter != mSeenCounter) {
            mSeenCounter = counter;
            mFileReadTime = 0;
        }
        const qint64 copyTime = mCopyTime > 0 ? mCopyTime : qint64(pages ? pages : kPagesUntold) * kCopyNanosecondsPerPage;
        if (mTooLarge || mFileReadTime < copyTime)
            return mFile;
        copy();
        if (!mCopy) // tried again after as long
            mFileReadTime = 0;
        if (!mCopy || counter != mCopyCounter)
            return mFile;
    }
    mReadingCopy = true;
    return *mCopy;
}

void SqliteSnapshot::fileReadTook(qint64 nanoseconds) { mFileReadTime += nanoseconds; }

void SqliteSnapshot::copy()
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* file = mFile.handle();
    // A transaction of the file's own (a save under way) has changes the copy must not take.
    if (!sqlite3_get_autocommit(file))
        return;
    try {
        // One read transaction, so the counter and the pages are of one state of the file.
        mFile.exec(QStringLiteral("BEGIN"));
        struct End {
            sqlite3* db;
            ~End() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
        } end{file};
        qint64 pageSize = 0, pages = 0;
        {
            // The first read takes the lock (and rolls back what a crashed writer left).
            SqliteStatement s(mFile, QStringLiteral("PRAGMA page_size"));
            s.step();
            pageSize = s.integer(0);
            SqliteStatement c(mFile, QStringLiteral("PRAGMA page_count"));
            c.step();
            pages = c.integer(0);
        }
        if (pageSize * pages > kLargestCopy) {
            mTooLarge = true;
            return;
        }
        quint32 counter = 0, headerPages = 0;
        if (!readCounter(counter, headerPages))
            return;
        auto copy = std::make_shared<SqliteDatabase>(mFile.path(), SqliteDatabase::Mode::Memory);
        // A copy in memory takes the pages as they are, so it must have their size.
        copy->exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize));
        sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", file, "main");
        if (!backup)
            return;
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            return;
        if (mPrepareCopy)
            mPrepareCopy(*copy);
        mCopy = std::move(copy);
        mCopyCounter = counter;
        mCopyTime = std::max<qint64>(timer.nsecsElapsed(), 1);
    } catch (const Error&) {
        // Reads go on on the file.
    }
}

} // namespace brovan::core
