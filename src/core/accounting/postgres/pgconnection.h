#pragma once

#include "accounting/postgres/pgresult.h"
#include "common/error.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

struct pg_conn;

namespace brovan::core {

// Owns one libpq connection to a company on a PostgreSQL server. Credentials come only from
// libpq's own places (the URI, the password file, the service file, the environment); nothing
// here keeps a password, and every message shows the URI without one.
class PgConnection {
public:
    // Seconds a connect waits for an answer when neither the URI nor PGCONNECT_TIMEOUT says.
    static constexpr int kConnectTimeout = 10;
    // How long a statement from outside may run, and how long a save waits for another
    // workstation's document of the same number, by default.
    static constexpr int kDefaultStatementTimeout = 30000;
    static constexpr int kDefaultBusyTimeout = 30000;

    // Connects to the server and database the URI names. Throws Error in the user's words: an
    // address that cannot be read, a server that cannot be reached (named by host and port), a
    // missing or refused password, a database or user the server does not have.
    explicit PgConnection(const QString& target);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // The URI without its password.
    const QString& target() const { return mShownTarget; }
    // "the accounting server at HOST, port PORT" (or "at the socket PATH").
    const QString& serverName() const { return mServerName; }
    QString database() const;
    QString user() const;

    bool isBroken() const;
    // Connects again when the connection was lost; throws Error as the constructor does.
    void ensureOpen();

    // Runs statements of our own, several in one text, that return no rows. Throws failure().
    void run(const QString& sql);
    // Runs one statement of our own with parameters ($1, $2, ...; a null QString is SQL NULL),
    // prepared once per connection. Throws failure().
    PgResult query(const QString& sql, const QStringList& parameters = {});
    // Runs statements of our own as query() runs each, sent together in the transaction that is
    // open: one round trip. Throws failure() of the first that fails; those after it are skipped,
    // and the transaction is then aborted, as after query().
    struct Query {
        QString sql;
        QStringList parameters;
    };
    std::vector<PgResult> queryAll(const std::vector<Query>& queries);
    // The text of an array of the values as the server reads it, for one parameter: each value
    // quoted whole (so that none is read as NULL or loses a blank), a null QString as NULL.
    static QString arrayText(const QStringList& values);
    // A statement from outside as readOnlyAll() sends it: as it is, or as a shape with
    // parameters ($1, $2, ...) prepared once per connection (see prepareShape) and its values
    // (a null QString is SQL NULL).
    struct ReadOnlyStatement {
        QString sql;
        QStringList parameters;
        bool prepared = false;
    };
    // Prepares a statement with parameters for readOnlyAll(), once per connection. False when
    // the server refuses it (it cannot tell a parameter's type, for one), which is remembered as
    // well. Throws failure() only when the connection fails.
    // The parameters' types may be given (as type oids); the server infers those not given.
    bool prepareShape(const QString& sql, const std::vector<unsigned>& parameterTypes = {});
    // The types (oids) the server gave the parameters of a shape it prepared; empty when it would
    // not prepare it. Throws failure() only when the connection fails.
    std::vector<unsigned> shapeParameterTypes(const QString& sql);
    // Runs statements from outside, each through the extended protocol (so a second statement
    // in one text is refused), all in one read-only transaction that is rolled back (so nothing
    // they set stays), sent together: one round trip for all of them. Returns their results in
    // order, failed or not; after a failed one the server skips the rest, whose results are then
    // null. Throws failure() only when the connection fails.
    std::vector<PgResult> readOnlyAll(const std::vector<ReadOnlyStatement>& statements);

    int statementTimeout() const { return mStatementTimeout; }
    // Throws failure() when the server refuses the setting.
    void setStatementTimeout(int milliseconds);
    int busyTimeout() const { return mBusyTimeout; }
    void setBusyTimeout(int milliseconds) { mBusyTimeout = milliseconds; }

    // The error for a failed result of `sql`, in the user's words where the cause is the
    // server's or the connection's (lost, busy, stopped, not allowed, full), else the server's
    // message and the statement. databaseCode carries the SQLSTATE (packedSqlState).
    Error failure(const PgResult& result, const QString& sql) const;
    // The error for a connection that was lost, with libpq's reason.
    Error lostConnection() const;

    pg_conn* handle() const { return mConn; }

private:
    [[noreturn]] void failToConnect() const;
    // The name of the statement prepared once per connection. Throws failure().
    QByteArray preparedName(const QString& sql);
    // The results of `count` statements sent in pipeline mode (sent: whether all went out), and
    // leaves pipeline mode. A statement skipped after a failure has a null result. Throws
    // lostConnection() when they did not all go out or the connection failed.
    std::vector<PgResult> collectPipeline(bool sent, size_t count);
    void startSession();
    QString seconds(int milliseconds) const;
    QString connectTimeout() const;

    QString mTarget;
    QString mShownTarget;
    QString mServerName;
    pg_conn* mConn = nullptr;
    QHash<QString, QByteArray> mPrepared; // statement text to its name on this connection
    QSet<QString> mRefusedShapes;          // shapes the server would not prepare
    int mStatementTimeout = kDefaultStatementTimeout;
    int mBusyTimeout = kDefaultBusyTimeout;
};

} // namespace brovan::core
