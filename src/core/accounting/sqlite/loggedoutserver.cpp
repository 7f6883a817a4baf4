/*
 * Makes each overridden member except isLogin throw the same Error, through one noreturn helper,
 * so none ever returns.
 */
#include "accounting/sqlite/loggedoutserver.h"

#include "common/error.h"

namespace brovan::core {

namespace {

[[noreturn]] void refuse() { throw Error(QStringLiteral("Not logged in to an accounting company")); }

} // namespace

int LoggedOutServer::buildNo() const { refuse(); }

std::unique_ptr<Table> LoggedOutServer::execute(const QString&) { refuse(); }

BizObject& LoggedOutServer::bizObject(const QString&) { refuse(); }

} // namespace brovan::core
