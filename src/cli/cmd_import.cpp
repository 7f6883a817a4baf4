/*
 * Runs the verify and post commands and holds the company opening the commands share. Each command
 * loads the file's lines through an ImportSession, checks them against the company and prints the
 * VerificationReport as JSON on stdout. post also writes its summary lines to stderr, and on an
 * Error it prints what the session holds before passing the error on.
 */
#include "cli.h"

#include "accounting/companytarget.h"
#include "common/error.h"
#include "import/importsession.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <limits>

namespace brovan::cli {

namespace {

// A JSON string: QJsonDocument escapes it as JSON wants, inside a one-element array.
QByteArray jsonText(const QString& text)
{
    // For the text a"b the array is ["a\"b"]. Dropping its first and last byte leaves "a\"b",
    // already quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The report with its keys in a fixed order, one document or line per line of output, so that
// people read it and scripts may diff it.
QByteArray reportJson(const core::VerificationReport& report)
{
    QByteArray out = "{\"documents\":[";
    // The separator starts as a newline and becomes ",\n" after the first entry, so there is never
    // a trailing comma. An empty list gives "[\n]".
    const char* separator = "\n";
    for (const auto& d : report.documents) {
        out += separator;
        out += "{\"Seq\":" + QByteArray::number(d.seq) + ",\"DocNo\":" + jsonText(d.docNo) + ",\"Code\":" +
               jsonText(d.code) + ",\"Checked\":" + jsonText(d.checked) + ",\"Status\":" + jsonText(d.status) + "}";
        separator = ",\n";
    }
    out += "\n],\"rows\":[";
    separator = "\n";
    for (const auto& r : report.rows) {
        out += separator;
        out += "{\"AutoKey\":" + QByteArray::number(r.autoKey) + ",\"DocNo\":" + jsonText(r.docNo) +
               ",\"_ItemCode\":" + jsonText(r.itemCode) + ",\"Status\":" + jsonText(r.status) + "}";
        separator = ",\n";
    }
    out += "\n]}\n";
    return out;
}

void printJson(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed at once so the JSON is fully out on stdout before anything the caller writes next.
    std::fflush(stdout);
}

} // namespace

std::unique_ptr<core::AccountingServer> openCompany(const Context& ctx)
{
    // A non-empty --company always wins. Otherwise the logged-in company is used, and having none
    // open is an Error, not a UsageError.
    if (!ctx.company.isEmpty())
        return core::openCompanyTarget(ctx.company, ctx.locale);
    std::unique_ptr<core::AccountingServer> server = core::connectLoggedInCompany(ctx.locale);
    if (!server->isLogin())
        throw core::Error(QStringLiteral("No company is open: give one with --company (a company file or a "
                                         "postgresql:// URI), or open one in the accounting system first"));
    return server;
}

int runVerify(Context& ctx, Args& args)
{
    const ImportArgs a = importArgs(args, QStringLiteral("verify"));
    args.finish();
    const std::unique_ptr<core::AccountingServer> server = openCompany(ctx);
    core::ImportSession session(a.type, ctx.optionsFile, ctx.locale);
    loadLines(session, a);
    printJson(reportJson(session.verify(*server)));
    return 0;
}

int runPost(Context& ctx, Args& args)
{
    const ImportArgs a = importArgs(args, QStringLiteral("post"));
    int from = 1;
    // Without --docs every document from Seq 1 upward is posted. "--docs 3-7" gives from 3 and to
    // 7, while "3", "3-7-9" or "a-7" throw.
    int to = std::numeric_limits<int>::max();
    if (const auto docs = args.option(QStringLiteral("--docs"))) {
        const QStringList bounds = docs->split(QLatin1Char('-'));
        bool fromOk = false;
        bool toOk = false;
        if (bounds.size() == 2) {
            from = bounds[0].toInt(&fromOk);
            to = bounds[1].toInt(&toOk);
        }
        if (!fromOk || !toOk)
            throw UsageError(QStringLiteral("--docs needs FROM-TO, two whole numbers (Seq of the documents), not '%1'").arg(*docs));
    }
    args.finish();
    const std::unique_ptr<core::AccountingServer> server = openCompany(ctx);
    core::ImportSession session(a.type, ctx.optionsFile, ctx.locale);
    loadLines(session, a);
    // Posting follows a verification of the same session, whose report is not printed.
    session.verify(*server);
    core::VerificationReport posted;
    try {
        posted = session.post(*server, from, to);
        printJson(reportJson(posted));
    } catch (const core::Error&) {
        // What was saved before the error is part of the answer.
        printJson(reportJson(session.report()));
        throw;
    }
    std::fprintf(stderr, "%s\n%s\n", qPrintable(core::postedMessage(posted, from, to)),
                 qPrintable(core::storedCountText(posted)));
    return 0;
}

} // namespace brovan::cli
