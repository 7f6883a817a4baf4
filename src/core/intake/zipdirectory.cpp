#include "intake/zipdirectory.h"

#include <QFile>

#include <array>

namespace brovan::core {

namespace {

quint32 le32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 le16(const uchar* p) { return quint16(p[0] | p[1] << 8); }

} // namespace

quint32 ZipDirectory::crc32(const unsigned char* data, size_t size)
{
    // Slicing by eight: eight table lookups per eight bytes keep the check far below the cost of
    // unpacking the data in the first place.
    static const auto tables = [] {
        std::array<std::array<quint32, 256>, 8> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (quint32 i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[size_t(s)][i] = (t[size_t(s - 1)][i] >> 8) ^ t[0][t[size_t(s - 1)][i] & 0xFF];
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    while (size >= 8) {
        const quint32 a = crc ^ (quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16 | quint32(data[3]) << 24);
        crc = tables[7][a & 0xFF] ^ tables[6][(a >> 8) & 0xFF] ^ tables[5][(a >> 16) & 0xFF] ^ tables[4][a >> 24] ^
              tables[3][data[4]] ^ tables[2][data[5]] ^ tables[1][data[6]] ^ tables[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = tables[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

ZipDirectory ZipDirectory::read(const QString& file)
{
    ZipDirectory dir;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return dir;
    const qint64 size = f.size();
    // The end record sits in the last 22 bytes plus an archive comment of at most 64 KiB.
    const qint64 tailSize = std::min<qint64>(size, 22 + 65535);
    if (tailSize < 22 || !f.seek(size - tailSize))
        return dir;
    const QByteArray tail = f.read(tailSize);
    const auto* t = reinterpret_cast<const uchar*>(tail.constData());
    qint64 end = -1;
    for (qint64 i = tail.size() - 22; i >= 0; --i)
        if (le32(t + i) == 0x06054b50) {
            end = i;
            break;
        }
    if (end < 0)
        return dir;
    const quint16 count = le16(t + end + 10);
    const quint32 cdSize = le32(t + end + 12);
    const quint32 cdOffset = le32(t + end + 16);
    if (qint64(cdOffset) + cdSize > size || !f.seek(cdOffset))
        return dir;
    const QByteArray cd = f.read(cdSize);
    if (cd.size() != qsizetype(cdSize))
        return dir;
    const auto* p = reinterpret_cast<const uchar*>(cd.constData());
    qsizetype pos = 0;
    dir.mIsZip = true;
    for (int i = 0; i < count; ++i) {
        if (pos + 46 > cd.size() || le32(p + pos) != 0x02014b50) {
            dir.mProblem = QStringLiteral("its directory is cut off");
            return dir;
        }
        const quint16 flags = le16(p + pos + 8);
        const quint16 method = le16(p + pos + 10);
        const quint32 packed = le32(p + pos + 20);
        const quint32 unpacked = le32(p + pos + 24);
        const quint16 nameLength = le16(p + pos + 28);
        const quint16 extraLength = le16(p + pos + 30);
        const quint16 commentLength = le16(p + pos + 32);
        const quint32 localOffset = le32(p + pos + 42);
        if (pos + 46 + nameLength > cd.size()) {
            dir.mProblem = QStringLiteral("its directory is cut off");
            return dir;
        }
        const QString name = QString::fromUtf8(cd.constData() + pos + 46, nameLength);
        dir.mNames << name;
        dir.mCrc.insert(name, le32(p + pos + 16));
        dir.mUnpacked += unpacked == 0xFFFFFFFFu ? (qint64(1) << 32) : qint64(unpacked);
        pos += 46 + nameLength + extraLength + commentLength;

        // Unpacking trusts these sizes and allocates by them, so a size that the rest of the file
        // contradicts is damage, not a reason to allocate gigabytes.
        uchar local[30];
        if (qint64(localOffset) + 30 > size || !f.seek(localOffset) || f.read(reinterpret_cast<char*>(local), 30) != 30 ||
            le32(local) != 0x04034b50) {
            dir.mProblem = QStringLiteral("entry %1 is missing").arg(name);
            return dir;
        }
        const bool sizesAfterData = flags & 0x08;
        if (!sizesAfterData && (le32(local + 18) != packed || le32(local + 22) != unpacked)) {
            dir.mProblem = QStringLiteral("the sizes of entry %1 disagree").arg(name);
            return dir;
        }
        const qint64 dataStart = qint64(localOffset) + 30 + le16(local + 26) + le16(local + 28);
        // Deflate packs at most about 1032 to 1; stored entries are as large as their data.
        const bool plausible = method == 0 ? packed == unpacked : qint64(unpacked) <= qint64(packed) * 1100 + 4096;
        if (dataStart + qint64(packed) > size || !plausible) {
            dir.mProblem = QStringLiteral("the sizes of entry %1 are impossible").arg(name);
            return dir;
        }
    }
    return dir;
}

} // namespace brovan::core
