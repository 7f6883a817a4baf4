/*
 * Places the demo company at a company file or a PostgreSQL database, with its sample files in a
 * chosen folder. createDemoCompanyAt checks the target, builds the company and its samples in a
 * temporary folder, and refuses any sample destination that is already taken. Only then does it
 * copy the samples and, last, the company out. Each copy is recorded in one CreatedFiles, and keep
 * is called only after every step has succeeded.
 */
#include "demo/demotarget.h"

#include "accounting/companytarget.h"
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/pgresult.h"
#include "accounting/postgres/postgrescompanycopy.h"
#include "common/error.h"
#include "demo/createdfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace brovan::core {

namespace {

// Copies a file the run made to where it is kept, never over an existing one.
void copyOut(CreatedFiles& created, const QString& from, const QString& to)
{
    // QFile::copy also refuses an existing destination; checking first gives an error message that
    // states the rule.
    if (QFileInfo::exists(to))
        throw Error(QStringLiteral("The file \"%1\" already exists; it is never written over").arg(to),
                    ErrorLocation::ofFile(to));
    QFile source(from);
    if (!source.copy(to))
        throw Error(QStringLiteral("Cannot write \"%1\": %2").arg(to, source.errorString()), ErrorLocation::ofFile(to));
    // Recorded only after the copy succeeds, so only files this run wrote are listed.
    created.file(to);
}

void makeFolder(CreatedFiles& created, const QString& folder)
{
    // An existing folder is used as it is and is not recorded.
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder \"%1\"").arg(folder), ErrorLocation::ofFile(folder));
    created.folder(folder);
}

void requireEmptyDatabase(PgConnection& connection)
{
    const PgResult tables = connection.query(QStringLiteral(
        "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"));
    // The count arrives as text, and anything but 0 means the current schema holds a table or
    // view.
    if (tables.text(0, 0) != QLatin1String("0"))
        throw Error(QStringLiteral("The database %1 is not empty; the demo company is made only in an empty database")
                        .arg(connection.target()),
                    ErrorLocation::ofFile(connection.target()));
}

} // namespace

DemoCompanyResult createDemoCompanyAt(const QString& target, const QString& samplesFolder, const Locale& locale,
                                      quint32 seed, const QDate& today)
{
    const bool server = isServerTarget(target);
    // A company file with no samples folder goes straight to createDemoCompany, which puts the
    // samples beside it.
    if (!server && samplesFolder.isEmpty())
        return createDemoCompany(target, locale, seed, today);

    // A relative samplesFolder is taken relative to the current folder.
    const QDir samples(samplesFolder.isEmpty() ? QDir::current().filePath(QStringLiteral("samples")) : samplesFolder);
    std::unique_ptr<PgConnection> connection;
    if (server) {
        connection = std::make_unique<PgConnection>(target);
        requireEmptyDatabase(*connection);
    } else if (QFileInfo::exists(target)) {
        throw Error(QStringLiteral("The file \"%1\" already exists; the demo company is never written over a file").arg(target),
                    ErrorLocation::ofFile(target));
    }

    // The company and its samples are made where nothing can be in their way, then copied out.
    QTemporaryDir work;
    if (!work.isValid())
        throw Error(QStringLiteral("Cannot make a temporary folder for the demo company: %1").arg(work.errorString()));
    // The company and its samples are made in the temporary folder, which QTemporaryDir removes
    // when this function returns or throws.
    DemoCompanyResult result = createDemoCompany(work.filePath(QStringLiteral("company.db")), locale, seed, today);
    // Every destination is checked before the first copy, so a name clash refuses the run with
    // nothing copied yet.
    for (const DemoSampleFile& sample : result.samples) {
        const QString to = samples.absoluteFilePath(QFileInfo(sample.path).fileName());
        if (QFileInfo::exists(to))
            throw Error(QStringLiteral("The sample file \"%1\" already exists; it is never written over").arg(to),
                        ErrorLocation::ofFile(to));
    }

    // The company comes last: its copy into a database is one transaction, and the samples
    // copied before it are removed again when it fails.
    CreatedFiles copied;
    makeFolder(copied, samples.absolutePath());
    for (DemoSampleFile& sample : result.samples) {
        const QString to = samples.absoluteFilePath(QFileInfo(sample.path).fileName());
        copyOut(copied, sample.path, to);
        sample.path = to;
    }
    result.samplesFolder = samples.absolutePath();
    if (server) {
        // Reads the company file from the temporary folder, which still exists at this point.
        copyCompanyFileToServer(result.databasePath, *connection);
        result.databasePath = connection->target();
    } else {
        const QString file = QFileInfo(target).absoluteFilePath();
        copyOut(copied, result.databasePath, file);
        result.databasePath = file;
    }
    // Reached only when every copy has succeeded; an Error thrown earlier skips this call.
    copied.keep();
    return result;
}

} // namespace brovan::core
