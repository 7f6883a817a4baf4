#include "common/usersettings.h"

#include <QFileInfo>

namespace brovan::core {

namespace {
const QString kLastImportFolder = QStringLiteral("LastImportFolder");
}

std::unique_ptr<QSettings> openUserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Nimbrel"),
                                       QStringLiteral("LedrixUtility"));
}

QString lastImportFolder()
{
    const QString folder = openUserSettings()->value(kLastImportFolder).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberImportFolder(const QString& file)
{
    const std::unique_ptr<QSettings> store = openUserSettings();
    store->setValue(kLastImportFolder, QFileInfo(file).absolutePath());
}

} // namespace brovan::core
