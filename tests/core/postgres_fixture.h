#pragma once
// A small company (the rows of accounting_fixture.h) in a new database of the tests' own
// PostgreSQL server.

#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/postgrescompanyschema.h"
#include "smallcompanyrows.h"
#include "postgresserver.h"

#include <QString>

namespace brovan::core::testing {

class PostgresCompany {
public:
    PostgresCompany() : mName(QStringLiteral("company_%1").arg(++serial()))
    {
        brovan::test::PostgresServer& server = brovan::test::PostgresServer::instance();
        // Copying a finished company is much quicker than building one for each test.
        static const bool templateMade = [&] {
            PgConnection db(server.createDatabase(QStringLiteral("small_company")));
            createCompanySchema(db);
            db.run(QString::fromUtf8(kSmallCompanyRows));
            return true;
        }();
        (void)templateMade;
        server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 TEMPLATE small_company").arg(mName));
        mUri = server.uri(mName);
    }
    ~PostgresCompany()
    {
        try {
            brovan::test::PostgresServer::instance().exec(
                QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(mName));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    PostgresCompany(const PostgresCompany&) = delete;
    PostgresCompany& operator=(const PostgresCompany&) = delete;

    const QString& uri() const { return mUri; }
    const QString& name() const { return mName; }
    // Runs statements straight on the database as the server's superuser, beside the server
    // under test.
    void exec(const QString& sql) const { brovan::test::PostgresServer::instance().exec(mName, sql); }
    QString value(const QString& sql) const { return brovan::test::PostgresServer::instance().value(mName, sql); }

private:
    static int& serial()
    {
        static int n = 0;
        return n;
    }

    QString mName;
    QString mUri;
};

} // namespace brovan::core::testing
