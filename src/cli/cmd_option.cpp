#include "cli.h"

#include "options/optionsstore.h"

#include <QTextStream>

namespace brovan::cli {

int runOption(Context& ctx, Args& args)
{
    const QString verb = args.positional(QStringLiteral("get or set"));
    if (verb == QLatin1String("get")) {
        const QString key = args.positional(QStringLiteral("KEY"));
        args.finish();
        QTextStream(stdout) << core::ReadOption(ctx.optionsFile, key) << Qt::endl;
        return 0;
    }
    if (verb == QLatin1String("set")) {
        const QString type = args.option(QStringLiteral("--type")).value_or(QStringLiteral("Memo"));
        const QString key = args.positional(QStringLiteral("KEY"));
        const QString value = args.positional(QStringLiteral("VALUE"));
        args.finish();
        core::WriteOption(ctx.optionsFile, key, value, type);
        return 0;
    }
    throw UsageError(QStringLiteral("option needs get or set, not '%1'").arg(verb));
}

int runDemoCompany(Context&, Args&)
{
    throw UsageError(QStringLiteral("demo-company is not available in this build"));
}

} // namespace brovan::cli
