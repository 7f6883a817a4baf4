/*
 * Wraps one libpq result in a move-only owner whose accessors each call the matching libpq
 * function on mResult. The destructor and move assignment clear the result held, and a moved-from
 * object holds null, so each result is cleared once. packedSqlState() turns a five-character
 * SQLSTATE into a number for error codes.
 */
#include "accounting/postgres/pgresult.h"

#include <libpq-fe.h>

namespace brovan::core {

PgResult::~PgResult() { PQclear(mResult); }

// The result held is cleared before the other's is taken; the source is left null so its
// destructor clears nothing.
PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        PQclear(mResult);
        mResult = other.mResult;
        other.mResult = nullptr;
    }
    return *this;
}

bool PgResult::succeeded() const
{
    // PQresultStatus of a null result is a fatal error, so a null result never counts as
    // succeeded.
    const ExecStatusType status = PQresultStatus(mResult);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool PgResult::isEmptyQuery() const { return PQresultStatus(mResult) == PGRES_EMPTY_QUERY; }

QString PgResult::sqlState() const
{
    return QString::fromLatin1(PQresultErrorField(mResult, PG_DIAG_SQLSTATE));
}

QString PgResult::message() const
{
    // The primary field is the server's message alone, without severity or detail lines.
    if (const char* primary = PQresultErrorField(mResult, PG_DIAG_MESSAGE_PRIMARY))
        return QString::fromUtf8(primary);
    return QString::fromUtf8(PQresultErrorMessage(mResult)).trimmed();
}

int PgResult::rowCount() const { return PQntuples(mResult); }
int PgResult::columnCount() const { return PQnfields(mResult); }
QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(mResult, column)); }
unsigned PgResult::columnType(int column) const { return PQftype(mResult, column); }
int PgResult::columnModifier(int column) const { return PQfmod(mResult, column); }
int PgResult::parameterCount() const { return PQnparams(mResult); }
unsigned PgResult::parameterType(int parameter) const { return PQparamtype(mResult, parameter); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(mResult, row, column) != 0; }

QString PgResult::text(int row, int column) const
{
    // The length is passed so the value is read by its byte count.
    return QString::fromUtf8(PQgetvalue(mResult, row, column), PQgetlength(mResult, row, column));
}

int packedSqlState(const QString& state)
{
    int code = 0;
    for (int i = 0; i < 5 && i < state.size(); ++i)
        code |= ((state[i].toLatin1() - '0') & 0x3f) << (6 * i);
    return code;
}

} // namespace brovan::core
