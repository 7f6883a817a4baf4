#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brovan::core {

// An OLE compound file (the container of xls workbooks): its streams by name, read with every
// sector number and chain checked, so that a damaged file gives an error text, never a crash.
class CompoundFile {
public:
    // Parses the header, allocation tables and directory. Returns false with `error` set when the
    // bytes are no compound file or a damaged one.
    bool open(const QByteArray& bytes, QString* error);

    bool hasStream(const QString& name) const;
    // The stream's bytes; false with `error` set when it is missing or its chain is broken.
    bool readStream(const QString& name, QByteArray* out, QString* error) const;

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };
    bool chain(const std::vector<quint32>& table, quint32 start, qsizetype sectorSize, const QByteArray& source,
               qsizetype sourceOffset, quint64 size, QByteArray* out) const;
    // A sector of the allocation tables; null when it lies beyond the file. Valid until the next call.
    const char* sector(quint32 index);

    QByteArray mBytes;
    QByteArray mShortSector;
    qsizetype mSectorSize = 512;
    qsizetype mMiniSectorSize = 64;
    quint32 mMiniCutoff = 4096;
    std::vector<quint32> mFat;
    std::vector<quint32> mMiniFat;
    QByteArray mMiniStream;
    std::vector<Entry> mEntries;
};

} // namespace brovan::core
