/*
 * Runs the export-cn command. It reads the --from and --to dates, the optional --dist and --branch
 * codes and a required --out file. It then hands the request to CreditNoteExportSession and
 * reports how many credit notes the workbook holds.
 */
#include "cli.h"

#include "accounting/accountingserver.h"
#include "export/creditnoteexportsession.h"

#include <QDir>
#include <QTextStream>

namespace brovan::cli {

namespace {

// yyyy-mm-dd, or the date as the user writes it in the window.
QDate dateOption(Args& args, const QString& name, const core::Locale& locale)
{
    const std::optional<QString> text = args.option(name);
    if (!text || text->trimmed().isEmpty())
        throw UsageError(QStringLiteral("export-cn needs %1 DATE").arg(name));
    // Takes either yyyy-mm-dd or the locale's short date format. Text that fits neither gives an
    // invalid date, which is refused with the expected format named in the message.
    const QDate date = locale.parseIsoOrShortDate(*text);
    if (!date.isValid())
        throw UsageError(QStringLiteral("%1 needs a date as yyyy-mm-dd or as %2, not '%3'")
                             .arg(name, locale.shortDateFormat(), *text));
    return date;
}

} // namespace

int runExportCreditNotes(Context& ctx, Args& args)
{
    core::CreditNoteRequest request;
    request.from = dateOption(args, QStringLiteral("--from"), ctx.locale);
    request.to = dateOption(args, QStringLiteral("--to"), ctx.locale);
    // A missing --dist or --branch becomes an empty code, not an error.
    request.distributorCode = args.option(QStringLiteral("--dist")).value_or(QString());
    request.branchCode = args.option(QStringLiteral("--branch")).value_or(QString());
    const std::optional<QString> out = args.option(QStringLiteral("--out"));
    if (!out || out->isEmpty())
        throw UsageError(QStringLiteral("export-cn needs --out FILE"));
    // Every option is read before finish, so a misspelt or extra argument is refused before any
    // company is opened.
    args.finish();

    // The session is given a factory rather than an open server. ctx is captured by reference and
    // outlives the session here.
    core::CreditNoteExportSession session(ctx.locale, [&ctx]() -> std::shared_ptr<core::AccountingServer> {
        return openCompany(ctx);
    });
    const core::ExportedWorkbook written = session.exportCreditNotes(request, *out);
    QTextStream stdOut(stdout);
    const QString from = request.from.toString(Qt::ISODate);
    const QString to = request.to.toString(Qt::ISODate);
    // Finding no credit notes is not a failure: the exit status is still 0, and the message says
    // that no workbook was written.
    if (written.creditNotes == 0) {
        stdOut << "No credit notes dated " << from << " to " << to << ": no workbook written" << Qt::endl;
        return 0;
    }
    stdOut << written.creditNotes << (written.creditNotes == 1 ? " credit note" : " credit notes") << " dated "
           << from << " to " << to << " written to " << QDir::toNativeSeparators(written.file) << Qt::endl;
    return 0;
}

} // namespace brovan::cli
