/*
 * Opens the per-user native settings store under fixed organisation and application names, and
 * keeps two folder keys in it, one for the last import file and one for the last export.
 */
#include "common/usersettings.h"

#include <QFileInfo>

namespace brovan::core {

namespace {

const QString kLastImportFolder = QStringLiteral("LastImportFolder");
const QString kLastExportFolder = QStringLiteral("LastExportFolder");

QString lastFolder(const QString& key)
{
    const QString folder = openUserSettings()->value(key).toString();
    // A remembered folder that has since been deleted or replaced by a file reads as empty, so a
    // dialog never starts in a missing place.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(const QString& key, const QString& file)
{
    const std::unique_ptr<QSettings> store = openUserSettings();
    // The folder holding the file is stored as an absolute path, not the file itself; the store is
    // opened afresh for each call.
    store->setValue(key, QFileInfo(file).absolutePath());
}

} // namespace

std::unique_ptr<QSettings> openUserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Nimbrel"),
                                       QStringLiteral("LedrixUtility"));
}

QString lastImportFolder() { return lastFolder(kLastImportFolder); }

void rememberImportFolder(const QString& file) { rememberFolder(kLastImportFolder, file); }

QString lastExportFolder() { return lastFolder(kLastExportFolder); }

void rememberExportFolder(const QString& file) { rememberFolder(kLastExportFolder, file); }

} // namespace brovan::core
