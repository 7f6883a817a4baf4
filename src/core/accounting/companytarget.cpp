#include "accounting/companytarget.h"

#include "accounting/postgres/postgresaccountingserver.h"
#include "accounting/sqlite/loggedoutserver.h"
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "common/error.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>

namespace brovan::core {

namespace {

// Where the URI's authority (user, password, hosts) begins; -1 for a text that is no URI.
qsizetype authorityStart(const QString& target)
{
    for (const char* scheme : {"postgresql://", "postgres://"})
        if (target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return qsizetype(qstrlen(scheme));
    return -1;
}

bool isPasswordKey(const QString& key)
{
    const QString name = QUrl::fromPercentEncoding(key.toUtf8()).trimmed();
    return name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("sslpassword"), Qt::CaseInsensitive) == 0;
}

// The passwords the target may carry, as written and percent-decoded, longest first so that a
// shorter one inside a longer one does not leave the rest behind.
QStringList passwordsOf(const QString& target)
{
    QStringList found;
    const auto add = [&](const QString& written) {
        for (const QString& form : {written, QUrl::fromPercentEncoding(written.toUtf8())})
            if (!form.isEmpty() && !found.contains(form))
                found << form;
    };
    const qsizetype start = authorityStart(target);
    if (start < 0)
        return found;
    const QString rest = target.mid(start);
    // As libpq reads it: the user part ends at the first '@' before any '/'.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const qsizetype at = rest.left(slash < 0 ? rest.size() : slash).indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = rest.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            add(userInfo.mid(colon + 1));
    }
    // As a reader may have meant it: up to the last '@' before the parameters, whatever the
    // password holds.
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    const QString beforeQuery = rest.left(query < 0 ? rest.size() : query);
    const qsizetype lastAt = beforeQuery.lastIndexOf(QLatin1Char('@'));
    if (lastAt >= 0) {
        const qsizetype colon = beforeQuery.indexOf(QLatin1Char(':'));
        if (colon >= 0 && colon < lastAt) {
            const QString password = beforeQuery.mid(colon + 1, lastAt - colon - 1);
            add(password);
            // libpq ends the address at a '/', so a message may quote a piece of such a password.
            for (const QString& piece : password.split(QLatin1Char('/'), Qt::SkipEmptyParts))
                add(piece);
        }
    }
    if (query >= 0)
        for (const QString& parameter : rest.mid(query + 1).split(QLatin1Char('&'))) {
            const qsizetype equals = parameter.indexOf(QLatin1Char('='));
            if (equals > 0 && isPasswordKey(parameter.left(equals)))
                add(parameter.mid(equals + 1));
        }
    // And as libpq itself takes it apart.
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(target.toUtf8().constData(), &error)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val && (qstrcmp(o->keyword, "password") == 0 || qstrcmp(o->keyword, "sslpassword") == 0))
                add(QString::fromUtf8(o->val));
        PQconninfoFree(options);
    }
    PQfreemem(error);
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return found;
}

} // namespace

bool isServerTarget(const QString& target) { return authorityStart(target) >= 0; }

QString redactedTarget(const QString& target)
{
    const qsizetype start = authorityStart(target);
    if (start < 0)
        return target;
    QString rest = target.mid(start);
    // The user part ends at the '@' where libpq ends it (the first before any '/') or, further
    // on, at the last '@' before the parameters: a password holding '@', '/' or '?' is cut off
    // whole, however libpq reads the address.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const qsizetype libpqAt = rest.left(slash < 0 ? rest.size() : slash).indexOf(QLatin1Char('@'));
    const qsizetype firstQuestion = rest.indexOf(QLatin1Char('?'));
    const qsizetype lastAt = rest.left(firstQuestion < 0 ? rest.size() : firstQuestion).lastIndexOf(QLatin1Char('@'));
    const qsizetype at = std::max(libpqAt, lastAt);
    if (at >= 0) {
        QString userInfo = rest.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            userInfo.truncate(colon);
        rest = userInfo + rest.mid(at);
    }
    QString query;
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = rest.mid(question + 1);
        rest.truncate(question);
    }
    QStringList kept;
    if (question >= 0)
        for (const QString& parameter : query.split(QLatin1Char('&'))) {
            const qsizetype equals = parameter.indexOf(QLatin1Char('='));
            if (!(equals > 0 && isPasswordKey(parameter.left(equals))))
                kept << parameter;
        }
    QString shown = target.left(start) + rest;
    if (!kept.isEmpty())
        shown += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return shown;
}

QString redactedText(const QString& text, const QString& target)
{
    if (!isServerTarget(target))
        return text;
    QString shown = text;
    shown.replace(target, redactedTarget(target));
    for (const QString& password : passwordsOf(target))
        shown.replace(password, QLatin1String("***"));
    return shown;
}

std::unique_ptr<AccountingServer> openCompanyTarget(const QString& target, const Locale& locale)
{
    if (isServerTarget(target))
        return std::make_unique<PostgresAccountingServer>(target, locale);
    return std::make_unique<SqliteAccountingServer>(target, locale);
}

std::unique_ptr<AccountingServer> connectLoggedInCompany(const Locale& locale)
{
    const QString company = SqliteAccountingServer::loggedInCompany();
    if (company.isEmpty())
        return std::make_unique<LoggedOutServer>();
    if (!isServerTarget(company))
        return SqliteAccountingServer::connect(locale);
    try {
        return openCompanyTarget(company, locale);
    } catch (const Error& e) {
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                                 SqliteAccountingServer::settingsOrganization(),
                                 SqliteAccountingServer::settingsApplication());
        throw Error(QStringLiteral("%1 (the company is named under \"%2\" in %3)")
                        .arg(e.text(), SqliteAccountingServer::settingsCompanyKey(), settings.fileName()),
                    e.where(), e.kind(), e.databaseCode());
    }
}

} // namespace brovan::core
