#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace brovan::core {

// The entries of a zip archive as its central directory lists them (zip64 archives too), read
// without unpacking anything: enough to tell a workbook from another zip and to find an entry's
// data. Every size and offset is checked against the
// archive's own length, so a damaged directory gives a problem text, never an overrun.
class ZipDirectory {
public:
    struct Entry {
        QString name;           // as stored, backslashes turned into slashes
        quint16 method = 0;     // 0 stored, 8 deflated
        quint16 flags = 0;
        quint32 crc = 0;
        qint64 packedSize = 0;
        qint64 unpackedSize = 0;
        qint64 dataOffset = 0;  // where the entry's packed data starts in the archive
    };

    // An empty directory (isZip() false) when the bytes are not a zip archive.
    static ZipDirectory parse(QByteArrayView archive);

    bool isZip() const { return mIsZip; }
    // Empty for a sound archive, else what is wrong with it.
    const QString& problem() const { return mProblem; }
    // The entry of a part name, matched exactly or else ignoring ASCII letter case, as package part
    // names are compared; null when there is none.
    const Entry* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }

private:
    bool mIsZip = false;
    QString mProblem;
    std::vector<Entry> mEntries;
    QHash<QString, int> mByName;        // exact name -> entry
    QHash<QString, int> mByFoldedName;  // lower-case name -> entry
};

} // namespace brovan::core
