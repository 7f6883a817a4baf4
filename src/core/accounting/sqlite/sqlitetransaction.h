#pragma once

namespace brovan::core {

class SqliteDatabase;

// Everything between construction and commit() is stored together or not at all: the destructor
// rolls back whatever was not committed, so an exception on the way out leaves the file as it was.
class SqliteTransaction {
public:
    // Takes the write lock at once, so a second writer waits here rather than failing halfway.
    // Throws Error when the transaction cannot begin.
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Throws Error when SQLite refuses the commit; the destructor then rolls back.
    void commit();

private:
    SqliteDatabase& mDb;
    bool mOpen = true;
};

} // namespace brovan::core
