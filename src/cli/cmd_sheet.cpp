/*
 * Runs the sheets, read and load commands and parses the arguments the import commands share. The
 * separator comes from --sep or the options file, and the record range from --from and --to. read
 * writes the raw sheet as CSV, while load runs an ImportSession and writes its tuned grid, or its
 * discount lines, as CSV.
 */
#include "cli.h"

#include "common/csvwriter.h"
#include "common/doctype.h"
#include "import/importsession.h"
#include "intake/filekind.h"
#include "intake/sheetreader.h"
#include "options/optionsstore.h"

#include <QTextStream>

namespace brovan::cli {

namespace {

// --sep as given; a tab is hard to type on a command line, so "\t" and "tab" stand for it.
std::optional<QString> separatorOption(Args& args)
{
    const auto sep = args.option(QStringLiteral("--sep"));
    // "\t" here is the two characters backslash and t as typed. It and "tab" in any case become a
    // real tab. Any other value, an empty one included, passes through unchanged.
    if (sep && (*sep == QLatin1String("\\t") || sep->compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0))
        return QStringLiteral("\t");
    return sep;
}

// The separator a window would use: --sep, else "CSVChar" for .csv and .txt files, else none.
QString separatorFor(Context& ctx, Args& args, const QString& file)
{
    if (const auto sep = separatorOption(args))
        return *sep;
    // Without --sep, a file that takesSeparatorOption accepts gets the CSVChar option converted by
    // separatorFromOption. Any other file gets an empty separator.
    if (core::takesSeparatorOption(file))
        return core::separatorFromOption(core::readOption(ctx.optionsFile, QStringLiteral("CSVChar")));
    return {};
}

core::RecordRange rangeOf(Args& args)
{
    core::RecordRange range;
    range.from = args.integerOption(QStringLiteral("--from"), 1);
    const auto to = args.option(QStringLiteral("--to"));
    // limit records whether --to was given at all, and to keeps its default when it was not.
    // "--from 5 --to 10" gives from 5, limit true, to 10. With neither option, from is 1 and limit
    // is false.
    range.limit = to.has_value();
    if (to) {
        bool ok = false;
        range.to = to->toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--to needs a whole number, not '%1'").arg(*to));
    }
    return range;
}

} // namespace

int runSheets(Context& ctx, Args& args)
{
    const QString file = args.positional(QStringLiteral("FILE"));
    const QString sep = separatorFor(ctx, args, file);
    args.finish();
    QTextStream out(stdout);
    for (const QString& caption : core::SheetReader(ctx.locale).listSheets(file, sep))
        out << caption << '\n';
    return 0;
}

int runRead(Context& ctx, Args& args)
{
    const QString file = args.positional(QStringLiteral("FILE"));
    const QString sep = separatorFor(ctx, args, file);
    // --sheet defaults to 0. It is read before finish, like the range, so it counts as consumed.
    const int sheet = args.integerOption(QStringLiteral("--sheet"), 0);
    const core::RecordRange range = rangeOf(args);
    args.finish();
    core::Table table;
    core::SheetReader(ctx.locale).loadSheet(file, sep, sheet, table, range);
    QTextStream out(stdout);
    core::writeCsv(table, out);
    return 0;
}

ImportArgs importArgs(Args& args, const QString& command)
{
    ImportArgs a;
    a.file = args.positional(QStringLiteral("FILE"));
    const auto typeCode = args.option(QStringLiteral("--type"));
    if (!typeCode)
        throw UsageError(QStringLiteral("%1 needs --type SL_IV, SL_SO, PH_PO or PH_PI").arg(command));
    // AR_CN is a valid code but is refused here, because credit notes only go through export-cn.
    a.type = core::docTypeFromCode(*typeCode);
    if (a.type == core::DocType::CreditNote)
        throw UsageError(QStringLiteral("AR_CN is exported, not imported"));
    // Unlike separatorFor, the separator stays optional here. An absent --sep reaches getFile as
    // an empty optional rather than as the CSVChar value.
    a.separator = separatorOption(args);
    a.sheet = args.integerOption(QStringLiteral("--sheet"), 0);
    a.range = rangeOf(args);
    return a;
}

void loadLines(core::ImportSession& session, const ImportArgs& a)
{
    session.getFile(a.file, a.separator);
    session.getData(a.sheet, a.range);
}

int runLoad(Context& ctx, Args& args)
{
    const ImportArgs a = importArgs(args, QStringLiteral("load"));
    const bool discounts = args.flag(QStringLiteral("--discounts"));
    args.finish();
    // --discounts only makes sense for the sales types, so any other type is refused even though
    // the flag has already been consumed.
    if (discounts && !core::isSalesFamily(a.type))
        throw UsageError(QStringLiteral("--discounts is for the sales types SL_IV and SL_SO"));

    core::ImportSession session(a.type, ctx.optionsFile, ctx.locale);
    loadLines(session, a);
    core::tuneGrid(session);
    // What the window shows under the lines: a range that cuts the sheet is never silent.
    QTextStream(stderr) << session.loadedRecordsText() << '\n';
    QTextStream out(stdout);
    if (discounts) {
        core::Table& disc = session.dataDisc();
        // Every discount line, not only those of one item line.
        disc.clearMasterLink();
        // Both branches write only the columns gridColumns returns after tuneGrid, in the same way
        // for discounts and for item lines.
        core::writeCsv(disc, out, session.gridColumns());
    } else {
        core::writeCsv(session.data(), out, session.gridColumns());
    }
    return 0;
}

} // namespace brovan::cli
