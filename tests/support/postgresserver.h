#pragma once
// A PostgreSQL server of the test run's own: a new cluster in a temporary folder, listening on a
// Unix socket there and on no TCP port, started at its first use and stopped when the tests end.
// One per test executable. As root (CI) the server runs as the user postgres, which the
// postgresql package makes; it refuses to run as root. Needs BROVAN_PG_BINDIR (initdb, postgres)
// and libpq.
//
// If the test process dies, the kernel sends the server SIGTERM, so no server outlives its tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace brovan::test {

class PostgresServer {
public:
    // The superuser of the cluster, reached over the socket without a password.
    static constexpr const char* kSuperuser = "postgres";

    static PostgresServer& instance()
    {
        std::unique_ptr<PostgresServer>& server = slot();
        if (!server)
            server.reset(new PostgresServer);
        return *server;
    }
    // Stops the server, if one was started.
    static void shutdown() { slot().reset(); }

    ~PostgresServer()
    {
        if (mServer.state() != QProcess::NotRunning) {
            // Fast shutdown: the clients' sessions are rolled back, the cluster is thrown away.
            ::kill(pid_t(mServer.processId()), SIGINT);
            if (!mServer.waitForFinished(30000))
                mServer.kill();
            mServer.waitForFinished(5000);
        }
    }

    const QString& socketFolder() const { return mSocketFolder; }

    // A URI of a database on this server; the password, when given, written into it.
    QString uri(const QString& database, const QString& user = QString::fromLatin1(kSuperuser),
                const QString& password = {}) const
    {
        QString who = QString::fromLatin1(QUrl::toPercentEncoding(user));
        if (!password.isEmpty())
            who += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(password));
        return QStringLiteral("postgresql://%1@%2/%3")
            .arg(who, QString::fromLatin1(QUrl::toPercentEncoding(mSocketFolder)), database);
    }

    // A new empty database of that name (an old one of the name is dropped first); its URI.
    QString createDatabase(const QString& name)
    {
        exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
        return uri(name);
    }

    // Runs statements as the superuser; throws with the server's message when one fails.
    void exec(const QString& database, const QString& sql) const
    {
        PGconn* conn = PQconnectdb(uri(database).toUtf8().constData());
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error("cannot connect to the test server: " + why);
        }
        PGresult* result = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        const std::string why = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error("test server refused " + sql.left(200).toStdString() + ": " + why);
    }

    // The first column of the first row of a query run as the superuser, empty when none.
    QString value(const QString& database, const QString& sql) const
    {
        PGconn* conn = PQconnectdb(uri(database).toUtf8().constData());
        PGresult* result = PQexec(conn, sql.toUtf8().constData());
        QString out;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            out = QString::fromUtf8(PQgetvalue(result, 0, 0));
        else if (PQresultStatus(result) != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql.toStdString() << ": " << PQresultErrorMessage(result) << PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        return out;
    }

private:
    static std::unique_ptr<PostgresServer>& slot()
    {
        static std::unique_ptr<PostgresServer> server;
        return server;
    }

    PostgresServer()
    {
        if (!mDir.isValid())
            throw std::runtime_error("cannot make a temporary folder for the test server");
        mSocketFolder = mDir.path();
        const QString data = mDir.filePath(QStringLiteral("data"));
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam(kSuperuser);
            if (!pw)
                throw std::runtime_error("running as root, the test server needs the user postgres "
                                         "(made by the postgresql-15 package)");
            mUid = pw->pw_uid;
            mGid = pw->pw_gid;
            if (::chown(mSocketFolder.toLocal8Bit().constData(), mUid, mGid) != 0)
                throw std::runtime_error("cannot give the test server's folder to the user postgres");
        }
        run(QStringLiteral("initdb"), {"-D", data, "-U", kSuperuser, "-E", "UTF8", "--locale=C", "--no-sync",
                                       "--auth-local=trust", "--auth-host=reject"});
        // The superuser needs no password; every other user gives one, so the tests can get a
        // password wrong.
        writeFile(data + QStringLiteral("/pg_hba.conf"),
                  "local all postgres trust\nlocal all all scram-sha-256\n");
        QFile conf(data + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append) ||
            conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nport = 5432\n"
                                      "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                                      "max_connections = 60\n")
                           .arg(mSocketFolder)
                           .toUtf8()) < 0 ||
            !conf.flush())
            throw std::runtime_error("cannot configure the test server");
        conf.close();

        mServer.setProgram(QStringLiteral(BROVAN_PG_BINDIR "/postgres"));
        mServer.setArguments({QStringLiteral("-D"), data});
        mServer.setWorkingDirectory(mSocketFolder);
        mServer.setStandardOutputFile(mDir.filePath(QStringLiteral("server.log")));
        mServer.setStandardErrorFile(mDir.filePath(QStringLiteral("server.log")), QIODevice::Append);
        mServer.setChildProcessModifier(childSetup(mUid, mGid, true));
        mServer.start();
        if (!mServer.waitForStarted(10000))
            throw std::runtime_error("cannot start the test server: " + mServer.errorString().toStdString());
        const QByteArray ping = QStringLiteral("host=%1 dbname=postgres user=postgres").arg(mSocketFolder).toUtf8();
        for (int i = 0; i < 300 && PQping(ping.constData()) != PQPING_OK; ++i) {
            if (mServer.state() == QProcess::NotRunning)
                throw std::runtime_error("the test server stopped at once: " + log());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (PQping(ping.constData()) != PQPING_OK)
            throw std::runtime_error("the test server did not start within 30 seconds: " + log());
    }

    // In the child before it runs the program: as postgres when the tests run as root, and ended
    // by the kernel when the test process ends.
    static std::function<void()> childSetup(uid_t uid, gid_t gid, bool dieWithParent)
    {
        return [uid, gid, dieWithParent] {
            if (uid != 0) {
                gid_t groups[] = {gid};
                if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            }
            // After the change of user, which clears it.
            if (dieWithParent)
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        };
    }

    void run(const QString& tool, const QStringList& arguments)
    {
        QProcess p;
        p.setProgram(QStringLiteral(BROVAN_PG_BINDIR "/") + tool);
        p.setArguments(arguments);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(mSocketFolder);
        p.setChildProcessModifier(childSetup(mUid, mGid, false));
        p.start();
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(tool.toStdString() + " failed: " + p.readAll().toStdString() +
                                     p.errorString().toStdString());
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    std::string log() const
    {
        QFile f(mDir.filePath(QStringLiteral("server.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().right(2000).toStdString() : std::string();
    }

    QTemporaryDir mDir{QDir::tempPath() + QStringLiteral("/brovan-pg-XXXXXX")};
    QString mSocketFolder;
    uid_t mUid = 0;
    gid_t mGid = 0;
    QProcess mServer;
};

// Stops the server when the tests end, while the program's objects are still there.
class PostgresServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PostgresServer::shutdown(); }
};
inline ::testing::Environment* const kPostgresServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresServerEnvironment);

} // namespace brovan::test
