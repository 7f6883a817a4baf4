/*
 * Reads a zip archive's end record, and its zip64 record when a locator sits just before it, to
 * learn where the central directory lies and how many entries it lists, then walks that directory
 * entry by entry. Each entry's sizes and local offset come from the 32-bit fields or, when those
 * are saturated, from the zip64 extra field. They are checked against the local header they point
 * to and against the archive's length before the entry is kept. The first inconsistency stops the
 * walk with a problem text, and entries accepted before it stay in the directory. Lookups go
 * through two hashes filled alongside the entry list, one by exact name and one by lower-cased
 * name.
 */
#include "intake/zipdirectory.h"

#include "common/text.h"
#include "intake/littleendian.h"

#include <QtEndian>

namespace brovan::core {

namespace {

// Reads eight bytes at p as an unsigned little-endian number; the caller must already have checked
// that all eight lie inside the archive.
quint64 le64(const char* p) { return qFromLittleEndian<quint64>(p); }

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
// A 32-bit size or offset with every bit set means the real value is kept in a zip64 record or
// extra field.
constexpr quint32 kSaturated = 0xFFFFFFFFu;

// Where the central directory is and how many entries it lists, from the end records.
struct EndRecord {
    qint64 count = 0;
    qint64 size = 0;
    qint64 offset = 0;
};

// Returns false only when no end signature lies in the scanned window. A true return with a
// non-empty problem means the bytes are a zip whose zip64 record cannot be used. The caller
// guarantees n >= 22, so the first candidate position is in range.
bool findEnd(QByteArrayView a, EndRecord* end, QString* problem)
{
    const qsizetype n = a.size();
    // The end record sits in the last 22 bytes plus an archive comment of at most 64 KiB.
    qsizetype at = -1;
    // Scans backwards, so the signature nearest the end wins; for a 100-byte archive it tries
    // positions 78 down to 0, and the comment bound only matters past 65,557 bytes.
    for (qsizetype i = n - 22; i >= 0 && i >= n - 22 - 65535; --i)
        if (le32(a.data() + i) == kEndSignature) {
            at = i;
            break;
        }
    if (at < 0)
        return false;
    const char* e = a.data() + at;
    end->count = le16(e + 10);
    end->size = le32(e + 12);
    end->offset = le32(e + 16);
    // Saturated fields count as a missing zip64 record only when both the entry count and the
    // offset are at their maximum and no locator is present; a single saturated field is taken as
    // its plain value.
    const bool saturated = le16(e + 10) == 0xFFFF || le32(e + 12) == kSaturated || le32(e + 16) == kSaturated;
    // The zip64 locator is the 20 bytes right before the end record, and its bytes 8 to 15 give
    // the zip64 end record's offset from the archive's start.
    if (at >= 20 && le32(e - 20) == kZip64LocatorSignature) {
        const quint64 recordOffset = le64(e - 20 + 8);
        // The zip64 record needs 56 bytes at that offset; n - 56 is formed only after n >= 56 is
        // known, so the unsigned subtraction cannot wrap.
        if (n < 56 || recordOffset > quint64(n - 56) || le32(a.data() + recordOffset) != kZip64EndSignature) {
            *problem = QStringLiteral("its zip64 directory record is missing");
            return true;
        }
        const char* z = a.data() + recordOffset;
        // The count is clamped to the archive's length, and the size and offset to one past it, so
        // the caller's range check fails cleanly instead of adding huge values.
        end->count = qint64(std::min<quint64>(le64(z + 32), quint64(n)));
        end->size = qint64(std::min<quint64>(le64(z + 40), quint64(n) + 1));
        end->offset = qint64(std::min<quint64>(le64(z + 48), quint64(n) + 1));
    } else if (saturated && end->count == 0xFFFF && end->offset == kSaturated) {
        *problem = QStringLiteral("its zip64 directory record is missing");
    }
    return true;
}

} // namespace

ZipDirectory ZipDirectory::parse(QByteArrayView archive)
{
    ZipDirectory dir;
    EndRecord end;
    QString problem;
    if (archive.size() < 22 || !findEnd(archive, &end, &problem))
        return dir;
    dir.mIsZip = true;
    if (!problem.isEmpty()) {
        dir.mProblem = problem;
        return dir;
    }
    // Both values are at most 32-bit or clamped to one past the archive, so their sum cannot
    // overflow.
    if (end.offset + end.size > archive.size()) {
        dir.mProblem = QStringLiteral("its directory lies beyond its end (the file is cut off)");
        return dir;
    }
    const char* base = archive.data();
    const qint64 size = archive.size();
    qint64 pos = end.offset;
    const qint64 cdEnd = end.offset + end.size;
    // Reserves no more than the directory's bytes could hold at 46 bytes per entry: a count of
    // 65,535 with a 460-byte directory reserves 10.
    dir.mEntries.reserve(size_t(std::min<qint64>(end.count, end.size / 46)));
    for (qint64 i = 0; i < end.count; ++i) {
        if (pos + 46 > cdEnd || le32(base + pos) != kCentralSignature) {
            dir.mProblem = QStringLiteral("its directory is cut off");
            return dir;
        }
        const char* c = base + pos;
        Entry entry;
        entry.flags = le16(c + 8);
        entry.method = le16(c + 10);
        entry.crc = le32(c + 16);
        const quint32 packed32 = le32(c + 20);
        const quint32 unpacked32 = le32(c + 24);
        const quint16 nameLength = le16(c + 28);
        const quint16 extraLength = le16(c + 30);
        const quint16 commentLength = le16(c + 32);
        const quint32 local32 = le32(c + 42);
        // Only the name and extra field are bounded here, because the comment is never read; a
        // comment running past the directory is caught by the next entry's check, if there is one.
        if (pos + 46 + nameLength + extraLength > cdEnd) {
            dir.mProblem = QStringLiteral("its directory is cut off");
            return dir;
        }
        entry.name = QString::fromUtf8(c + 46, nameLength);
        // Some old writers store Windows paths; package part names always use slashes.
        entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        qint64 packed = packed32;
        qint64 unpacked = unpacked32;
        qint64 local = local32;
        // Sizes and offsets too large for 32 bits are in the zip64 extra field, in this order.
        const char* extra = c + 46 + nameLength;
        // Walks the extra field as id-and-length records; a record whose length runs past the
        // field ends the walk and leaves the 32-bit values in place.
        for (qsizetype x = 0; x + 4 <= extraLength;) {
            const quint16 id = le16(extra + x);
            const quint16 length = le16(extra + x + 2);
            if (x + 4 + length > extraLength)
                break;
            if (id == 0x0001) {
                const char* f = extra + x + 4;
                qsizetype left = length;
                // Takes the next 8-byte value only when one is left, capped at 1100 times the
                // archive's length plus 4096, the largest unpacked size the ratio check below
                // could accept.
                auto take = [&](qint64* value) {
                    if (left >= 8) {
                        *value = qint64(std::min<quint64>(le64(f), quint64(size) * 1100 + 4096));
                        f += 8;
                        left -= 8;
                    }
                };
                // A value that fits in 32 bits has no slot in the record, so each take() moves
                // only past values that are present.
                if (unpacked32 == kSaturated)
                    take(&unpacked);
                if (packed32 == kSaturated)
                    take(&packed);
                if (local32 == kSaturated)
                    take(&local);
            }
            x += 4 + length;
        }
        pos += 46 + nameLength + extraLength + commentLength;

        // Unpacking trusts these sizes, so a size that the rest of the file contradicts is damage,
        // not a reason to allocate gigabytes.
        if (local + 30 > size || le32(base + local) != kLocalSignature) {
            dir.mProblem = QStringLiteral("entry %1 is missing").arg(messageExcerpt(entry.name));
            return dir;
        }
        const char* l = base + local;
        const bool sizesAfterData = entry.flags & 0x08;
        const quint32 localPacked = le32(l + 18);
        const quint32 localUnpacked = le32(l + 22);
        // The local sizes are compared with the central 32-bit fields, not the zip64 values; a
        // saturated local size skips the comparison, since its real value sits in a zip64 field.
        if (!sizesAfterData && localPacked != kSaturated && localUnpacked != kSaturated &&
            (localPacked != packed32 || localUnpacked != unpacked32)) {
            dir.mProblem = QStringLiteral("the sizes of entry %1 disagree").arg(messageExcerpt(entry.name));
            return dir;
        }
        // The local header has 30 fixed bytes followed by its own name and extra field, whose
        // lengths at bytes 26 and 28 may differ from the central entry's.
        entry.dataOffset = local + 30 + le16(l + 26) + le16(l + 28);
        entry.packedSize = packed;
        entry.unpackedSize = unpacked;
        // Deflate packs at most about 1032 to 1; stored entries are as large as their data.
        const bool plausible = entry.method == 0 ? packed == unpacked : unpacked <= packed * 1100 + 4096;
        if (entry.dataOffset + packed > size || !plausible) {
            dir.mProblem = QStringLiteral("the sizes of entry %1 are impossible").arg(messageExcerpt(entry.name));
            return dir;
        }
        // Two entries of one name leave it open which of them is the part: readers would differ.
        if (dir.mByName.contains(entry.name)) {
            dir.mProblem = QStringLiteral("it holds two entries named %1").arg(messageExcerpt(entry.name));
            return dir;
        }
        // The index is taken before the push, so both hashes point at the entry about to be added.
        const int index = int(dir.mEntries.size());
        dir.mByName.insert(entry.name, index);
        // Names that differ only in letter case are both kept; the folded hash then points at the
        // later one.
        dir.mByFoldedName.insert(entry.name.toLower(), index);
        dir.mEntries.push_back(std::move(entry));
    }
    return dir;
}

// The exact spelling is tried first, so of two entries differing only in case, the one spelled as
// asked is found; the returned pointer refers into mEntries.
const ZipDirectory::Entry* ZipDirectory::find(const QString& name) const
{
    auto exact = mByName.constFind(name);
    if (exact != mByName.constEnd())
        return &mEntries[size_t(*exact)];
    auto folded = mByFoldedName.constFind(name.toLower());
    if (folded != mByFoldedName.constEnd())
        return &mEntries[size_t(*folded)];
    return nullptr;
}

} // namespace brovan::core
