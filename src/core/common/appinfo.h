#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace brovan::core {

// The application title: main window caption prefix, idle status text, About command, error boxes.
inline QString applicationTitle() { return QStringLiteral("Ledrix Acc Brovan Import"); }

// A file the program ships in the folder Common beside its executables: the options, the user
// guide, the history.
inline QString commonFile(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Common/") + name);
}

} // namespace brovan::core
