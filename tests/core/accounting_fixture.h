#pragma once
// A small company, a file in a fresh temporary folder or a database of the tests' own PostgreSQL
// server, for the tests of the accounting interface and of what talks through it.

#include "accounting/sqlite/companyschema.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "postgres_fixture.h"
#include "smallcompanyrows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brovan::core::testing {


// The kinds of company a test can run on: the company file, or a database on the tests' own
// PostgreSQL server (started when a test first asks for one).
enum class CompanyKind { File, Server };

inline std::string companyKindName(const ::testing::TestParamInfo<CompanyKind>& info)
{
    return info.param == CompanyKind::File ? "CompanyFile" : "PostgreSQL";
}

class SmallCompany {
public:
    explicit SmallCompany(CompanyKind kind = CompanyKind::File) : mKind(kind)
    {
        EXPECT_TRUE(mDir.isValid());
        if (kind == CompanyKind::Server) {
            mServerCompany = std::make_unique<PostgresCompany>();
            mPath = mServerCompany->uri();
            return;
        }
        mPath = mDir.filePath(QStringLiteral("company.db"));
        SqliteDatabase db(mPath, SqliteDatabase::Mode::CreateNew);
        createCompanySchema(db);
        db.exec(QString::fromUtf8(kSmallCompanyRows));
    }

    // What names the company: the file's path or the database's URI.
    const QString& path() const { return mPath; }
    CompanyKind kind() const { return mKind; }
    // A folder of the test's own, for sheets and options.
    QString filePath(const QString& name) const { return mDir.filePath(name); }
    QString folder() const { return mDir.path(); }

    // Runs statements straight on the company, beside the server under test.
    void exec(const QString& sql) const
    {
        if (mServerCompany) {
            mServerCompany->exec(sql);
            return;
        }
        SqliteDatabase db(mPath, SqliteDatabase::Mode::OpenExisting);
        db.exec(sql);
    }

private:
    CompanyKind mKind;
    QTemporaryDir mDir;
    QString mPath;
    std::unique_ptr<PostgresCompany> mServerCompany;
};

} // namespace brovan::core::testing
