/*
 * Wraps one prepared SQLite statement: the constructor prepares it, bind fills its numbered
 * parameters, step runs it row by row, and the column readers read the current row. Any SQLite
 * failure throws the Error that the owning SqliteDatabase makes of it, naming the statement's
 * text.
 */
#include "accounting/sqlite/sqlitestatement.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "common/error.h"

#include <sqlite3.h>

namespace brovan::core {

SqliteStatement::SqliteStatement(const SqliteDatabase& db, const QString& sql) : mDb(db), mSql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    // A failed prepare throws with the connection's own error; the length of the UTF-8 bytes is
    // passed so text holding a NUL is not cut short.
    if (sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &mStmt, &tail) != SQLITE_OK)
        fail();
    // SQLite returns OK with no statement when the text holds only whitespace or comments, so that
    // case is treated as an error too.
    if (!mStmt)
        fail(QStringLiteral("the statement is empty"));
    // tail points into utf8, so the remainder is copied out before utf8 goes out of scope.
    if (tail)
        mRemainder = QString::fromUtf8(tail, utf8.constData() + utf8.size() - tail);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(mStmt); }

void SqliteStatement::fail() const
{
    throw mDb.failure(mSql);
}

void SqliteStatement::fail(const QString& message) const
{
    throw Error(QStringLiteral("%1\n%2").arg(message, mSql.trimmed()), {}, ErrorKind::General, 0, message);
}

bool SqliteStatement::isReadOnly() const { return sqlite3_stmt_readonly(mStmt) != 0; }

void SqliteStatement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because utf8 is freed when
    // this call returns.
    if (sqlite3_bind_text(mStmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
}

void SqliteStatement::bind(int index, double number)
{
    if (sqlite3_bind_double(mStmt, index, number) != SQLITE_OK)
        fail();
}

void SqliteStatement::bind(int index, qint64 number)
{
    if (sqlite3_bind_int64(mStmt, index, number) != SQLITE_OK)
        fail();
}

void SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(mStmt, index) != SQLITE_OK)
        fail();
}

void SqliteStatement::bind(int index, const Value& value)
{
    // A null Value is checked first, so it binds NULL whatever kind it was declared as.
    if (value.isNull())
        bindNull(index);
    else if (value.isText())
        bind(index, value.toText());
    else if (value.isInteger())
        bind(index, value.toInteger());
    else if (value.isFloat())
        bind(index, value.toDouble());
    else if (value.isDate())
        bind(index, value.toDate().toString(Qt::ISODate));
    else
        fail(QStringLiteral("parameter %1 holds a kind of value that cannot be stored").arg(index));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any result other than a row or done, such as busy or a constraint failure, throws; fail
    // never returns, so no return value is needed after it.
    fail();
}

void SqliteStatement::reset()
{
    // The error of a failed step was already reported by step(); reset only repeats it.
    sqlite3_reset(mStmt);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(mStmt); }

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(mStmt, column));
}

QString SqliteStatement::columnDeclaredType(int column) const
{
    const char* type = sqlite3_column_decltype(mStmt, column);
    // SQLite gives no declared type for expression columns and returns null, which becomes an
    // empty string.
    return type ? QString::fromUtf8(type) : QString();
}

SqliteStatement::Storage SqliteStatement::storage(int column) const
{
    // Any code not listed, including SQLITE_NULL, is reported as Null.
    switch (sqlite3_column_type(mStmt, column)) {
    case SQLITE_INTEGER: return Storage::Integer;
    case SQLITE_FLOAT: return Storage::Float;
    case SQLITE_TEXT: return Storage::Text;
    case SQLITE_BLOB: return Storage::Blob;
    default: return Storage::Null;
    }
}

QString SqliteStatement::text(int column) const
{
    // The text is fetched before its byte count so that the count describes the UTF-8 form; a NULL
    // column gives a null pointer and 0 bytes, that is, an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(mStmt, column));
}

double SqliteStatement::number(int column) const { return sqlite3_column_double(mStmt, column); }

qint64 SqliteStatement::integer(int column) const { return sqlite3_column_int64(mStmt, column); }

QByteArray SqliteStatement::blob(int column) const
{
    // A NULL or zero-length blob gives an empty QByteArray.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(mStmt, column));
    return QByteArray(data, sqlite3_column_bytes(mStmt, column));
}

} // namespace brovan::core
