/*
 * Wraps one SQLite connection to a company file, an empty new file or memory. The constructor
 * checks existence against the mode, opens the connection, sets the busy timeout, extended result
 * codes and defensive mode, then forces one read so a file that is not a database fails at once.
 * exec() runs SQL and throws through failure(). failure() turns the connection's last error into
 * an Error naming the file, except for the statement's own errors.
 */
#include "accounting/sqlite/sqlitedatabase.h"

#include "common/error.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace brovan::core {

// Memory never looks at the disk; OpenExisting needs the file to exist, and CreateNew refuses to
// replace one.
SqliteDatabase::SqliteDatabase(const QString& path, Mode mode) : mPath(path)
{
    const bool exists = mode != Mode::Memory && QFileInfo::exists(path);
    if (mode == Mode::OpenExisting && !exists)
        throw Error(QStringLiteral("The database file \"%1\" does not exist").arg(path),
                    ErrorLocation::ofFile(path));
    if (mode == Mode::CreateNew && exists)
        throw Error(QStringLiteral("The file \"%1\" already exists; it is not overwritten").arg(path),
                    ErrorLocation::ofFile(path));

    // Without SQLITE_OPEN_CREATE a file that vanished since the check above is still an error.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode != Mode::OpenExisting)
        flags |= SQLITE_OPEN_CREATE;
    if (mode == Mode::Memory)
        flags |= SQLITE_OPEN_MEMORY;
    const int rc = sqlite3_open_v2(mode == Mode::Memory ? ":memory:" : path.toUtf8().constData(), &mDb, flags, nullptr);
    // SQLite may hand back a connection even when opening fails, so it is closed and nulled here;
    // the destructor does not run for a constructor that throws.
    if (rc != SQLITE_OK) {
        const QString message = mDb ? QString::fromUtf8(sqlite3_errmsg(mDb))
                                    : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(mDb);
        mDb = nullptr;
        throw Error(QStringLiteral("The database file \"%1\" cannot be opened (%2)").arg(path, message),
                    ErrorLocation::ofFile(path));
    }
    // Other clerks' windows and batch runs store documents in the same company.
    sqlite3_busy_timeout(mDb, mBusyTimeout);
    // failure() receives the extended code (for example SQLITE_BUSY_SNAPSHOT, 517) and masks it
    // down to its primary code.
    sqlite3_extended_result_codes(mDb, 1);
    // Defensive mode makes SQLite refuse statements that could corrupt the file, such as writes to
    // the schema.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);

    // sqlite3_open_v2 reads nothing yet: only the first read shows whether the file is a database.
    char* message = nullptr;
    if (sqlite3_exec(mDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(mDb));
        sqlite3_free(message);
        sqlite3_close(mDb);
        mDb = nullptr;
        throw Error(QStringLiteral("The file \"%1\" is not a database (%2)").arg(path, text),
                    ErrorLocation::ofFile(path));
    }
}

SqliteDatabase::~SqliteDatabase()
{
    // close_v2 defers the close until every statement is finalised instead of failing.
    sqlite3_close_v2(mDb);
}

void SqliteDatabase::exec(const QString& sql)
{
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(sql);
}

QString SqliteDatabase::lastMessage() const { return QString::fromUtf8(sqlite3_errmsg(mDb)); }

// The value is kept so the busy message can say how long was waited: 5000 ms reads as 5 seconds.
void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    mBusyTimeout = milliseconds;
    sqlite3_busy_timeout(mDb, milliseconds);
}

Error SqliteDatabase::failure(const QString& sql) const
{
    const int code = sqlite3_extended_errcode(mDb);
    const QString message = lastMessage();
    ErrorLocation where;
    where.file = mPath;
    QString text;
    // The low byte is the primary code: 517 & 0xff gives 5, SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("The company file %1 is busy: another program has been storing in it for %2 seconds. "
                              "Try again when it has finished")
                   .arg(mPath)
                   .arg(mBusyTimeout / 1000.0);
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("The company file %1 cannot be written: it, or its folder, is read-only for this user")
                   .arg(mPath);
        break;
    case SQLITE_FULL:
        text = QStringLiteral("The company file %1 cannot be written: the disk is full").arg(mPath);
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("The company file %1 cannot be read or written (%2)").arg(mPath, message);
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("The file %1 is damaged or is not a company (%2)").arg(mPath, message);
        break;
    // Any other code is the statement's own error, so the location stays empty; refuseStatement()
    // rethrows errors that name a file and reports the rest as a refused statement.
    default:
        text = QStringLiteral("%1\n%2").arg(message, sql.trimmed());
        where = {};
        break;
    }
    // The raw code and message travel with the Error: save() passes errors with code 0 through
    // unchanged.
    return Error(text, where, ErrorKind::General, code, message);
}

} // namespace brovan::core
