#pragma once

#include "common/error.h"

#include <QString>

namespace brovan::core {

// The error for a file that cannot be loaded: names the file and what is wrong with it.
Error loadError(const QString& file, const QString& what, const QString& sheet = QString());

// The error for a workbook that is encrypted under a password, whatever its format.
Error passwordError(const QString& file);

// Throws loadError when the file is missing, not a regular file, or cannot be opened for reading.
void requireReadableFile(const QString& file);

// Throws loadError when loading the file needs more memory than the machine can give, so that a
// huge file ends with a message instead of the process being killed half-way.
void requireMemoryFor(const QString& file, qint64 bytesNeeded);

} // namespace brovan::core
