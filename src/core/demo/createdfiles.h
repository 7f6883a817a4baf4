#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

namespace brovan::core {

// Removes what a failed run created, so a second attempt does not meet half a company.
class CreatedFiles {
public:
    CreatedFiles() = default;
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;
    ~CreatedFiles()
    {
        if (mKeep)
            return;
        for (const QString& path : mFiles)
            QFile::remove(path);
        for (const QString& folder : mFolders)
            QDir().rmdir(folder);   // only when empty: files of others stay
    }
    void file(const QString& path) { mFiles << path; }
    void folder(const QString& path) { mFolders << path; }
    void keep() { mKeep = true; }

private:
    QStringList mFiles;
    QStringList mFolders;
    bool mKeep = false;
};

} // namespace brovan::core
