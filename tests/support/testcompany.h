#pragma once
// A company the command-line tests make with brovan-batch and then read directly, as the
// accounting system itself would: a company file, or a database on the tests' own PostgreSQL
// server. Tests run over both kinds through a parameter.

#include "postgresserver.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace brovan::test {

enum class CompanyKind { File, Server };

inline std::string companyKindName(const ::testing::TestParamInfo<CompanyKind>& info)
{
    return info.param == CompanyKind::File ? "CompanyFile" : "PostgreSQL";
}

class TestCompany {
public:
    // Names a company that does not exist yet: `name`.db in the folder, or a new empty database.
    TestCompany(CompanyKind kind, const QString& folder, const QString& name) : mKind(kind)
    {
        if (kind == CompanyKind::File) {
            mTarget = folder + QLatin1Char('/') + name + QStringLiteral(".db");
        } else {
            mDatabase = QStringLiteral("%1_%2").arg(name).arg(++serial());
            mTarget = PostgresServer::instance().createDatabase(mDatabase);
        }
    }
    ~TestCompany()
    {
        if (mKind == CompanyKind::Server)
            dropDatabase(mDatabase);
    }
    TestCompany(const TestCompany&) = delete;
    TestCompany& operator=(const TestCompany&) = delete;

    CompanyKind kind() const { return mKind; }
    // What --company and demo-company take.
    const QString& target() const { return mTarget; }

    // Each row's columns as text (null as empty); a failure, and no rows, when the query fails.
    std::vector<QStringList> rows(const QByteArray& sql) const
    {
        return mKind == CompanyKind::File ? fileRows(sql) : serverRows(sql);
    }
    QString value(const QByteArray& sql) const
    {
        const std::vector<QStringList> r = rows(sql);
        return r.empty() || r[0].isEmpty() ? QString() : r[0][0];
    }

    // Keeps the company as it is now, to be put back by restore().
    void keep()
    {
        if (mKind == CompanyKind::File) {
            QFile::remove(mTarget + QStringLiteral(".kept"));
            ASSERT_TRUE(QFile::copy(mTarget, mTarget + QStringLiteral(".kept")));
        } else {
            dropDatabase(mDatabase + QStringLiteral("_kept"));
            PostgresServer::instance().exec(QStringLiteral("postgres"),
                                            QStringLiteral("CREATE DATABASE %1_kept TEMPLATE %1").arg(mDatabase));
        }
    }
    void restore()
    {
        if (mKind == CompanyKind::File) {
            ASSERT_TRUE(QFile::remove(mTarget));
            ASSERT_TRUE(QFile::copy(mTarget + QStringLiteral(".kept"), mTarget));
        } else {
            dropDatabase(mDatabase);
            PostgresServer::instance().exec(QStringLiteral("postgres"),
                                            QStringLiteral("CREATE DATABASE %1 TEMPLATE %1_kept").arg(mDatabase));
        }
    }

private:
    static int& serial()
    {
        static int n = 0;
        return n;
    }
    static void dropDatabase(const QString& name)
    {
        try {
            PostgresServer::instance().exec(QStringLiteral("postgres"),
                                            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    std::vector<QStringList> fileRows(const QByteArray& sql) const
    {
        std::vector<QStringList> out;
        sqlite3* db = nullptr;
        // Read-write: a journal left by a killed process is rolled back on the first read.
        if (sqlite3_open_v2(QFile::encodeName(mTarget).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << mTarget.toStdString() << ": " << sqlite3_errmsg(db);
            sqlite3_close(db);
            return out;
        }
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.constData() << ": " << sqlite3_errmsg(db);
            sqlite3_close(db);
            return out;
        }
        int rc = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            out.push_back(row);
        }
        if (rc != SQLITE_DONE)
            ADD_FAILURE() << sql.constData() << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    std::vector<QStringList> serverRows(const QByteArray& sql) const
    {
        std::vector<QStringList> out;
        PGconn* conn = PQconnectdb(PostgresServer::instance().uri(mDatabase).toUtf8().constData());
        PGresult* result = PQexec(conn, sql.constData());
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            for (int r = 0; r < PQntuples(result); ++r) {
                QStringList row;
                for (int c = 0; c < PQnfields(result); ++c)
                    row << QString::fromUtf8(PQgetvalue(result, r, c));
                out.push_back(row);
            }
        } else {
            ADD_FAILURE() << sql.constData() << ": " << PQresultErrorMessage(result) << PQerrorMessage(conn);
        }
        PQclear(result);
        PQfinish(conn);
        return out;
    }

    CompanyKind mKind;
    QString mTarget;
    QString mDatabase;
};

} // namespace brovan::test
