#pragma once

#include "table/value.h"

#include <QByteArray>
#include <QString>

struct sqlite3_stmt;

namespace brovan::core {

class SqliteDatabase;

// One prepared statement; finalised by the destructor. Parameters are numbered from 1 and
// columns from 0, as in SQLite.
class SqliteStatement {
public:
    // How SQLite stored a column value of the current row.
    enum class Storage { Integer, Float, Text, Blob, Null };

    // Prepares the first statement of the text; the rest stays in remainder().
    // Throws Error with SQLite's message and the text when it cannot be prepared or holds no
    // statement at all.
    SqliteStatement(const SqliteDatabase& db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Text after the first statement, as written.
    const QString& remainder() const { return mRemainder; }
    // True when running the statement cannot change the database file.
    bool isReadOnly() const;

    void bind(int index, const QString& text);
    void bind(int index, double number);
    void bind(int index, qint64 number);
    void bindNull(int index);
    // Null, text, numbers and dates (as ISO text); throws Error for other kinds.
    void bind(int index, const Value& value);

    // Advances to the next row: true when there is one, false when the statement is done.
    // Throws Error with SQLite's message and the statement.
    bool step();
    // Makes the statement ready to run again; bound values stay.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The declared type of a result column taken straight from a table, empty for expressions.
    QString columnDeclaredType(int column) const;
    Storage storage(int column) const;
    bool isNull(int column) const { return storage(column) == Storage::Null; }
    QString text(int column) const;
    double number(int column) const;
    qint64 integer(int column) const;
    QByteArray blob(int column) const;

private:
    [[noreturn]] void fail() const;
    [[noreturn]] void fail(const QString& message) const;

    const SqliteDatabase& mDb;
    sqlite3_stmt* mStmt = nullptr;
    QString mSql;
    QString mRemainder;
};

} // namespace brovan::core
