#include "accounting/sqlite/sqlitesnapshot.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "common/error.h"

#include <sqlite3.h>

namespace brovan::core {

namespace {

// Reads on the file with an unchanged counter before it is copied: a copy costs about as much as
// this many reads of a large company on the file.
constexpr int kSteadyReadsBeforeCopy = 64;
// Larger files are not held twice.
constexpr qint64 kLargestCopy = qint64(256) << 20;

} // namespace

SqliteSnapshot::SqliteSnapshot(SqliteDatabase& file, std::function<void(SqliteDatabase&)> prepareCopy)
    : mFile(file), mPrepareCopy(std::move(prepareCopy))
{
}

SqliteSnapshot::~SqliteSnapshot() = default;

bool SqliteSnapshot::readCounter(quint32& counter) const
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(mFile.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    unsigned char header[28];
    if (file->pMethods->xRead(file, header, int(sizeof header), 0) != SQLITE_OK)
        return false;
    // The file format's read and write versions: 1 with a rollback journal, 2 in WAL mode.
    if (header[18] != 1 || header[19] != 1)
        return false;
    counter = quint32(header[24]) << 24 | quint32(header[25]) << 16 | quint32(header[26]) << 8 | quint32(header[27]);
    return true;
}

SqliteDatabase& SqliteSnapshot::reader()
{
    mReadingCopy = false;
    quint32 counter = 0;
    if (!readCounter(counter))
        return mFile;
    if (!mCopy || counter != mCopyCounter) {
        mCopy.reset();
        if (counter != mSeenCounter) {
            mSeenCounter = counter;
            mSteadyReads = 0;
        }
        if (mTooLarge || ++mSteadyReads < kSteadyReadsBeforeCopy)
            return mFile;
        copy();
        if (!mCopy) // tried again after as many reads
            mSteadyReads = 0;
        if (!mCopy || counter != mCopyCounter)
            return mFile;
    }
    mReadingCopy = true;
    return *mCopy;
}

void SqliteSnapshot::copy()
{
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
        quint32 counter = 0;
        if (!readCounter(counter))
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
    } catch (const Error&) {
        // Reads go on on the file.
    }
}

} // namespace brovan::core
