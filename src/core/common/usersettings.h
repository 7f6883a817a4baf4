#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace brovan::core {

// The settings each user keeps for themselves (the options file is shared by everyone who runs
// the program from one folder): the saved record range and the folders of the last import file
// and of the last export.
std::unique_ptr<QSettings> openUserSettings();

// The folder of the file last chosen for import; empty when none is remembered or the folder is gone.
QString lastImportFolder();
// Remembers the folder of a file chosen for import. Failing to remember it is not worth an error.
void rememberImportFolder(const QString& file);
// The same for the folder the last credit note workbook was written to.
QString lastExportFolder();
void rememberExportFolder(const QString& file);

} // namespace brovan::core
