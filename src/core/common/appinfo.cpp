/*
 * Works out where the program's shipped files and the default options file live, from the
 * executable's folder and the user's configuration folder. Every call looks the folders up again,
 * and nothing is cached or created.
 */
#include "common/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace brovan::core {

FileLayout fileLayout(const QString& programFolder, const QString& configFolder)
{
    const QDir program(programFolder);
    const QString beside = program.filePath(QStringLiteral("Common"));
    // Relative to the program rather than a fixed /usr/share, so that a copy installed under any
    // prefix finds its own files.
    const QString shared = QDir::cleanPath(program.filePath(QStringLiteral(BROVAN_SHARED_FROM_PROGRAM)));
    // The shared folder is chosen only when Common is missing and the shared folder exists; if
    // both are missing, the Common layout is returned anyway.
    if (!QFileInfo(beside).isDir() && QFileInfo(shared).isDir())
        return {shared, QDir(configFolder).filePath(QStringLiteral("brovan-import/ProjectOptions")), true};
    return {beside, QDir(beside).filePath(QStringLiteral("ProjectOptions")), false};
}

FileLayout currentFileLayout()
{
    return fileLayout(QCoreApplication::applicationDirPath(), userConfigFolder());
}

QString userConfigFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or empty variable is not an absolute path either, so it too falls back to .config
    // in the home folder.
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
}

QString commonFile(const QString& name)
{
    return QDir(currentFileLayout().sharedFolder).filePath(name);
}

} // namespace brovan::core
