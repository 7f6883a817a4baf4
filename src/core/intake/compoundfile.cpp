#include "intake/compoundfile.h"
#include "intake/littleendian.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace brovan::core {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

} // namespace

const char* CompoundFile::sector(quint32 index)
{
    // Sector n starts after the header, which fills the first sector-sized block.
    const qint64 offset = (qint64(index) + 1) * mSectorSize;
    if (index >= 0xFFFFFFFA || offset >= mBytes.size())
        return nullptr;
    if (offset + mSectorSize <= mBytes.size())
        return mBytes.constData() + offset;
    // A table sector that the file's end cuts short: what is missing of it lists free sectors.
    mShortSector = mBytes.mid(offset);
    mShortSector.append(QByteArray(mSectorSize - mShortSector.size(), '\xFF'));
    return mShortSector.constData();
}

bool CompoundFile::chain(const std::vector<quint32>& table, quint32 start, qsizetype sectorSize,
                         const QByteArray& source, qsizetype sourceOffset, quint64 size, QByteArray* out) const
{
    out->clear();
    if (size > quint64(table.size()) * quint64(sectorSize))
        return false;
    out->reserve(qsizetype(size));
    quint32 current = start;
    size_t steps = 0;
    while (quint64(out->size()) < size) {
        if (current >= table.size() || ++steps > table.size())
            return false; // out of the table, or a loop
        const qint64 offset = sourceOffset + qint64(current) * sectorSize;
        const qsizetype take = qsizetype(std::min<quint64>(quint64(sectorSize), size - quint64(out->size())));
        // Only the bytes the stream takes must be there: writers leave the last sector short, or
        // end the file before its end, when the stream ends early in it.
        if (offset < 0 || offset + take > source.size())
            return false;
        out->append(source.constData() + offset, take);
        current = table[current];
    }
    return true;
}

bool CompoundFile::open(const QByteArray& bytes, QString* error)
{
    mBytes = bytes;
    if (mBytes.size() < 512 || std::memcmp(mBytes.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) {
        *error = QStringLiteral("it is not an xls workbook");
        return false;
    }
    const char* h = mBytes.constData();
    const quint16 sectorShift = le16(h + 0x1E);
    const quint16 miniShift = le16(h + 0x20);
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6) {
        *error = QStringLiteral("it is a damaged xls workbook (bad sector sizes)");
        return false;
    }
    mSectorSize = qsizetype(1) << sectorShift;
    mMiniSectorSize = qsizetype(1) << miniShift;
    const quint32 fatSectors = le32(h + 0x2C);
    const quint32 firstDir = le32(h + 0x30);
    mMiniCutoff = le32(h + 0x38);
    const quint32 firstMiniFat = le32(h + 0x3C);
    const quint32 miniFatSectors = le32(h + 0x40);
    quint32 difat = le32(h + 0x44);
    const quint32 difatSectors = le32(h + 0x48);
    const qint64 sectorCount = (mBytes.size() + mSectorSize - 1) / mSectorSize;
    if (fatSectors > sectorCount || difatSectors > sectorCount || miniFatSectors > sectorCount) {
        *error = QStringLiteral("it is a damaged xls workbook (allocation table larger than the file)");
        return false;
    }

    // The allocation table's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    std::vector<quint32> fatList;
    for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
        fatList.push_back(le32(h + 0x4C + 4 * i));
    const qsizetype perDifat = mSectorSize / 4 - 1;
    for (quint32 n = 0; n < difatSectors && fatList.size() < fatSectors; ++n) {
        const char* s = sector(difat);
        if (!s) {
            *error = QStringLiteral("it is a damaged xls workbook (broken DIFAT chain)");
            return false;
        }
        for (qsizetype i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(le32(s + 4 * i));
        difat = le32(s + 4 * perDifat);
    }
    mFat.clear();
    mFat.reserve(fatList.size() * size_t(mSectorSize / 4));
    for (quint32 index : fatList) {
        const char* s = sector(index);
        if (!s) {
            *error = QStringLiteral("it is a damaged xls workbook (allocation table outside the file)");
            return false;
        }
        for (qsizetype i = 0; i < mSectorSize / 4; ++i)
            mFat.push_back(le32(s + 4 * i));
    }

    // Directory: 128-byte entries in a chain of its own, whose length the table tells.
    QByteArray dir;
    {
        quint64 length = 0;
        quint32 current = firstDir;
        size_t steps = 0;
        while (current != kEndOfChain && current < mFat.size() && ++steps <= mFat.size()) {
            // A short last sector holds as many entries as it has room for.
            const qint64 offset = (qint64(current) + 1) * mSectorSize;
            length += quint64(std::clamp<qint64>(mBytes.size() - offset, 0, mSectorSize)) / 128 * 128;
            current = mFat[current];
        }
        if (!chain(mFat, firstDir, mSectorSize, mBytes, mSectorSize, length, &dir) || dir.isEmpty()) {
            *error = QStringLiteral("it is a damaged xls workbook (broken directory)");
            return false;
        }
    }
    mEntries.clear();
    for (qsizetype off = 0; off + 128 <= dir.size(); off += 128) {
        const char* e = dir.constData() + off;
        Entry entry;
        const int nameBytes = std::min<int>(le16(e + 0x40), 64);
        entry.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), std::max(0, nameBytes / 2 - 1));
        entry.type = uchar(e[0x42]);
        entry.start = le32(e + 0x74);
        entry.size = le32(e + 0x78); // the high half is unused in 512-byte files and holds no sizes we accept
        mEntries.push_back(entry);
    }
    if (mEntries.empty() || mEntries[0].type != 5) {
        *error = QStringLiteral("it is a damaged xls workbook (no root entry)");
        return false;
    }

    // Streams below the cutoff live in the mini stream, held in the root entry's chain.
    mMiniFat.clear();
    mMiniStream.clear();
    if (miniFatSectors > 0 && firstMiniFat != kEndOfChain) {
        QByteArray table;
        if (!chain(mFat, firstMiniFat, mSectorSize, mBytes, mSectorSize, quint64(miniFatSectors) * quint64(mSectorSize), &table)) {
            *error = QStringLiteral("it is a damaged xls workbook (broken mini allocation table)");
            return false;
        }
        for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
            mMiniFat.push_back(le32(table.constData() + i));
        if (!chain(mFat, mEntries[0].start, mSectorSize, mBytes, mSectorSize, mEntries[0].size, &mMiniStream)) {
            *error = QStringLiteral("it is a damaged xls workbook (broken mini stream)");
            return false;
        }
    }
    return true;
}

bool CompoundFile::hasStream(const QString& name) const
{
    for (const Entry& e : mEntries)
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CompoundFile::readStream(const QString& name, QByteArray* out, QString* error) const
{
    for (const Entry& e : mEntries) {
        if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const bool ok = e.size < mMiniCutoff
                            ? chain(mMiniFat, e.start, mMiniSectorSize, mMiniStream, 0, e.size, out)
                            : chain(mFat, e.start, mSectorSize, mBytes, mSectorSize, e.size, out);
        if (!ok)
            *error = QStringLiteral("it is a damaged xls workbook (the %1 stream is broken)").arg(name);
        return ok;
    }
    *error = QStringLiteral("it holds no %1 stream").arg(name);
    return false;
}

} // namespace brovan::core
