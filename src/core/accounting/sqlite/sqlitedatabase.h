#pragma once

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
    // Throws Error with SQLite's message and the text that failed.
    void exec(const QString& sql);
    // SQLite's message for the last failed call on this connection.
    QString lastMessage() const;

private:
    QString mPath;
    sqlite3* mDb = nullptr;
};

} // namespace brovan::core
