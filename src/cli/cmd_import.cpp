#include "cli.h"

#include "accounting/sqlite/sqliteaccountingserver.h"
#include "common/error.h"
#include "import/importsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace brovan::cli {

namespace {

QJsonObject reportJson(const core::VerificationReport& report)
{
    QJsonArray documents;
    for (const auto& d : report.documents)
        documents.append(QJsonObject{{QStringLiteral("Seq"), d.seq},
                                     {QStringLiteral("DocNo"), d.docNo},
                                     {QStringLiteral("Code"), d.code},
                                     {QStringLiteral("Checked"), d.checked},
                                     {QStringLiteral("Status"), d.status}});
    QJsonArray rows;
    for (const auto& r : report.rows)
        rows.append(QJsonObject{{QStringLiteral("AutoKey"), r.autoKey},
                                {QStringLiteral("DocNo"), r.docNo},
                                {QStringLiteral("_ItemCode"), r.itemCode},
                                {QStringLiteral("Status"), r.status}});
    return QJsonObject{{QStringLiteral("documents"), documents}, {QStringLiteral("rows"), rows}};
}

void printJson(const QJsonObject& object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

std::unique_ptr<core::AccountingServer> openCompany(const Context& ctx)
{
    if (!ctx.company.isEmpty())
        return std::make_unique<core::SqliteAccountingServer>(ctx.company, ctx.locale);
    std::unique_ptr<core::AccountingServer> server = core::SqliteAccountingServer::connect(ctx.locale);
    if (!server->isLogin())
        throw core::Error(QStringLiteral("No company is open: give one with --company DB, or open one in the "
                                         "accounting system first"));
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

} // namespace brovan::cli
