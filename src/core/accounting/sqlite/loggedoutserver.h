#pragma once

#include "accounting/accountingserver.h"

namespace brovan::core {

// The accounting system with nobody logged in: it answers isLogin() and refuses everything else.
class LoggedOutServer final : public AccountingServer {
public:
    bool isLogin() const override { return false; }
    // Each throws Error "Not logged in to an accounting company".
    int buildNo() const override;
    std::unique_ptr<Table> execute(const QString& statement) override;
    BizObject& bizObject(const QString& docType) override;
};

} // namespace brovan::core
