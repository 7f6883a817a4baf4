/*
 * Hands a command the host's accounting connection, or throws an Error naming what cannot be done
 * and the application to restart when there is none.
 */
#include "windowhost.h"

#include "accounting/accountingserver.h"
#include "common/appinfo.h"
#include "common/error.h"

namespace brovan::ui {

std::shared_ptr<core::AccountingServer> WindowHost::connectedServer(const QString& consequence) const
{
    std::shared_ptr<core::AccountingServer> connected = server();
    // The null check comes first, so isLogin is never called through an empty pointer.
    if (!connected || !connected->isLogin())
        throw core::Error(QStringLiteral("The accounting system is not connected, so %1. "
                                         "Log in to Ledrix Accounting and open the company, then start %2 again")
                              .arg(consequence, core::applicationTitle()));
    return connected;
}

} // namespace brovan::ui
