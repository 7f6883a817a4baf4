#include "demo/demotarget.h"

#include "accounting/companytarget.h"
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/pgresult.h"
#include "accounting/postgres/postgrescompanycopy.h"
#include "common/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace brovan::core {

namespace {

// The files a run copied out, removed again unless the run got to its end.
class CopiedFiles {
public:
    ~CopiedFiles()
    {
        if (mKeep)
            return;
        for (const QString& path : mFiles)
            QFile::remove(path);
        for (const QString& folder : mFolders)
            QDir().rmdir(folder);   // only when empty: files of others stay
    }
    void copy(const QString& from, const QString& to)
    {
        if (QFileInfo::exists(to))
            throw Error(QStringLiteral("The file \"%1\" already exists; it is never written over").arg(to),
                        ErrorLocation::ofFile(to));
        QFile source(from);
        if (!source.copy(to))
            throw Error(QStringLiteral("Cannot write \"%1\": %2").arg(to, source.errorString()), ErrorLocation::ofFile(to));
        mFiles << to;
    }
    void makeFolder(const QString& folder)
    {
        if (QFileInfo(folder).isDir())
            return;
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the folder \"%1\"").arg(folder), ErrorLocation::ofFile(folder));
        mFolders << folder;
    }
    void keep() { mKeep = true; }

private:
    QStringList mFiles;
    QStringList mFolders;
    bool mKeep = false;
};

void requireEmptyDatabase(PgConnection& connection)
{
    const PgResult tables = connection.query(QStringLiteral(
        "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"));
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
    if (!server && samplesFolder.isEmpty())
        return createDemoCompany(target, locale, seed, today);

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
    DemoCompanyResult result = createDemoCompany(work.filePath(QStringLiteral("company.db")), locale, seed, today);
    for (const DemoSampleFile& sample : result.samples) {
        const QString to = samples.absoluteFilePath(QFileInfo(sample.path).fileName());
        if (QFileInfo::exists(to))
            throw Error(QStringLiteral("The sample file \"%1\" already exists; it is never written over").arg(to),
                        ErrorLocation::ofFile(to));
    }

    // The company comes last: its copy into a database is one transaction, and the samples
    // copied before it are removed again when it fails.
    CopiedFiles copied;
    copied.makeFolder(samples.absolutePath());
    for (DemoSampleFile& sample : result.samples) {
        const QString to = samples.absoluteFilePath(QFileInfo(sample.path).fileName());
        copied.copy(sample.path, to);
        sample.path = to;
    }
    result.samplesFolder = samples.absolutePath();
    if (server) {
        copyCompanyFileToServer(result.databasePath, *connection);
        result.databasePath = connection->target();
    } else {
        const QString file = QFileInfo(target).absoluteFilePath();
        copied.copy(result.databasePath, file);
        result.databasePath = file;
    }
    copied.keep();
    return result;
}

} // namespace brovan::core
