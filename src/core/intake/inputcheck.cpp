/*
 * Builds the load errors that name the file and, when given, the sheet. Also runs the checks made
 * before a load: that the path is a file that opens for reading, and that the memory it needs is
 * available.
 */
#include "intake/inputcheck.h"

#include "common/platform.h"

#include <QFile>
#include <QFileInfo>

namespace brovan::core {

Error loadError(const QString& file, const QString& what, const QString& sheet)
{
    ErrorLocation where;
    where.file = file;
    where.sheet = sheet;
    return Error(QStringLiteral("Cannot load \"%1\": %2").arg(file, what), where);
}

Error passwordError(const QString& file)
{
    return loadError(file, QStringLiteral("it is protected by a password; save it without one and load it again"));
}

void requireReadableFile(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        throw loadError(file, QStringLiteral("the file does not exist"));
    if (info.isDir())
        throw loadError(file, QStringLiteral("it is a folder, not a file"));
    // Existence alone does not show that the file can be read, so it is opened once; it closes
    // again when f leaves scope.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw loadError(file, QStringLiteral("the file cannot be opened (%1)").arg(f.errorString()));
}

void requireMemoryFor(const QString& file, qint64 bytesNeeded)
{
    const qint64 available = availableMemory();
    // The shift by 20 turns bytes into whole mebibytes, rounded down, so 1.5 MB needed shows as 1.
    if (bytesNeeded > available)
        throw loadError(file, QStringLiteral("the file is too large to load: it needs about %1 MB of memory, "
                                             "and %2 MB are available")
                                  .arg(bytesNeeded >> 20)
                                  .arg(available >> 20));
}

} // namespace brovan::core
