#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace brovan::core {

// The application title: main window caption prefix, idle status text, About command, error boxes.
inline QString applicationTitle() { return QStringLiteral("Ledrix Acc Brovan Import"); }

// Where the program's own files are. A build folder keeps them in the folder Common beside the
// executables, the options file among them, as it always has. An installed program is read-only
// to the clerks who run it: it finds what it ships in share/brovan-import beside its bin folder
// (/usr/share/brovan-import), and each user keeps an options file of their own.
struct FileLayout {
    QString sharedFolder; // the user guide and its pictures, the history, the default options
    QString optionsFile;  // the options file used when no other is named
    bool installed = false;
};

// The layout that a program in `programFolder` sees, for a user whose configuration folder is
// `configFolder`. The folder Common beside the program wins, so a build folder stays as it is even
// on a machine where the program is installed too; without either, the layout is the build
// folder's, whose missing files the errors then name. Looks only; creates nothing.
FileLayout fileLayout(const QString& programFolder, const QString& configFolder);

// The running program's layout, for the current user.
FileLayout currentFileLayout();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path (a relative one
// is to be ignored), else .config in the home folder.
QString userConfigFolder();

// A file the program ships (the user guide, the history, the default options) in the running
// program's shared folder.
QString commonFile(const QString& name);

} // namespace brovan::core
