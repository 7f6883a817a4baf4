#include "accounting/companytarget.h"

#include "accounting/postgres/postgresaccountingserver.h"
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting_fixture.h"
#include "common/error.h"
#include "postgres_fixture.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;
using brovan::core::testing::PostgresCompany;
using brovan::core::testing::SmallCompany;

namespace {

const Locale kLocale = Locale::fromName(QStringLiteral("en_GB"));

} // namespace

TEST(CompanyTarget, aUriIsShownWithoutItsPasswordHoweverItIsWritten)
{
    struct Case {
        const char* target;
        const char* shown;
    };
    for (const Case& c : {
             Case{"postgresql://clerk:Sesame@db.office:5432/company", "postgresql://clerk@db.office:5432/company"},
             Case{"postgres://clerk:p%40ss@db/company?sslmode=require", "postgres://clerk@db/company?sslmode=require"},
             Case{"postgresql://db/company?user=clerk&password=Sesame&sslmode=verify-full",
                  "postgresql://db/company?user=clerk&sslmode=verify-full"},
             Case{"postgresql://db/company?PASSWORD=Sesame", "postgresql://db/company"},
             Case{"postgresql://db/company?sslpassword=Sesame&sslmode=require", "postgresql://db/company?sslmode=require"},
             // A password holding what ends a user part elsewhere is cut off whole.
             Case{"postgresql://clerk:Ses@me@db/company", "postgresql://clerk@db/company"},
             Case{"postgresql://clerk:Ses/ame@db/company", "postgresql://clerk@db/company"},
             Case{"postgresql://clerk:Ses?ame@db/company", "postgresql://clerk@db/company"},
             Case{"PostgreSQL://clerk:Sesame@db/company", "PostgreSQL://clerk@db/company"},
             // Nothing to take away.
             Case{"postgresql://clerk@db/company", "postgresql://clerk@db/company"},
             Case{"postgresql:///company?host=/var/run/postgresql", "postgresql:///company?host=/var/run/postgresql"},
             Case{"/home/clerk/company.db", "/home/clerk/company.db"},
             Case{"C:/Users/clerk:Sesame@office.db", "C:/Users/clerk:Sesame@office.db"},
         }) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(redactedTarget(QString::fromUtf8(c.target)), QString::fromUtf8(c.shown));
    }
    // A message quoting the URI, or the password alone, written or decoded, keeps none of it.
    const QString target = QStringLiteral("postgresql://clerk:p%40ss-word@db/company");
    const QString message = QStringLiteral("invalid URI: \"%1\"; value \"p@ss-word\"; value \"p%40ss-word\"").arg(target);
    EXPECT_EQ(redactedText(message, target),
              "invalid URI: \"postgresql://clerk@db/company\"; value \"***\"; value \"***\"");
}

TEST(CompanyTarget, aUriNamesAServerCompanyAndAnythingElseAFile)
{
    for (const char* target : {"postgresql://db/company", "postgres://db/company", "POSTGRESQL:///company"})
        EXPECT_TRUE(isServerTarget(QString::fromUtf8(target))) << target;
    for (const char* target : {"company.db", "/srv/postgresql://x", "postgresql:/db", "mysql://db/company", ""})
        EXPECT_FALSE(isServerTarget(QString::fromUtf8(target))) << target;

    SmallCompany file;
    PostgresCompany shared;
    const std::unique_ptr<AccountingServer> fromFile = openCompanyTarget(file.path(), kLocale);
    const std::unique_ptr<AccountingServer> fromServer = openCompanyTarget(shared.uri(), kLocale);
    EXPECT_NE(dynamic_cast<SqliteAccountingServer*>(fromFile.get()), nullptr);
    EXPECT_NE(dynamic_cast<PostgresAccountingServer*>(fromServer.get()), nullptr);
    for (AccountingServer* server : {fromFile.get(), fromServer.get()}) {
        EXPECT_EQ(server->buildNo(), 782);
        EXPECT_EQ(server->execute("SELECT CompanyName FROM SY_PROFILE")->value(0, "CompanyName").toText(),
                  "Test Trading Sdn Bhd");
    }
}

TEST(CompanyTarget, theLoginSettingsNameAFileOrAUri)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    const auto nameCompany = [](const QString& company) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, SqliteAccountingServer::settingsOrganization(),
                           SqliteAccountingServer::settingsApplication());
        settings.setValue(SqliteAccountingServer::settingsCompanyKey(), company);
        settings.sync();
    };
    SmallCompany file;
    PostgresCompany shared;

    nameCompany(QString());
    EXPECT_FALSE(connectLoggedInCompany(kLocale)->isLogin());
    nameCompany(file.path());
    EXPECT_EQ(connectLoggedInCompany(kLocale)->buildNo(), 782);
    nameCompany(shared.uri());
    const std::unique_ptr<AccountingServer> server = connectLoggedInCompany(kLocale);
    EXPECT_NE(dynamic_cast<PostgresAccountingServer*>(server.get()), nullptr);
    EXPECT_EQ(server->buildNo(), 782);

    // A company that cannot be opened: said where it is named, never with the password.
    const QString missing = brovan::test::PostgresServer::instance().uri("nowhere", "postgres", "Sesame");
    nameCompany(missing);
    try {
        connectLoggedInCompany(kLocale);
        ADD_FAILURE() << "opened a company that does not exist";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("has no database nowhere")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(settingsDir.path())) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains("Sesame")) << e.text().toStdString();
        EXPECT_EQ(e.where().file, redactedTarget(missing));
    }
}
