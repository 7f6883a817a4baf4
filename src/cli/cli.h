#pragma once

#include "common/locale.h"

#include <QStringList>

#include <stdexcept>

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
    core::Locale locale;
};

using Command = int (*)(Context&, Args&);

int runOption(Context& ctx, Args& args);
int runDemoCompany(Context& ctx, Args& args);
int runSheets(Context& ctx, Args& args);
int runRead(Context& ctx, Args& args);
int runLoad(Context& ctx, Args& args);

} // namespace brovan::cli
