#pragma once

#include <QHash>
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
    // The CRC-32 that the directory records for an entry.
    quint32 crcOf(const QString& name) const { return mCrc.value(name); }
    // The CRC-32 (ISO 3309, as zip uses it) of the bytes.
    static quint32 crc32(const unsigned char* data, size_t size);

    // The sum of the entries' unpacked sizes; entries too large for the classic format count as 4 GiB.
    qint64 unpackedSize() const { return mUnpacked; }

private:
    bool mIsZip = false;
    QString mProblem;
    QStringList mNames;
    QHash<QString, quint32> mCrc;
    qint64 mUnpacked = 0;
};

} // namespace brovan::core
