#pragma once

#include "common/doctype.h"
#include "common/locale.h"
#include "intake/recordrange.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace brovan::core {
class AccountingServer;
class ImportSession;
} // namespace brovan::core

namespace brovan::cli {

// Wrong usage: exit status 2, with the usage text.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The arguments of one command, consumed as they are read so leftovers can be refused.
class Args {
public:
    explicit Args(QStringList args) : mArgs(std::move(args)) {}
    // The value of "--name VALUE" (or "--name=VALUE"), removed from the list; empty when absent.
    std::optional<QString> option(const QString& name);
    bool flag(const QString& name);
    // The next positional argument; throws UsageError naming what was expected.
    QString positional(const QString& what);
    int integerOption(const QString& name, int fallback);
    // Throws UsageError when anything was not consumed.
    void finish() const;

private:
    QStringList mArgs;
};

struct Context {
    QString company;        // empty: the company the stand-in is logged into
    QString optionsFile;
    core::Locale locale{QLocale::system()};
};

using Command = int (*)(Context&, Args&);

// FILE --type T [--sheet N] [--sep C] [--from N] [--to N]: what the import commands read.
struct ImportArgs {
    QString file;
    core::DocType type = core::DocType::SalesInvoice;
    std::optional<QString> separator;   // absent: as the window chooses (CSVChar for .csv and .txt)
    int sheet = 0;
    core::RecordRange range;
};
ImportArgs importArgs(Args& args, const QString& command);
// Steps 1 and 2 of the import window.
void loadLines(core::ImportSession& session, const ImportArgs& a);
// The company given by --company, else the one the accounting stand-in is logged into.
std::unique_ptr<core::AccountingServer> openCompany(const Context& ctx);

int runOption(Context& ctx, Args& args);
int runDemoCompany(Context& ctx, Args& args);
int runSheets(Context& ctx, Args& args);
int runRead(Context& ctx, Args& args);
int runLoad(Context& ctx, Args& args);
int runVerify(Context& ctx, Args& args);
int runPost(Context& ctx, Args& args);
int runExportCreditNotes(Context& ctx, Args& args);

} // namespace brovan::cli
