#pragma once

#include "accounting/accountingserver.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brovan::core {

// What opening the accounting connection leaves for the main window.
struct LoginState {
    std::shared_ptr<AccountingServer> server;   // empty when the server could not be created
    std::optional<int> buildNo;
    std::optional<QString> caption;             // set once the company profile was read
    bool showLoginMessage = false;              // "Please Login Ledrix Accounting..."
    QString failure;                            // why, when the message is due
};

inline const char* const kLoginMessage = "Please Login Ledrix Accounting...";

using ServerFactory = std::function<std::unique_ptr<AccountingServer>()>;

// Creates the server, checks that a user is logged in, reads the company profile for the caption
// ("<title> - <company> [Remark: <remark>]") and the build number. Nobody logged in ends quietly;
// any error ends with showLoginMessage set, keeping what was done before it. Never throws.
LoginState checkLogin(const QString& applicationTitle, const ServerFactory& createServer);

} // namespace brovan::core
