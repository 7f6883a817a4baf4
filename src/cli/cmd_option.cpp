/*
 * Runs two commands. "option get/set" reads or writes one key of the options file. demo-company
 * builds a demo company at a target and prints its counts, then each sample file with its document
 * type, document count and any failures.
 */
#include "cli.h"

#include "demo/demotarget.h"
#include "options/optionsstore.h"

#include <QTextStream>

namespace brovan::cli {

int runOption(Context& ctx, Args& args)
{
    // The verb is the first positional word. Only "get" and "set" are accepted, and anything else
    // is named in the UsageError.
    const QString verb = args.positional(QStringLiteral("get or set"));
    if (verb == QLatin1String("get")) {
        const QString key = args.positional(QStringLiteral("KEY"));
        args.finish();
        QTextStream(stdout) << core::readOption(ctx.optionsFile, key) << Qt::endl;
        return 0;
    }
    if (verb == QLatin1String("set")) {
        // --type is taken before the positionals. Otherwise the value in "set --type Text KEY
        // VALUE" would be read as KEY, since positional only skips words starting with "--".
        // Without --type the value is written as Memo.
        const QString type = args.option(QStringLiteral("--type")).value_or(QStringLiteral("Memo"));
        const QString key = args.positional(QStringLiteral("KEY"));
        const QString value = args.positional(QStringLiteral("VALUE"));
        args.finish();
        core::writeOption(ctx.optionsFile, key, value, type);
        return 0;
    }
    throw UsageError(QStringLiteral("option needs get or set, not '%1'").arg(verb));
}

int runDemoCompany(Context& ctx, Args& args)
{
    // --samples is read before TARGET for the same reason, so its value is never taken as the
    // target. An absent --samples gives an empty string.
    const QString samples = args.option(QStringLiteral("--samples")).value_or(QString());
    const QString target = args.positional(QStringLiteral("TARGET"));
    args.finish();
    const core::DemoCompanyResult result = core::createDemoCompanyAt(target, samples, ctx.locale);
    QTextStream out(stdout);
    out << "Company: " << result.databasePath << '\n'
        << "  " << result.customers << " customers, " << result.suppliers << " suppliers, " << result.items
        << " items, " << result.documents << " documents, " << result.creditNotes << " credit notes\n"
        << "Sample files:\n";
    for (const core::DemoSampleFile& sample : result.samples) {
        out << "  " << sample.path << " (" << sample.docType << ", " << sample.documents.size() << " documents)\n";
        for (auto it = sample.failures.cbegin(); it != sample.failures.cend(); ++it)
            out << "    " << it.key() << ": " << it.value() << '\n';
    }
    return 0;
}

} // namespace brovan::cli
