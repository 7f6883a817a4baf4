#pragma once

#include "common/error.h"

#include <QString>

struct sqlite3;

namespace brovan::core {

// Owns one SQLite connection. Callers never see the C handle's lifetime: the destructor closes it.
class SqliteDatabase {
public:
    enum class Mode {
        OpenExisting,   // a missing file is an error, never silently created
        CreateNew,      // an existing file is an error, never overwritten
        Memory,         // a private database in memory; the path is only its name
    };

    // Throws Error naming the file when it is missing (OpenExisting), already exists (CreateNew),
    // cannot be opened, or is not a database.
    SqliteDatabase(const QString& path, Mode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const QString& path() const { return mPath; }
    sqlite3* handle() const { return mDb; }

    // Runs one or more statements that return no rows (schema, pragmas, bulk changes).
    // Throws the error that failure() makes of it.
    void exec(const QString& sql);
    // SQLite's message for the last failed call on this connection.
    QString lastMessage() const;
    // The error for the last failed call on this connection, which ran `sql`. A company that is
    // busy, read-only, on a full disk or damaged is named with its file in the user's words;
    // anything else keeps SQLite's message and the statement. Either way the error carries
    // SQLite's extended result code.
    Error failure(const QString& sql) const;

    // How long a call waits for another connection's write lock before it gives up as busy.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return mBusyTimeout; }
    // Long enough for another clerk's document, or a whole posting run's worth of them, to finish.
    static constexpr int kDefaultBusyTimeout = 30000;

private:
    QString mPath;
    sqlite3* mDb = nullptr;
    int mBusyTimeout = kDefaultBusyTimeout;
};

} // namespace brovan::core
