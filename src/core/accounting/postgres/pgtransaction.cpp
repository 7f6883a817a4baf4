#include "accounting/postgres/pgtransaction.h"

#include "accounting/postgres/pgconnection.h"

#include <libpq-fe.h>

namespace brovan::core {

PgTransaction::PgTransaction(PgConnection& connection, const QString& settings) : mConnection(connection)
{
    try {
        mConnection.run(settings.isEmpty() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN; ") + settings);
    } catch (...) {
        // A refused setting leaves the transaction begun and aborted; the next call must not meet it.
        if (!mConnection.isBroken())
            PQclear(PQexec(mConnection.handle(), "ROLLBACK"));
        throw;
    }
}

PgTransaction::~PgTransaction()
{
    if (!mOpen || mConnection.isBroken())
        return;
    // Called during unwinding: a failed rollback must not throw. The server rolls back on its own
    // when the connection ends, so nothing is lost by ignoring the result here.
    PQclear(PQexec(mConnection.handle(), "ROLLBACK"));
}

void PgTransaction::commit()
{
    mOpen = false;
    mConnection.run(QStringLiteral("COMMIT"));
}

} // namespace brovan::core
