#include "accounting/sqlite/sqlitebizobject.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitedocumentstore.h"
#include "accounting/sqlite/sqlitetransaction.h"
#include "common/error.h"

namespace brovan::core {

SqliteBizObject::SqliteBizObject(SqliteDatabase& db, const Locale& locale, DocType type)
    : mDb(db), mDocument(locale, type)
{
}

void SqliteBizObject::newDocument() { mDocument.start(); }

BizDataSet& SqliteBizObject::dataSet(const QString& name) { return mDocument.dataSet(name); }

void SqliteBizObject::save()
{
    mDocument.requireStarted();
    try {
        // The write lock comes first and the checks read inside the transaction, so the number
        // series and the test for a number already stored see the file as the inserts will: two
        // clerks posting the same document cannot both pass.
        SqliteTransaction transaction(mDb);
        SqliteDocumentStore store(mDb);
        const QString docNo = mDocument.store(store);
        transaction.commit();
        mLastSavedDocNo = docNo;
    } catch (const Error& e) {
        if (e.databaseCode() == 0)
            throw;
        // The database's own refusal (a busy or read-only company, a full disk) names the file.
        throw mDocument.notStored(e);
    }
    // A second save of the same document would store it twice under a new "<<New>>" number.
    mDocument.finish();
}

} // namespace brovan::core
