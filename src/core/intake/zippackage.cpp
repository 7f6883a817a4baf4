/*
 * Opens a package file, maps it into memory or reads it whole when mapping fails, and parses its
 * zip directory once, in the constructor. requireWorkbook() then decides what the file is from
 * that directory and the file's first bytes. stream() unpacks one entry from mData in fixed
 * pieces, checking its size and CRC-32 as it goes. read() and parse() are built on stream(): one
 * gathers the bytes, the other feeds them to an XML parser. Each slice handed to a consumer is
 * also reported to the onUnpacked listener.
 */
#include "intake/zippackage.h"

#include "common/text.h"
#include "intake/compoundfile.h"
#include "intake/inputcheck.h"

#include <zlib.h>

#include <memory>

namespace brovan::core {

namespace {

// Large enough that the inflater's per-call cost vanishes, small enough to stay in the cache.
constexpr qsizetype kPieceSize = 256 * 1024;
// What a consumer gets at a time: a progress bar moves by a percent of an 8 MB part, and the
// XML parser's cost per call still vanishes.
constexpr qsizetype kSliceSize = 32 * 1024;

// Ends the inflate stream on every way out.
class Inflater {
public:
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    // inflateEnd runs only after a successful inflateInit2, because zlib needs an initialised
    // stream to end.
    ~Inflater()
    {
        if (mStarted)
            inflateEnd(&mStream);
    }
    bool start()
    {
        // Negative window bits: raw deflate data, as zip stores it, without a zlib header.
        mStarted = inflateInit2(&mStream, -MAX_WBITS) == Z_OK;
        return mStarted;
    }
    z_stream& stream() { return mStream; }

private:
    // Zero-initialising leaves zalloc, zfree and opaque null, which tells zlib to use its default
    // allocator.
    z_stream mStream{};
    bool mStarted = false;
};

} // namespace

ZipPackage::ZipPackage(const QString& file, QString formatName) : mFile(file), mFormat(std::move(formatName)), mHandle(file)
{
    requireReadableFile(file);
    if (!mHandle.open(QIODevice::ReadOnly))
        throw loadError(file, QStringLiteral("the file cannot be opened (%1)").arg(mHandle.errorString()));
    mSize = mHandle.size();
    // An empty file gets no mapping: mData stays null and mSize zero, and the directory parse then
    // sees fewer than 22 bytes and reports no zip.
    if (mSize > 0) {
        // A file that cannot be mapped is read whole into mFallback, and a short read is an error
        // rather than a partial archive.
        if (uchar* mapped = mHandle.map(0, mSize)) {
            mData = reinterpret_cast<const char*>(mapped);
        } else {
            mFallback = mHandle.readAll();
            if (mFallback.size() != mSize)
                throw loadError(file, QStringLiteral("the file cannot be read (%1)").arg(mHandle.errorString()));
            mData = mFallback.constData();
        }
    }
    mDirectory = ZipDirectory::parse(QByteArrayView(mData, mSize));
}

QByteArray ZipPackage::head(qsizetype size) const
{
    // Copies at most the file's length, so asking for 8 bytes of a 3-byte file gives 3.
    return QByteArray(mData, qsizetype(std::min<qint64>(size, mSize)));
}

void ZipPackage::requireWorkbook() const
{
    if (!mDirectory.isZip()) {
        // A file starting with these eight bytes is opened as a compound file; an EncryptedPackage
        // stream in it makes a password error, and anything else is reported as xls.
        if (head(8).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            // A password-protected xlsx is a compound file holding the encrypted package.
            CompoundFile compound;
            // Why compound.open fails is not used: an unreadable compound file is still reported
            // as an xls workbook.
            QString ignored;
            if (compound.open(QByteArray::fromRawData(mData, qsizetype(mSize)), &ignored) &&
                compound.hasStream(QStringLiteral("EncryptedPackage")))
                throw passwordError(mFile);
            throw loadError(mFile, QStringLiteral("it is an xls workbook, not an %1 workbook").arg(mFormat));
        }
        throw loadError(mFile, QStringLiteral("it is not an %1 workbook (not a zip archive, or a damaged one)").arg(mFormat));
    }
    // A zip whose directory failed its checks is a damaged workbook of this format, before any
    // part name is looked at.
    if (!mDirectory.problem().isEmpty())
        throw damaged(mDirectory.problem());
    const bool xlsx = mFormat == QLatin1String("xlsx");
    const bool isXlsx = mDirectory.contains(QStringLiteral("[Content_Types].xml"));
    const bool isOds = mDirectory.contains(QStringLiteral("content.xml"));
    // The format is told by its marker part alone, [Content_Types].xml for xlsx and content.xml
    // for ods, so a file holding the other format's marker is named as that format.
    if (xlsx ? isXlsx : isOds)
        return;
    if (xlsx && isOds)
        throw loadError(mFile, QStringLiteral("it is an ods workbook, not an xlsx workbook"));
    if (!xlsx && isXlsx)
        throw loadError(mFile, QStringLiteral("it is an xlsx workbook, not an ods workbook"));
    // A package that has the rest of a workbook but lacks its main part is a damaged workbook.
    if (xlsx && mDirectory.contains(QStringLiteral("xl/workbook.xml")))
        throw damaged(QStringLiteral("part [Content_Types].xml is missing"));
    if (!xlsx && (mDirectory.contains(QStringLiteral("mimetype")) || mDirectory.contains(QStringLiteral("META-INF/manifest.xml"))))
        throw damaged(QStringLiteral("part content.xml is missing"));
    throw loadError(mFile, QStringLiteral("it is a zip archive but not an %1 workbook").arg(mFormat));
}

Error ZipPackage::damaged(const QString& what) const
{
    return loadError(mFile, QStringLiteral("it is a damaged %1 workbook (%2)").arg(mFormat, what));
}

void ZipPackage::stream(const QString& name, const Consumer& consume) const
{
    const ZipDirectory::Entry* entry = mDirectory.find(name);
    if (!entry)
        throw damaged(QStringLiteral("part %1 is missing").arg(messageExcerpt(name)));
    // Bit 0 of the general flags marks an encrypted entry.
    if (entry->flags & 0x01)
        throw passwordError(mFile);
    const QString shownName = messageExcerpt(entry->name);
    // The directory has checked that dataOffset plus packedSize lies inside the archive, so every
    // packed byte read here is within mData.
    const char* packed = mData + entry->dataOffset;
    quint32 crc = crc32(0, nullptr, 0);
    qint64 total = 0;

    // The running total is checked before the CRC and the consumer see a piece, so an entry that
    // unpacks past its declared size stops before the excess reaches the consumer. A 256 KiB piece
    // then reaches consume as eight 32 KiB calls, each followed by a progress report.
    auto deliver = [&](const char* data, qsizetype size) {
        total += size;
        if (total > entry->unpackedSize)
            throw damaged(QStringLiteral("entry %1 is larger than its directory says").arg(shownName));
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size_t(size));
        for (qsizetype at = 0; at < size; at += kSliceSize) {
            const qsizetype slice = std::min(kSliceSize, size - at);
            consume(data + at, slice);
            if (mOnUnpacked)
                mOnUnpacked(slice);
        }
    };

    // Stored entries go straight from mData in 256 KiB pieces; the directory has already required
    // packedSize to equal unpackedSize for them.
    if (entry->method == 0) {
        for (qint64 at = 0; at < entry->packedSize; at += kPieceSize)
            deliver(packed + at, qsizetype(std::min<qint64>(kPieceSize, entry->packedSize - at)));
    } else if (entry->method == 8) {
        Inflater inflater;
        if (!inflater.start())
            throw loadError(mFile, QStringLiteral("there is not enough memory to read it"));
        z_stream& z = inflater.stream();
        // One output buffer is reused for every inflate call, and each call's output is delivered
        // before the buffer is overwritten.
        const auto out = std::make_unique<char[]>(size_t(kPieceSize));
        qint64 consumed = 0;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            // Input goes to zlib in chunks of at most 1 GiB because avail_in is a 32-bit uInt, so
            // a 3 GiB entry is given in three chunks, each only once zlib has taken all of the
            // last.
            if (z.avail_in == 0 && consumed < entry->packedSize) {
                const qint64 chunk = std::min<qint64>(entry->packedSize - consumed, qint64(1) << 30);
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed + consumed));
                z.avail_in = uInt(chunk);
                consumed += chunk;
            }
            z.next_out = reinterpret_cast<Bytef*>(out.get());
            z.avail_out = uInt(kPieceSize);
            rc = inflate(&z, Z_NO_FLUSH);
            // The output buffer is fresh on every call, so Z_BUF_ERROR means the input ran out
            // before the stream ended.
            if (rc != Z_OK && rc != Z_STREAM_END) {
                if (rc == Z_BUF_ERROR)
                    throw damaged(QStringLiteral("entry %1 breaks off before its end").arg(shownName));
                if (rc == Z_MEM_ERROR)
                    throw loadError(mFile, QStringLiteral("there is not enough memory to read it"));
                throw damaged(QStringLiteral("entry %1 cannot be unpacked").arg(shownName));
            }
            const qsizetype produced = kPieceSize - qsizetype(z.avail_out);
            if (produced > 0)
                deliver(out.get(), produced);
            // Z_OK with nothing produced, no input left and none more to give would otherwise loop
            // forever.
            if (rc == Z_OK && produced == 0 && z.avail_in == 0 && consumed >= entry->packedSize)
                throw damaged(QStringLiteral("entry %1 breaks off before its end").arg(shownName));
        }
    } else {
        throw loadError(mFile, QStringLiteral("part %1 is packed with method %2, which cannot be unpacked")
                                   .arg(shownName)
                                   .arg(entry->method));
    }
    // A short entry passes the running check and fails only here, as does a CRC mismatch, after
    // the consumer has already seen every byte.
    if (total != entry->unpackedSize || crc != entry->crc)
        throw damaged(QStringLiteral("entry %1 fails its checksum").arg(shownName));
}

QByteArray ZipPackage::read(const QString& name) const
{
    QByteArray bytes;
    if (const ZipDirectory::Entry* entry = mDirectory.find(name)) {
        // Reserving the declared size up front is bounded, because stream() throws once the entry
        // grows past it; a missing entry skips both steps and stream() throws.
        requireMemoryFor(mFile, entry->unpackedSize * 2);
        bytes.reserve(qsizetype(entry->unpackedSize));
    }
    stream(name, [&](const char* data, qsizetype size) {
        bytes.append(data, size);
    });
    return bytes;
}

void ZipPackage::parse(const QString& name, XmlHandler& handler, XmlParser::Names names) const
{
    XmlParser parser(handler, names);
    try {
        // After the handler has enough, the rest is still unpacked, so the checksum covers what was read.
        stream(name, [&](const char* data, qsizetype size) {
            if (!parser.stopped())
                parser.feed(data, size);
        });
        // finish() is skipped after a stop, so a document the handler cut short is not reported as
        // incomplete.
        if (!parser.stopped())
            parser.finish();
    } catch (const XmlError& e) {
        // Only XmlError is converted here; errors from stream() and from the handler pass through
        // unchanged.
        throw damaged(QStringLiteral("%1 in %2, line %3").arg(e.message, messageExcerpt(name)).arg(e.line));
    }
}

} // namespace brovan::core
