#include "accounting/postgres/postgresbizobject.h"

#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/pgtransaction.h"
#include "accounting/postgres/postgresdocumentstore.h"
#include "common/error.h"
#include "common/text.h"

namespace brovan::core {

PostgresBizObject::PostgresBizObject(PgConnection& connection, const Locale& locale, DocType type)
    : mConnection(connection), mDocument(locale, type)
{
}

void PostgresBizObject::newDocument() { mDocument.start(); }

BizDataSet& PostgresBizObject::dataSet(const QString& name) { return mDocument.dataSet(name); }

void PostgresBizObject::save()
{
    mDocument.requireStarted();
    bool committing = false;
    try {
        mConnection.ensureOpen();
        // A lock wait beyond the busy timeout gives up; the statements' own limit comes after it.
        PgTransaction transaction(mConnection, QStringLiteral("SET LOCAL lock_timeout = %1; SET LOCAL statement_timeout = %2")
                                                   .arg(mConnection.busyTimeout())
                                                   .arg(mConnection.busyTimeout() + mConnection.statementTimeout()));
        PostgresDocumentStore store(mConnection);
        const DocumentTables& tables = mDocument.tables();
        const QString docNo = mDocument.givenDocNo();
        // The counter first and the numbers after, in every save, so that no two saves each hold
        // what the other waits for.
        if (isNewDocNo(docNo) || BizDocument::seriesNumber(docNo, tables.seriesPrefix))
            store.lockSeries(tables);
        QStringList numbers;
        for (const QString& number : {mDocument.sheetNumber(), isNewDocNo(docNo) ? QString() : docNo})
            if (!number.isEmpty())
                numbers << number;
        store.lockNumbers(tables, numbers);
        const QString stored = mDocument.store(store);
        committing = true;
        transaction.commit();
        mLastSavedDocNo = stored;
    } catch (const Error& e) {
        if (e.databaseCode() == 0)
            throw;
        if (committing && mConnection.isBroken())
            throw Error(QStringLiteral("%1 may or may not have been stored: %2 while it was committed. It is stored "
                                       "whole or not at all; posting it again stores it only if it is not there")
                            .arg(mDocument.givenLabel(), e.text()),
                        e.where(), e.kind(), e.databaseCode());
        throw mDocument.notStored(e);
    }
    // A second save of the same document would store it twice under a new "<<New>>" number.
    mDocument.finish();
}

} // namespace brovan::core
