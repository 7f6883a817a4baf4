/*
 * Wraps one libpq connection. The constructor connects with a default timeout and UTF-8 encoding
 * and silences notices, then startSession() sets date style, string escaping and the statement
 * timeout. run() and query() send the program's own statements; query() prepares each text once
 * per session under a numbered name kept in mPrepared. queryAll() and readOnlyAll() send several
 * statements in pipeline mode and collectPipeline() gathers their results in order. prepareShape()
 * numbers its statements into the same mPrepared and remembers refusals in mRefusedShapes;
 * ensureOpen() resets a lost connection, and startSession() then empties both caches because
 * prepared statements die with the old session.
 */
#include "accounting/postgres/pgconnection.h"

#include "accounting/companytarget.h"

#include <QByteArray>

#include <libpq-fe.h>

#include <algorithm>
#include <vector>

namespace brovan::core {

namespace {

// The server's notices (a ROLLBACK with nothing to roll back, for one) are not the user's
// business; left to libpq they would go to stderr.
void ignoreNotice(void*, const char*) {}

// Matches libpq's English message text regardless of case; failToConnect() uses it to choose which
// message the user sees.
bool contains(const QString& text, const char* what) { return text.contains(QLatin1String(what), Qt::CaseInsensitive); }

// The value libpq actually uses for an option, after the URI, environment and defaults are
// applied; empty when the option is unset or PQconninfo gives nothing. The option array ends at
// the entry with a null keyword and is freed here.
QString optionValue(pg_conn* conn, const char* keyword)
{
    QString value;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0 && o->val)
                value = QString::fromUtf8(o->val);
        PQconninfoFree(options);
    }
    return value;
}

// libpq's reason for a failed connect, without its "connection to server ... failed: " and hints.
QString connectReason(const QString& message)
{
    // Only the first line counts, e.g. 'connection to server at "db", port 5432 failed: FATAL:
    // database "x" does not exist' becomes 'database "x" does not exist'.
    QString first = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The last "failed: " is taken, so the host text before it cannot cut the reason short; 8 is
    // the length of "failed: ".
    const qsizetype failed = first.lastIndexOf(QLatin1String("failed: "));
    if (failed >= 0)
        first = first.mid(failed + 8);
    if (first.startsWith(QLatin1String("FATAL:")))
        first = first.mid(6).trimmed();
    return first;
}

} // namespace

// mShownTarget is built first because every error below, including a parse error, names the target
// without its password.
PgConnection::PgConnection(const QString& target) : mTarget(target), mShownTarget(redactedTarget(target))
{
    const QByteArray uri = target.toUtf8();
    char* parseError = nullptr;
    // The URI is parsed only to learn which keywords it sets, and so that an unreadable address is
    // reported here by name rather than as a connect failure.
    PQconninfoOption* given = PQconninfoParse(uri.constData(), &parseError);
    if (!given) {
        const QString why = parseError ? QString::fromUtf8(parseError).trimmed() : QStringLiteral("out of memory");
        PQfreemem(parseError);
        // The parse error is redacted as well, since it may quote part of the target.
        throw Error(QStringLiteral("The company address \"%1\" cannot be read: %2")
                        .arg(mShownTarget, redactedText(why, target)),
                    ErrorLocation::ofFile(mShownTarget));
    }
    // A service file can set connect_timeout itself, so naming a service, in the URI or in
    // PGSERVICE, also leaves the timeout to it.
    bool timeoutGiven = false;
    for (PQconninfoOption* o = given; o->keyword; ++o)
        if (o->val && (qstrcmp(o->keyword, "connect_timeout") == 0 || qstrcmp(o->keyword, "service") == 0))
            timeoutGiven = true;
    PQconninfoFree(given);
    timeoutGiven = timeoutGiven || !qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT") ||
                   !qEnvironmentVariableIsEmpty("PGSERVICE");

    // Keywords before dbname are overridden by the URI's own, those after it override the URI.
    const QByteArray timeout = QByteArray::number(kConnectTimeout);
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    if (!timeoutGiven) {
        // A server that never answers would otherwise keep the clerk waiting for good.
        keywords.push_back("connect_timeout");
        // Only a pointer is stored, so timeout and uri must outlive the PQconnectdbParams call
        // below.
        values.push_back(timeout.constData());
    }
    keywords.push_back("dbname");
    values.push_back(uri.constData());
    keywords.push_back("fallback_application_name");
    values.push_back("brovan-import");
    // Every text is read and sent as UTF-8, whatever the URI or the environment ask.
    keywords.push_back("client_encoding");
    values.push_back("UTF8");
    // Both arrays end with a null entry; that is how PQconnectdbParams finds their length.
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    // expand_dbname = 1 makes libpq read the dbname value as a whole connection string, applied at
    // dbname's place in the list.
    mConn = PQconnectdbParams(keywords.data(), values.data(), 1);
    // A null connection means libpq could not allocate one; any other failure returns a connection
    // whose status says so.
    if (!mConn)
        throw Error(QStringLiteral("The company at %1 cannot be opened: out of memory").arg(mShownTarget));
    PQsetNoticeProcessor(mConn, &ignoreNotice, nullptr);
    const QString host = QString::fromUtf8(PQhost(mConn));
    const QString port = QString::fromUtf8(PQport(mConn));
    // An empty host leaves only the address to name the server. A host starting with '/' or '@' is
    // a socket directory or abstract socket, where the socket file is .s.PGSQL.<port>.
    if (host.isEmpty())
        mServerName = QStringLiteral("the accounting server of %1").arg(mShownTarget);
    else if (host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        mServerName = QStringLiteral("the accounting server at the socket %1/.s.PGSQL.%2").arg(host, port);
    else
        mServerName = QStringLiteral("the accounting server at %1, port %2").arg(host, port);
    // A constructor that throws does not run the destructor, so the connection is finished here
    // before the error goes on.
    try {
        if (PQstatus(mConn) != CONNECTION_OK)
            failToConnect();
        startSession();
    } catch (...) {
        PQfinish(mConn);
        mConn = nullptr;
        throw;
    }
}

PgConnection::~PgConnection() { PQfinish(mConn); }

QString PgConnection::database() const { return QString::fromUtf8(PQdb(mConn)); }

QString PgConnection::user() const { return QString::fromUtf8(PQuser(mConn)); }

// 30000 gives "30", 1500 gives "1.5".
QString PgConnection::seconds(int milliseconds) const { return QString::number(milliseconds / 1000.0); }

QString PgConnection::connectTimeout() const
{
    // libpq waits at least 2 seconds, whatever a smaller connect_timeout says.
    return QString::number(std::max(2, optionValue(mConn, "connect_timeout").toInt()));
}

void PgConnection::failToConnect() const
{
    // The message is redacted against mTarget before any part of it reaches the text shown.
    const QString message = redactedText(QString::fromUtf8(PQerrorMessage(mConn)), mTarget);
    const QString reason = connectReason(message);
    QString text;
    // Checks run from the most specific; the password ones read the whole message, the rest read
    // only the reason line.
    if (PQconnectionNeedsPassword(mConn))
        text = QStringLiteral("%1 asks for the password of the user %2, and none was found: libpq takes it from the "
                              "password file (~/.pgpass or PGPASSFILE), the service file or PGPASSWORD")
                   .arg(mServerName, user());
    else if (contains(message, "password authentication failed"))
        text = QStringLiteral("%1 refused the password of the user %2").arg(mServerName, user());
    else if (contains(reason, "database") && contains(reason, "does not exist"))
        text = QStringLiteral("%1 has no database %2").arg(mServerName, database());
    else if (contains(reason, "role") && contains(reason, "does not exist"))
        text = QStringLiteral("%1 has no user %2").arg(mServerName, user());
    else if (contains(reason, "timeout expired"))
        text = QStringLiteral("%1 cannot be reached: it did not answer within %2 seconds")
                   .arg(mServerName, connectTimeout());
    else if (contains(reason, "connection refused") || contains(reason, "no such file or directory"))
        text = QStringLiteral("%1 cannot be reached: no server is running there, or it takes no connections (%2)")
                   .arg(mServerName, reason);
    else if (contains(reason, "could not translate host name") || contains(reason, "unreachable") ||
             contains(reason, "no route to host"))
        text = QStringLiteral("%1 cannot be reached (%2)").arg(mServerName, reason);
    else
        text = QStringLiteral("%1 refused the connection: %2").arg(mServerName, reason);
    // mServerName begins in lower case ("the accounting server ..."), so the first letter is
    // raised for a sentence.
    text[0] = text[0].toUpper();
    // Every connect failure carries the same SQLSTATE, 08001, whatever the cause.
    throw Error(text, ErrorLocation::ofFile(mShownTarget), ErrorKind::General, packedSqlState("08001"));
}

// Runs after the first connect and after each reset. The caches are cleared first, else query()
// would execute names the new session does not know.
void PgConnection::startSession()
{
    mPrepared.clear();
    mRefusedShapes.clear();
    // Dates come back as yyyy-mm-dd, and a backslash in a literal is itself, as the statements
    // the program builds expect, whatever the server's defaults.
    run(QStringLiteral("SET DateStyle = ISO, YMD; SET standard_conforming_strings = on; SET statement_timeout = %1")
            .arg(mStatementTimeout));
}

bool PgConnection::isBroken() const { return PQstatus(mConn) != CONNECTION_OK; }

void PgConnection::ensureOpen()
{
    if (!isBroken())
        return;
    // PQreset reconnects with the same parameters; the new session is then set up as the
    // constructor's was.
    PQreset(mConn);
    if (isBroken())
        failToConnect();
    startSession();
}

void PgConnection::setStatementTimeout(int milliseconds)
{
    run(QStringLiteral("SET statement_timeout = %1").arg(milliseconds));
    // The field changes only after the server accepts the setting, so a refused value never
    // reaches the next startSession().
    mStatementTimeout = milliseconds;
}

void PgConnection::run(const QString& sql)
{
    // PQexec takes several statements in one text and returns the last result, or the error that
    // stopped them.
    const PgResult result(PQexec(mConn, sql.toUtf8().constData()));
    if (!result.succeeded())
        throw failure(result, sql);
}

QByteArray PgConnection::preparedName(const QString& sql)
{
    QByteArray name = mPrepared.value(sql);
    if (name.isEmpty()) {
        // Names count up from the cache size, e.g. with two statements prepared the next is
        // brovan_3; prepareShape() numbers the same way and both insert only on success, so a name
        // is never reused within a session.
        name = "brovan_" + QByteArray::number(mPrepared.size() + 1);
        // With zero types given, the server infers every parameter's type.
        const PgResult prepared(PQprepare(mConn, name.constData(), sql.toUtf8().constData(), 0, nullptr));
        if (!prepared.succeeded())
            throw failure(prepared, sql);
        mPrepared.insert(sql, name);
    }
    return name;
}

namespace {

// A statement's parameters as libpq takes them; the texts live as long as this.
struct ParameterTexts {
    explicit ParameterTexts(const QStringList& parameters)
    {
        // The reserve keeps texts from reallocating while values already points into its elements.
        texts.reserve(size_t(parameters.size()));
        for (const QString& p : parameters) {
            texts.push_back(p.toUtf8());
            // A null QString becomes a null pointer, which libpq sends as SQL NULL; an empty
            // non-null one is sent as ''.
            values.push_back(p.isNull() ? nullptr : texts.back().constData());
        }
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
};

} // namespace

// Example: {"a b", null, "x\"y"} gives {"a b",NULL,"x\"y"}.
QString PgConnection::arrayText(const QStringList& values)
{
    QStringList items;
    for (const QString& v : values) {
        if (v.isNull()) {
            items << QStringLiteral("NULL");
            continue;
        }
        QString quoted = v;
        // Backslashes are doubled before quotes are escaped, so the backslash added before a quote
        // is not doubled again.
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
        items << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

PgResult PgConnection::query(const QString& sql, const QStringList& parameters)
{
    const QByteArray name = preparedName(sql);
    const ParameterTexts p(parameters);
    // Parameters go as text, with null lengths and formats; the final 0 asks for text results.
    PgResult result(PQexecPrepared(mConn, name.constData(), int(p.values.size()), p.values.data(), nullptr, nullptr, 0));
    if (!result.succeeded())
        throw failure(result, sql);
    return result;
}

std::vector<PgResult> PgConnection::queryAll(const std::vector<Query>& queries)
{
    // Every statement is prepared before pipeline mode begins, because PQprepare waits for its own
    // answer and that is not allowed in pipeline mode.
    std::vector<QByteArray> names;
    for (const Query& q : queries)
        names.push_back(preparedName(q.sql));
    // An empty list returns before anything is sent.
    if (queries.empty())
        return {};
    if (PQenterPipelineMode(mConn) != 1)
        throw lostConnection();
    bool sent = true;
    // Sending stops at the first statement libpq will not queue; with sent false collectPipeline()
    // reads nothing and throws lostConnection().
    for (size_t i = 0; sent && i < queries.size(); ++i) {
        const ParameterTexts p(queries[i].parameters);
        sent = PQsendQueryPrepared(mConn, names[i].constData(), int(p.values.size()), p.values.data(), nullptr, nullptr,
                                   0) == 1;
    }
    // The sync's PGRES_PIPELINE_SYNC result is how collectPipeline() knows every result is in.
    sent = sent && PQpipelineSync(mConn) == 1;
    std::vector<PgResult> results = collectPipeline(sent, queries.size());
    // Statements after a failure have null results, but the loop throws at the failed one before
    // reaching them.
    for (size_t i = 0; i < results.size(); ++i)
        if (!results[i].succeeded())
            throw failure(results[i], queries[i].sql);
    return results;
}

std::vector<PgResult> PgConnection::collectPipeline(bool sent, size_t count)
{
    // PQgetResult gives each statement's results followed by a null, then the sync. With two
    // statements, r0, null, r1, null, SYNC fills results[0] and results[1]; only the first result
    // at each index is kept.
    std::vector<PgResult> results(count);
    size_t index = 0;
    // Reading stops when the connection breaks; the throw below then drops what was gathered.
    while (sent && !isBroken()) {
        PGresult* r = PQgetResult(mConn);
        if (!r) {
            ++index; // the end of one statement's results
            continue;
        }
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        // A statement skipped after a failure gives an aborted result, not one of its own.
        if (index < results.size() && results[index].isNull() && PQresultStatus(r) != PGRES_PIPELINE_ABORTED)
            results[index] = PgResult(r);
        else
            PQclear(r);
    }
    // Pipeline mode is left on every path, so later synchronous calls such as run() can work.
    PQexitPipelineMode(mConn);
    if (!sent || isBroken())
        throw lostConnection();
    return results;
}

// Unlike preparedName(), a refusal throws only when the connection broke; otherwise it is cached,
// so each text is offered to the server at most once a session. A text already prepared returns
// true, whatever types are passed now.
bool PgConnection::prepareShape(const QString& sql, const std::vector<unsigned>& parameterTypes)
{
    if (mPrepared.contains(sql))
        return true;
    if (mRefusedShapes.contains(sql))
        return false;
    const QByteArray name = "brovan_" + QByteArray::number(mPrepared.size() + 1);
    const PgResult prepared(PQprepare(mConn, name.constData(), sql.toUtf8().constData(), int(parameterTypes.size()),
                                      parameterTypes.empty() ? nullptr : parameterTypes.data()));
    if (!prepared.succeeded()) {
        if (isBroken())
            throw failure(prepared, sql);
        mRefusedShapes.insert(sql);
        return false;
    }
    mPrepared.insert(sql, name);
    return true;
}

std::vector<unsigned> PgConnection::shapeParameterTypes(const QString& sql)
{
    std::vector<unsigned> types;
    if (!prepareShape(sql))
        return types;
    // PQdescribePrepared reports the types the server settled on, inferred ones included.
    const PgResult described(PQdescribePrepared(mConn, mPrepared.value(sql).constData()));
    if (!described.succeeded()) {
        if (isBroken())
            throw failure(described, sql);
        return types;
    }
    for (int p = 0; p < described.parameterCount(); ++p)
        types.push_back(described.parameterType(p));
    return types;
}

std::vector<PgResult> PgConnection::readOnlyAll(const std::vector<ReadOnlyStatement>& statements)
{
    // PQsendQueryParams uses the extended protocol even without parameters, which is what makes
    // the server refuse a second statement in one text.
    const auto send = [&](const QByteArray& statement) {
        return PQsendQueryParams(mConn, statement.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    const auto sendStatement = [&](const ReadOnlyStatement& statement) {
        // A prepared form is sent by the name prepareShape() stored for its text, so that text
        // must be prepared before this call.
        if (!statement.prepared)
            return send(statement.sql.toUtf8());
        const ParameterTexts p(statement.parameters);
        return PQsendQueryPrepared(mConn, mPrepared.value(statement.sql).constData(), int(p.values.size()),
                                   p.values.data(), nullptr, nullptr, 0) == 1;
    };
    // BEGIN, the statements and ROLLBACK go out together and come back together: one round trip.
    // libpq reads what comes back while it waits to send, so a long pipeline cannot jam.
    if (PQenterPipelineMode(mConn) != 1)
        throw lostConnection();
    // A read-only transaction makes the server refuse any write, with SQLSTATE 25006.
    bool sent = send(QByteArrayLiteral("BEGIN READ ONLY"));
    for (size_t i = 0; sent && i < statements.size(); ++i)
        sent = sendStatement(statements[i]);
    sent = sent && send(QByteArrayLiteral("ROLLBACK")) && PQpipelineSync(mConn) == 1;
    // The BEGIN's, each statement's and the ROLLBACK's.
    std::vector<PgResult> results = collectPipeline(sent, statements.size() + 2);
    if (!results.front().succeeded())
        throw failure(results.front(), QStringLiteral("BEGIN READ ONLY"));
    // Only the statements' results are checked; a null one counts as failed.
    const bool allSucceeded = std::all_of(results.begin() + 1, results.end() - 1,
                                          [](const PgResult& r) { return r.succeeded(); });
    if (!allSucceeded) {
        // The failure left the transaction open and aborted; nothing of it may reach the next call.
        run(QStringLiteral("ROLLBACK"));
    }
    // BEGIN's and ROLLBACK's results are dropped, so results[i] answers statements[i].
    results.pop_back();
    results.erase(results.begin());
    return results;
}

Error PgConnection::lostConnection() const
{
    // Only the first line of libpq's redacted message is kept; with none, the parentheses are left
    // out as well.
    const QString reason = redactedText(QString::fromUtf8(PQerrorMessage(mConn)), mTarget).section(QLatin1Char('\n'), 0, 0).trimmed();
    return Error(QStringLiteral("The connection to %1 was lost%2")
                     .arg(mServerName, reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)),
                 ErrorLocation::ofFile(mShownTarget), ErrorKind::General, packedSqlState("08006"));
}

Error PgConnection::failure(const PgResult& result, const QString& sql) const
{
    // A null result means libpq returned none, so the message below is libpq's connection message
    // instead of the server's.
    const QString state = result.isNull() ? QString() : result.sqlState();
    // A broken connection, a connection-class state (08...) or a server shutting down or starting
    // (57P01 to 57P03) all become lostConnection().
    if (isBroken() || state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return lostConnection();
    const QString message = result.isNull() ? redactedText(QString::fromUtf8(PQerrorMessage(mConn)), mTarget).trimmed()
                                            : result.message();
    // A failure without a state is coded as XX000, so its databaseCode is never 0.
    const int code = packedSqlState(state.isEmpty() ? QStringLiteral("XX000") : state);
    const ErrorLocation where = ErrorLocation::ofFile(mShownTarget);
    const QString company = QStringLiteral("The company %1 on %2").arg(database(), mServerName);
    if (state == QLatin1String("55P03"))
        return Error(QStringLiteral("%1 is busy: another workstation has been storing the same document for %2 seconds. "
                                    "Try again when it has finished")
                         .arg(company, seconds(mBusyTimeout)),
                     where, ErrorKind::General, code);
    if (state == QLatin1String("57014"))
        return Error(QStringLiteral("%1 stopped the statement after %2 seconds\n%3")
                         .arg(mServerName, seconds(mStatementTimeout), sql.trimmed()),
                     where, ErrorKind::General, code);
    if (state == QLatin1String("42501"))
        return Error(QStringLiteral("%1 does not allow the user %2 this (%3)").arg(company, user(), message), where,
                     ErrorKind::General, code);
    if (state == QLatin1String("25006"))
        return Error(QStringLiteral("%1 cannot be written: the server takes only reads (%2)").arg(company, message), where,
                     ErrorKind::General, code);
    if (state.startsWith(QLatin1String("53")))
        return Error(QStringLiteral("%1 cannot be written: the server is out of room (%2)").arg(company, message), where,
                     ErrorKind::General, code);
    // Any other state shows the server's message and the statement, with no location.
    return Error(QStringLiteral("%1\n%2").arg(message, sql.trimmed()), {}, ErrorKind::General, code);
}

} // namespace brovan::core
