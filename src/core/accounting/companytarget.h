#pragma once

#include "accounting/accountingserver.h"
#include "common/locale.h"

#include <QString>

#include <memory>

namespace brovan::core {

// A company is named by a file path (the embedded SQLite company) or by a postgresql:// or
// postgres:// URI (a shared company on a PostgreSQL server). The same text names it wherever a
// company is named.

// True for a postgresql:// or postgres:// URI, the scheme in any letter case.
bool isServerTarget(const QString& target);

// The target as messages show it: a URI without the password of its user part or of a
// "password" or "sslpassword" parameter; a file path as it is.
QString redactedTarget(const QString& target);

// A text (a message of libpq, which may quote the URI) with every trace of the target's password
// taken out: the target shown redacted, the password itself, written or percent-decoded, as "***".
QString redactedText(const QString& text, const QString& target);

// Opens the company the target names: the PostgreSQL company for a URI, else the company file.
// Throws Error in the user's words, a URI never shown with its password.
std::unique_ptr<AccountingServer> openCompanyTarget(const QString& target, const Locale& locale);

// The company that the stand-in's login settings name under "Company" (a file or a URI), or a
// server that is not logged in when none is named. Throws Error as openCompanyTarget, saying
// where the name is kept.
std::unique_ptr<AccountingServer> connectLoggedInCompany(const Locale& locale);

} // namespace brovan::core
