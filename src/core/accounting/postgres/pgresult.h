#pragma once

#include <QString>

struct pg_result;

namespace brovan::core {

// One result of libpq; cleared by the destructor. Rows and columns are numbered from 0.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result) : mResult(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : mResult(other.mResult) { other.mResult = nullptr; }
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    bool isNull() const { return mResult == nullptr; }
    // True for a command or a query that ran (rows or not).
    bool succeeded() const;
    bool isEmptyQuery() const;
    // The server's SQLSTATE ("25006"), empty when the result carries none.
    QString sqlState() const;
    // The server's one-line message, or libpq's when the server sent none.
    QString message() const;

    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    // The column's type by its oid, and the type's modifier (-1 when it has none).
    unsigned columnType(int column) const;
    int columnModifier(int column) const;
    // The parameters of a described prepared statement, and their types by oid.
    int parameterCount() const;
    unsigned parameterType(int parameter) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;

private:
    pg_result* mResult = nullptr;
};

// The SQLSTATE packed into a number, for Error::databaseCode: six bits a character, so "00000"
// (success) is 0 and every other state is not.
int packedSqlState(const QString& state);

} // namespace brovan::core
