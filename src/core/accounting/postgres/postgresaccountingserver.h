#pragma once

#include "accounting/accountingserver.h"
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/statementtext.h"
#include "common/locale.h"

#include <QHash>
#include <QString>

#include <map>
#include <vector>
#include <memory>

namespace brovan::core {

class PgResult;
class PostgresBizObject;

// The accounting stand-in as a company on a PostgreSQL server, shared by the workstations of an
// office: named by a postgresql:// or postgres:// URI, reached through libpq.
//
// Statements from execute() may carry text from spreadsheets and edit boxes, so they run as the
// program builds them but only to read: one statement per call (the extended protocol refuses a
// second), in a read-only transaction that is rolled back, under a statement timeout. Nothing but
// a business object's save() changes the company.
class PostgresAccountingServer final : public AccountingServer {
public:
    // Connects. Throws Error in the user's words (PgConnection), or naming the database when it
    // holds none of the accounting system's tables. The URI is never shown with its password.
    PostgresAccountingServer(const QString& target, const Locale& locale);
    ~PostgresAccountingServer() override;

    bool isLogin() const override { return true; }
    // SY_SERVER.BuildNo. Throws Error when the table, its row or the value is missing.
    int buildNo() const override;
    // Runs exactly the statement given. Result fields keep the letter case in which the
    // statement writes them (a name it does not write, as with *, the company's tables spell);
    // they are typed as on the company file: DATE gives dates, NUMERIC, REAL and DOUBLE
    // PRECISION numbers, the integer types integers, anything else text; SQL NULL stays null.
    // Throws Error "Statement refused: <why>\n<statement>" for a statement that is not a read,
    // holds more than one statement, runs longer than the statement timeout or that the server
    // refuses; a lost connection is reported as such and connected again on the next call.
    std::unique_ptr<Table> execute(const QString& statement) override;
    // As execute() for each, all in one read-only transaction and one round trip. Throws the
    // Error of the first statement refused, as execute() gives it.
    std::vector<std::unique_ptr<Table>> executeAll(const QStringList& statements) override;
    // As executeAll(), reading each answer straight from the server's rows. Look-ups of one
    // shape (see lookupShape) go as one statement over arrays of their values, which answers the
    // first row of each; a statement refused, or a batch the server fails, sends them all again
    // one statement each, which meets the error as executeAll() would.
    std::vector<FirstRow> firstRowsOfAll(const QStringList& statements, const QString& column) override;
    bool sendsStatementsTogether() const override { return true; }
    // "SL_IV", "SL_SO", "PH_PO", "PH_PI"; throws Error for any other text.
    BizObject& bizObject(const QString& docType) override;

    // The URI without its password.
    const QString& target() const;
    // How long a statement from execute() may run. Throws Error when the server refuses it.
    void setStatementTimeout(int milliseconds);
    // How long a save waits for another workstation's save of the same document or number.
    void setBusyTimeout(int milliseconds);
    const Locale& locale() const { return mLocale; }

private:
    // The rows of each statement, every one of them read; the statements' texts go to texts.
    // Throws as executeAll().
    std::vector<PgResult> runAll(const QStringList& statements, std::vector<StatementText>& texts);
    // How runAll() sends each statement, prepared where it goes as a shape; their texts go to
    // texts. Throws the error of a statement refused before it reaches the server.
    std::vector<PgConnection::ReadOnlyStatement> formsOf(const QStringList& statements, std::vector<StatementText>& texts);
    // The statement that answers many look-ups of a shape at once from arrays of their values: a
    // row (the look-up's ordinal, the selected column of its first row) for each look-up that
    // finds rows. Its sql is empty when the server cannot take it.
    struct BatchStatement {
        QString sql;
        std::vector<unsigned> parameterTypes; // the arrays' types, to prepare it with
    };
    // The shape's, prepared the first time it is asked for.
    const BatchStatement& batchStatement(const QString& shape);
    // The statement's text when execute() takes it; throws Error as execute() for one it refuses
    // before it reaches the server.
    static StatementText acceptedText(const QString& statement);
    // For a look-up of a column by keys: its shape with parameters and its values, to be prepared.
    static bool lookupShape(const QString& statement, PgConnection::ReadOnlyStatement& form);
    // For the item lookup's note search, one that gives the same rows in the same order sooner;
    // any other statement as it is.
    static QString noteSearchText(const QString& statement);
    [[noreturn]] void refuseResult(const PgResult& result, const QString& statement) const;
    static std::unique_ptr<Table> tableOf(const PgResult& result, const StatementText& text);

    std::unique_ptr<PgConnection> mConnection;
    QHash<QString, StatementText> mShapeTexts; // a look-up's shape, read once
    QHash<QString, BatchStatement> mBatchStatements; // by shape
    Locale mLocale;
    std::map<QString, std::unique_ptr<PostgresBizObject>> mBizObjects;
};

} // namespace brovan::core
