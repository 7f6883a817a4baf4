#pragma once
// The real stand-in server, with every statement it was sent written down.

#include "accounting/companytarget.h"
#include "table/table.h"

#include <QStringList>

namespace brovan::core::testing {

class RecordingServer final : public AccountingServer {
public:
    // The company file or the database the target names.
    explicit RecordingServer(const QString& company)
        : mOwned(openCompanyTarget(company, Locale::fromName(QStringLiteral("en_GB")))), mServer(*mOwned) {}

    bool isLogin() const override { return mServer.isLogin(); }
    int buildNo() const override { return mBuildNo ? *mBuildNo : mServer.buildNo(); }
    std::unique_ptr<Table> execute(const QString& statement) override
    {
        statements << statement;
        return mServer.execute(statement);
    }
    BizObject& bizObject(const QString& docType) override { return mServer.bizObject(docType); }

    // Answers buildNo() with this number instead of the company's.
    void setBuildNo(int build) { mBuildNo = build; }

    QStringList statements;

private:
    std::unique_ptr<AccountingServer> mOwned;
    AccountingServer& mServer;
    std::optional<int> mBuildNo;
};

} // namespace brovan::core::testing
