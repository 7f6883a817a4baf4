#include "accounting/connection.h"
#include "accounting/companytarget.h"
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "common/error.h"
#include "postgres_fixture.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

const QString kTitle = "Ledrix Acc Brovan Import";

class Connection : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // The login settings in a folder of this test's own: ctest runs other cases of this suite in
    // other processes at the same time, each logging in to a company of its own.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    }
    void TearDown() override
    {
        QSettings(SqliteAccountingServer::settingsOrganization(), SqliteAccountingServer::settingsApplication()).clear();
    }

    // A company file holding the statements given.
    QString company(const QString& name, const QString& sql)
    {
        const QString path = dir.filePath(name);
        SqliteDatabase db(path, SqliteDatabase::Mode::CreateNew);
        db.exec(sql);
        return path;
    }

    void logIn(const QString& path)
    {
        QSettings(SqliteAccountingServer::settingsOrganization(), SqliteAccountingServer::settingsApplication())
            .setValue(SqliteAccountingServer::settingsCompanyKey(), path);
    }

    // As the program connects: to a company file or a postgresql:// URI, whichever the setting names.
    static LoginState check() { return checkLogin(kTitle, [] { return connectLoggedInCompany(Locale::fromName(QStringLiteral("en_GB"))); }); }
};

} // namespace

TEST_F(Connection, profileFillsTheCaptionAndTheBuildNumberIsKept)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* caption;
    };
    const Case cases[] = {
        {"sy_profile",
         "CREATE TABLE SY_PROFILE(CompanyName TEXT, Remark TEXT, Address TEXT);"
         "INSERT INTO SY_PROFILE VALUES('Nimbrel Trading', 'Main branch', 'x');"
         "CREATE TABLE SY_SERVER(BuildNo INTEGER); INSERT INTO SY_SERVER VALUES(782);",
         "Ledrix Acc Brovan Import - Nimbrel Trading [Remark: Main branch]"},
        {"profile_only",
         "CREATE TABLE PROFILE(CompanyName TEXT, Remark TEXT);"
         "INSERT INTO PROFILE VALUES('Old Books', 'legacy');"
         "CREATE TABLE SY_SERVER(BuildNo INTEGER); INSERT INTO SY_SERVER VALUES(781);",
         "Ledrix Acc Brovan Import - Old Books [Remark: legacy]"},
        {"null_remark",
         "CREATE TABLE SY_PROFILE(CompanyName TEXT, Remark TEXT);"
         "INSERT INTO SY_PROFILE VALUES('No Remark Ltd', NULL);"
         "CREATE TABLE SY_SERVER(BuildNo INTEGER); INSERT INTO SY_SERVER VALUES(790);",
         "Ledrix Acc Brovan Import - No Remark Ltd [Remark: ]"},
    };
    for (const Case& c : cases) {
        logIn(company(QString(c.name) + ".db", c.sql));
        const LoginState state = check();
        EXPECT_FALSE(state.showLoginMessage) << c.name << ": " << state.failure.toStdString();
        ASSERT_TRUE(state.caption) << c.name;
        EXPECT_EQ(*state.caption, c.caption);
        ASSERT_TRUE(state.buildNo) << c.name;
        EXPECT_TRUE(state.server);
    }
}

TEST_F(Connection, nobodyLoggedInIsQuiet)
{
    const LoginState state = check();
    EXPECT_FALSE(state.showLoginMessage);
    EXPECT_FALSE(state.caption);
    EXPECT_FALSE(state.buildNo);
    ASSERT_TRUE(state.server);
    EXPECT_FALSE(state.server->isLogin());
}

TEST_F(Connection, aCompanyThatCannotBeOpenedShowsTheMessage)
{
    const QString notDb = dir.filePath("notes.db");
    QFile f(notDb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a database, just some text that is long enough to have a header page");
    f.close();
    for (const QString& path : {dir.filePath("missing.db"), notDb}) {
        logIn(path);
        const LoginState state = check();
        EXPECT_TRUE(state.showLoginMessage) << path.toStdString();
        EXPECT_FALSE(state.caption);
        EXPECT_FALSE(state.server);
        EXPECT_TRUE(state.failure.contains(path)) << state.failure.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
}

TEST_F(Connection, aFailureAfterTheCaptionKeepsItAndStillShowsTheMessage)
{
    // No SY_SERVER table: the build number cannot be read.
    logIn(company("nobuild.db", "CREATE TABLE SY_PROFILE(CompanyName TEXT, Remark TEXT);"
                                "INSERT INTO SY_PROFILE VALUES('Half Set Up', 'r');"));
    LoginState state = check();
    EXPECT_TRUE(state.showLoginMessage);
    ASSERT_TRUE(state.caption);
    EXPECT_EQ(*state.caption, "Ledrix Acc Brovan Import - Half Set Up [Remark: r]");
    EXPECT_FALSE(state.buildNo);

    // Neither profile table: the second query's error ends the check.
    logIn(company("noprofile.db", "CREATE TABLE SY_SERVER(BuildNo INTEGER); INSERT INTO SY_SERVER VALUES(1);"));
    state = check();
    EXPECT_TRUE(state.showLoginMessage);
    EXPECT_FALSE(state.caption);
}

TEST_F(Connection, aLoginNamingACompanyOnAServerFillsTheCaptionAndAServerThatIsDownIsNamedWithoutItsPassword)
{
    const brovan::core::testing::PostgresCompany server;
    logIn(server.uri());
    LoginState state = check();
    EXPECT_FALSE(state.showLoginMessage) << state.failure.toStdString();
    ASSERT_TRUE(state.caption);
    EXPECT_EQ(*state.caption, "Ledrix Acc Brovan Import - Test Trading Sdn Bhd [Remark: Test only]");
    EXPECT_EQ(state.buildNo, 782);
    ASSERT_TRUE(state.server);
    EXPECT_TRUE(state.server->isLogin());

    // No server listens at that socket folder.
    logIn(QStringLiteral("postgresql://clerk:Se%40cret@/books?host=%1&connect_timeout=5").arg(dir.path()));
    state = check();
    EXPECT_TRUE(state.showLoginMessage);
    EXPECT_FALSE(state.caption);
    EXPECT_TRUE(state.failure.contains(dir.path())) << state.failure.toStdString();
    EXPECT_TRUE(state.failure.contains("LedrixAcc")) << "where the company is named: " << state.failure.toStdString();
    EXPECT_FALSE(state.failure.contains("Se%40cret") || state.failure.contains("Se@cret")) << state.failure.toStdString();
}
