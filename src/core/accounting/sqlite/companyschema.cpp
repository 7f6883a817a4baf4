#include "accounting/sqlite/companyschema.h"

#include "accounting/companytables.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitetransaction.h"

namespace brovan::core {

void createCompanySchema(SqliteDatabase& db)
{
    // An INTEGER PRIMARY KEY is the row id, numbered by SQLite. No index in the file can serve
    // the note search's LIKE '%x%'; the server keeps a trigram index of the notes of its copy in
    // memory (ItemNoteIndex) instead.
    const QString sql = companyTablesSql({QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral("TEXT")});
    SqliteTransaction transaction(db);
    db.exec(sql);
    transaction.commit();
}

} // namespace brovan::core
