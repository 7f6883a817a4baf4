#include "accounting/sqlite/sqlitetransaction.h"

#include "accounting/sqlite/sqlitedatabase.h"

#include <sqlite3.h>

namespace brovan::core {

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : mDb(db)
{
    mDb.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (!mOpen)
        return;
    // Called during unwinding: a failed rollback must not throw. SQLite rolls back on its own
    // when the connection closes, so nothing is lost by ignoring the result here.
    sqlite3_exec(mDb.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    mDb.exec(QStringLiteral("COMMIT"));
    mOpen = false;
}

} // namespace brovan::core
