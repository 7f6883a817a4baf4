#pragma once

#include <QString>
#include <QStringList>

namespace brovan::core {

// The entries of a zip archive as its central directory lists them, read without unpacking
// anything: enough to tell a workbook from another zip and to know how much memory unpacking needs.
class ZipDirectory {
public:
    // An empty directory (isZip() false) when the file is not a zip archive.
    static ZipDirectory read(const QString& file);

    bool isZip() const { return mIsZip; }
    // Empty for a sound archive, else what is wrong with it.
    const QString& problem() const { return mProblem; }
    bool contains(const QString& name) const { return mNames.contains(name); }
    const QStringList& names() const { return mNames; }
    // The sum of the entries' unpacked sizes; entries too large for the classic format count as 4 GiB.
    qint64 unpackedSize() const { return mUnpacked; }

private:
    bool mIsZip = false;
    QString mProblem;
    QStringList mNames;
    qint64 mUnpacked = 0;
};

} // namespace brovan::core
