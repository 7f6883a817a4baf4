/*
 * Builds spreadsheet files in memory from the little-endian writers putLe16, putLe32 and
 * putDouble, which every other function here uses. xlsxEntries and odsEntries return lists of
 * ZipEntry parts that zipArchive packs, so a test can change one part before packing; xlsxWorkbook
 * and odsWorkbook pack the list straight away. For xls, the biff functions make single records,
 * biffStream lays out the globals and the sheets as one stream, and each sheet-list record holds
 * the offset of its sheet's BOF. xlsWorkbook puts that stream into compoundFile as its only
 * stream, named Workbook. No state is kept between calls; each function returns new bytes.
 */
#pragma once
// Workbooks made byte by byte, for the reader's tests, its benchmark and its hand-made fixtures:
// zip packages (xlsx, ods), compound files and BIFF8 workbook streams (xls). Each writer makes
// a sound file of its kind; a test damages or bends exactly the part it is about.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace brovan::test {

// Low byte first: 0x1234 appends 0x34, then 0x12.
inline void putLe16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

// Two 16-bit halves, low half first, so 0x11223344 becomes the bytes 44 33 22 11.
inline void putLe32(QByteArray& out, quint32 v)
{
    putLe16(out, quint16(v & 0xFFFF));
    putLe16(out, quint16(v >> 16));
}

// memcpy takes the double's bit pattern without an aliasing cast, and the pattern is written low
// 32 bits first, so the output does not depend on the host's byte order.
inline void putDouble(QByteArray& out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    putLe32(out, quint32(bits & 0xFFFFFFFFu));
    putLe32(out, quint32(bits >> 32));
}

// ---------------------------------------------------------------------------------------- zip

struct ZipEntry {
    // Path inside the archive, written byte for byte into both the local header and the central
    // directory record.
    QByteArray name;
    QByteArray data;
    bool stored = false; // deflated unless stored
};

// Raw deflate, as zip keeps it (no zlib header).
inline QByteArray deflateRaw(const QByteArray& data)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    // Negative window bits make zlib write raw deflate with no header or checksum, which is the
    // form a zip entry holds.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound is the largest output this input can give, so one deflate call with Z_FINISH
    // always has room and the buffer is trimmed to total_out afterwards.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // With all of the input and a bound-sized buffer, Z_FINISH has to end the stream in this one
    // call; any other result than Z_STREAM_END is reported as a failure.
    const int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.truncate(qsizetype(z.total_out));
    return out;
}

// Each entry becomes a local header followed by its data, and a matching central directory record
// is collected with that header's offset; the directory and the end record then follow the last
// entry. There is no Zip64, so sizes and offsets must fit 32 bits and the entry count 16 bits;
// names carry no extra field and timestamps are zero.
inline QByteArray zipArchive(const std::vector<ZipEntry>& entries)
{
    QByteArray out;
    QByteArray directory;
    for (const ZipEntry& e : entries) {
        // The CRC is taken over the uncompressed data, which is what a reader checks after
        // inflating; the header stores it with both sizes, so no data descriptor is needed.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size())));
        const QByteArray packed = e.stored ? e.data : deflateRaw(e.data);
        const quint16 method = e.stored ? 0 : 8;
        // Taken before this entry's header is written, since the central record must point at the
        // header's first byte.
        const quint32 offset = quint32(out.size());
        putLe32(out, 0x04034b50);
        putLe16(out, 20);
        putLe16(out, 0);
        putLe16(out, method);
        putLe32(out, 0); // time and date
        putLe32(out, crc);
        putLe32(out, quint32(packed.size()));
        putLe32(out, quint32(e.data.size()));
        putLe16(out, quint16(e.name.size()));
        putLe16(out, 0);
        out.append(e.name).append(packed);

        // The central record repeats the method, CRC and both sizes; the extra, comment, disk and
        // attribute fields stay zero.
        putLe32(directory, 0x02014b50);
        putLe16(directory, 20);
        putLe16(directory, 20);
        putLe16(directory, 0);
        putLe16(directory, method);
        putLe32(directory, 0);
        putLe32(directory, crc);
        putLe32(directory, quint32(packed.size()));
        putLe32(directory, quint32(e.data.size()));
        putLe16(directory, quint16(e.name.size()));
        putLe16(directory, 0);
        putLe16(directory, 0);
        putLe16(directory, 0);
        putLe16(directory, 0);
        putLe32(directory, 0);
        putLe32(directory, offset);
        directory.append(e.name);
    }
    // The directory starts right after the last entry's data; the end record stores this offset
    // and the directory's size.
    const quint32 start = quint32(out.size());
    out.append(directory);
    putLe32(out, 0x06054b50);
    // Both disk numbers are zero, the entry count is written twice (this disk and the total), and
    // the comment length is zero.
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, quint16(entries.size()));
    putLe16(out, quint16(entries.size()));
    putLe32(out, quint32(directory.size()));
    putLe32(out, start);
    putLe16(out, 0);
    return out;
}

// ---------------------------------------------------------------------------------------- xlsx

struct XlsxSheet {
    // Written unescaped into the workbook's name attribute, so it must already be valid inside XML
    // quotes.
    QByteArray name;
    QByteArray xml;                   // the whole part
    QByteArray type = "worksheet";    // the relationship's type: chartsheet, dialogsheet, ...
    QByteArray folder = "worksheets"; // where the part lies under xl/
};

// A <worksheet> part around the rows given.
inline QByteArray worksheetXml(const QByteArray& rows)
{
    // The rows are put inside sheetData exactly as given.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// A styles part whose cellXfs take these number format ids in order (cell format 0 first), with
// `numFmts` (the <numFmt> elements) under the style sheet and `extra` after the cell formats.
inline QByteArray stylesXml(const std::vector<int>& cellFormatIds, const QByteArray& numFmts = {},
                            const QByteArray& extra = {})
{
    // One xf per id, in the order given, so a cell with s="k" gets cellFormatIds[k]; with {0, 164}
    // and a numFmt of id 164 in numFmts, s="1" uses that format.
    QByteArray xfs;
    for (const int id : cellFormatIds)
        xfs += "<xf numFmtId=\"" + QByteArray::number(id) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           (numFmts.isEmpty() ? QByteArray() : "<numFmts>" + numFmts + "</numFmts>") +
           "<fonts count=\"1\"><font/></fonts><fills count=\"1\"><fill/></fills><borders count=\"1\"><border/></borders>"
           "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"" +
           QByteArray::number(qsizetype(cellFormatIds.size())) + "\">" + xfs + "</cellXfs>" + extra + "</styleSheet>";
}

// Items go between the t tags unescaped, so callers escape them; count and uniqueCount both equal
// the number of items, and shared-string index i means items[i].
inline QByteArray sharedStringsXml(const QList<QByteArray>& items)
{
    QByteArray si;
    for (const QByteArray& item : items)
        si += "<si><t>" + item + "</t></si>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
           QByteArray::number(items.size()) + "\" uniqueCount=\"" + QByteArray::number(items.size()) + "\">" + si +
           "</sst>";
}

// The entries of an xlsx package; empty styles or shared strings leave that part out.
inline std::vector<ZipEntry> xlsxEntries(const std::vector<XlsxSheet>& sheets, const QByteArray& styles = {},
                                         const QByteArray& sharedStrings = {})
{
    // Used both as the r: prefix's namespace in the workbook and as the base of the standard
    // relationship types.
    const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Only the workbook has an override; sheets, styles and shared strings fall under the default
    // type for the xml extension.
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                          relNs + "\"><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<ZipEntry> parts;
    // Sheet i becomes sheetN with N = i + 1 and gets rIdN in both the workbook and its rels; the
    // second sheet of default kind is xl/worksheets/sheet2.xml with rId2.
    for (size_t i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(qsizetype(i) + 1);
        // Relative to xl/, because the workbook's relationships resolve against the workbook's
        // folder; only the zip entry name adds the xl/ prefix.
        const QByteArray path = sheets[i].folder + "/sheet" + n + ".xml";
        // A type starting with "xl" gets the Microsoft relationship namespace, any other type the
        // officeDocument one; "worksheet" gives relNs + "/worksheet".
        const QByteArray type = sheets[i].type.startsWith("xl") ? "http://schemas.microsoft.com/office/2006/relationships/" + sheets[i].type
                                                                : relNs + "/" + sheets[i].type;
        workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + type + "\" Target=\"" + path + "\"/>";
        parts.push_back({"xl/" + path, sheets[i].xml});
    }
    if (!styles.isEmpty()) {
        // The fixed ids rIdStyles and rIdStrings cannot clash with the numbered rIdN of the
        // sheets.
        rels += "<Relationship Id=\"rIdStyles\" Type=\"" + relNs + "/styles\" Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", styles});
    }
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdStrings\" Type=\"" + relNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    }
    // The package's fixed parts go first: content types, the root relationships pointing at
    // xl/workbook.xml, the workbook and its relationships; the sheet, style and string parts
    // follow in the order they were made.
    std::vector<ZipEntry> entries = {
        {"[Content_Types].xml", types + "</Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" + relNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>"},
        {"xl/workbook.xml", workbook + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"},
    };
    entries.insert(entries.end(), parts.begin(), parts.end());
    return entries;
}

// The same package as zip bytes; a test that wants to change one part takes xlsxEntries instead
// and packs the edited list itself.
inline QByteArray xlsxWorkbook(const std::vector<XlsxSheet>& sheets, const QByteArray& styles = {},
                               const QByteArray& sharedStrings = {})
{
    return zipArchive(xlsxEntries(sheets, styles, sharedStrings));
}

// ---------------------------------------------------------------------------------------- ods

inline QByteArray odsNamespaces()
{
    // Each declaration begins with a space, so the result can follow an element name directly.
    return " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
           " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
           " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
           " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\""
           " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\"";
}

// content.xml with these automatic styles and these tables (<table:table> elements).
inline QByteArray odsContent(const QByteArray& tables, const QByteArray& automaticStyles = {})
{
    // Both tables and automaticStyles are put in exactly as given.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + odsNamespaces() +
           " office:version=\"1.3\"><office:automatic-styles>" + automaticStyles +
           "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

// Empty by default, which gives content.xml an entry with no children; a caller passes child
// elements to place inside that entry.
inline QByteArray odsManifest(const QByteArray& contentEntryBody = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
           "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
           "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">" +
           contentEntryBody + "</manifest:file-entry></manifest:manifest>";
}

// The entries of an ods package: the mimetype first and stored, as the format wants it.
inline std::vector<ZipEntry> odsEntries(const QByteArray& content, const QByteArray& styles = {},
                                        const QByteArray& manifest = odsManifest())
{
    // The true third member marks mimetype as stored; content, styles and the manifest are
    // deflated, with the manifest always last.
    std::vector<ZipEntry> entries = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                                     {"content.xml", content}};
    if (!styles.isEmpty())
        entries.push_back({"styles.xml", styles});
    entries.push_back({"META-INF/manifest.xml", manifest});
    return entries;
}

// Always uses the default manifest; a different manifest needs odsEntries and zipArchive.
inline QByteArray odsWorkbook(const QByteArray& content, const QByteArray& styles = {})
{
    return zipArchive(odsEntries(content, styles));
}

// ------------------------------------------------------------------------------ compound file

struct CompoundStream {
    QString name;
    QByteArray data;
};

// A compound file of 512-byte sectors: streams under 4096 bytes in the mini stream, the others in
// sectors of their own, the last stream given last in the file.
inline QByteArray compoundFile(const std::vector<CompoundStream>& streams)
{
    // Marks in the allocation tables for a free sector, the end of a chain and a sector that holds
    // the table itself.
    constexpr quint32 Free = 0xFFFFFFFF, End = 0xFFFFFFFE, FatSector = 0xFFFFFFFD;
    // Streams shorter than Cutoff live in 64-byte mini sectors inside the mini stream; longer ones
    // take whole 512-byte sectors.
    constexpr qsizetype Sector = 512, Mini = 64, Cutoff = 4096;
    // Rounds up to a multiple of unit with zero bytes; the outer % adds nothing when already
    // aligned, and 100 bytes padded to 64 gain 28.
    auto pad = [](QByteArray b, qsizetype unit) {
        b.append(QByteArray((unit - b.size() % unit) % unit, '\0'));
        return b;
    };
    // The mini stream and its allocation table.
    QByteArray mini;
    std::vector<quint32> miniFat;
    std::vector<quint32> start(streams.size(), End);
    for (size_t i = 0; i < streams.size(); ++i) {
        // Big streams are placed later; empty streams take no sector and keep start End with size
        // 0.
        if (streams[i].data.size() >= Cutoff || streams[i].data.isEmpty())
            continue;
        // Counted in mini sectors; mini's size is a multiple of 64 here because each stream is
        // padded before the next.
        start[i] = quint32(mini.size() / Mini);
        const qsizetype count = (streams[i].data.size() + Mini - 1) / Mini;
        for (qsizetype k = 0; k < count; ++k)
            miniFat.push_back(k + 1 < count ? quint32(mini.size() / Mini + k + 1) : End);
        mini += pad(streams[i].data, Mini);
    }
    // Directory: the root entry, then the streams as a chain of right siblings in the order
    // the format sorts names (shorter first, then by upper case).
    std::vector<size_t> order(streams.size());
    // Indices sorted by name below, so order[0] is the root's child and each stream's right
    // sibling is the next one in order.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const QString& x = streams[a].name;
        const QString& y = streams[b].name;
        // Length decides first, then the upper-case names; "Ab" sorts before "Workbook" because it
        // is shorter.
        return x.size() != y.size() ? x.size() < y.size() : x.toUpper() < y.toUpper();
    });
    // Four 128-byte entries fit a 512-byte sector, and the root entry counts too; one stream needs
    // (2 + 3) / 4 = 1 sector, four streams need 2.
    const qsizetype dirSectors = (qsizetype(streams.size()) + 1 + 3) / 4;
    // Four bytes per mini allocation entry, rounded up to whole sectors.
    const qsizetype miniFatSectors = (qsizetype(miniFat.size()) * 4 + Sector - 1) / Sector;
    const qsizetype miniSectors = (mini.size() + Sector - 1) / Sector;
    qsizetype bigSectors = 0;
    for (const CompoundStream& s : streams)
        if (s.data.size() >= Cutoff)
            bigSectors += (s.data.size() + Sector - 1) / Sector;
    // Every sector except the allocation table's own.
    const qsizetype payload = dirSectors + miniFatSectors + miniSectors + bigSectors;
    qsizetype fatSectors = 1;
    // Each table sector holds 128 entries and must also describe the table's own sectors, so the
    // count grows until it covers both; a payload of 200 needs 2 table sectors (256 >= 202).
    while (fatSectors * (Sector / 4) < payload + fatSectors)
        ++fatSectors;
    // The header lists at most 109 table sectors, and no extra sectors for that list are ever
    // written.
    if (fatSectors > 109)
        throw std::runtime_error("compoundFile: too large for a header without DIFAT sectors");

    // Entries past the last used sector stay Free, so the table fills its sectors exactly.
    std::vector<quint32> fat(size_t(fatSectors * (Sector / 4)), Free);
    quint32 next = 0;
    // Hands out the next count sectors in file order, each linked to the following one and the
    // last ended; a count of 0 takes no sector and returns End.
    auto chain = [&](qsizetype count) {
        const quint32 first = count > 0 ? next : End;
        for (qsizetype k = 0; k < count; ++k, ++next)
            fat[next] = k + 1 < count ? next + 1 : End;
        return first;
    };
    // The table sectors come first, as sectors 0 to fatSectors - 1, matching both the header's
    // list and the write order below.
    for (qsizetype k = 0; k < fatSectors; ++k)
        fat[next++] = FatSector;
    // These calls must run in the order the bytes are appended below: directory, mini table, mini
    // stream, then the big streams in input order.
    const quint32 dirStart = chain(dirSectors);
    const quint32 miniFatStart = chain(miniFatSectors);
    const quint32 miniStart = chain(miniSectors);
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].data.size() >= Cutoff)
            start[i] = chain((streams[i].data.size() + Sector - 1) / Sector);

    // Names are UTF-16LE cut to 31 characters, and the stored length is in bytes with the
    // terminator, so "Workbook" gives 18; the left sibling is always none because siblings form a
    // right chain.
    auto entry = [](const QString& name, uchar type, quint32 right, quint32 child, quint32 first, quint32 size) {
        QByteArray e(128, '\0');
        for (qsizetype k = 0; k < name.size() && k < 31; ++k)
            qToLittleEndian<quint16>(name.at(k).unicode(), e.data() + 2 * k);
        qToLittleEndian<quint16>(quint16((std::min<qsizetype>(name.size(), 31) + 1) * 2), e.data() + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1; // black
        qToLittleEndian<quint32>(Free, e.data() + 0x44);
        qToLittleEndian<quint32>(right, e.data() + 0x48);
        qToLittleEndian<quint32>(child, e.data() + 0x4C);
        qToLittleEndian<quint32>(first, e.data() + 0x74);
        qToLittleEndian<quint32>(size, e.data() + 0x78);
        return e;
    };
    // The root's child is the first stream in sorted order, and its start and size describe the
    // mini stream; stream i has directory index i + 1, since the root is 0.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, Free, streams.empty() ? Free : quint32(order[0] + 1),
                           mini.isEmpty() ? End : miniStart, quint32(mini.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
        // The right sibling is the next stream in sorted order; with "Workbook" and "Ab" given in
        // that order, the root's child is 2, "Ab" points to 1 and "Workbook" has none.
        const auto at = std::find(order.begin(), order.end(), i);
        const quint32 right = at + 1 == order.end() ? Free : quint32(*(at + 1) + 1);
        dir += entry(streams[i].name, 2, right, Free, start[i], quint32(streams[i].data.size()));
    }

    // The header fills one 512-byte block before sector 0; the sector shift 9 gives 2^9 = 512 and
    // the mini shift 6 gives 64.
    QByteArray header(Sector, '\0');
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    qToLittleEndian<quint16>(0x3E, header.data() + 0x18);
    qToLittleEndian<quint16>(3, header.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, header.data() + 0x1C);
    qToLittleEndian<quint16>(9, header.data() + 0x1E);
    qToLittleEndian<quint16>(6, header.data() + 0x20);
    // Then the table sector count, the directory's first sector, the cutoff, the mini table's
    // start (End when there is no mini stream) and its length, and End because no extra list
    // sectors exist.
    qToLittleEndian<quint32>(quint32(fatSectors), header.data() + 0x2C);
    qToLittleEndian<quint32>(dirStart, header.data() + 0x30);
    qToLittleEndian<quint32>(quint32(Cutoff), header.data() + 0x38);
    qToLittleEndian<quint32>(miniFat.empty() ? End : miniFatStart, header.data() + 0x3C);
    qToLittleEndian<quint32>(quint32(miniFatSectors), header.data() + 0x40);
    qToLittleEndian<quint32>(End, header.data() + 0x44);
    // The first fatSectors slots name sectors 0 to fatSectors - 1; the rest are Free.
    for (int k = 0; k < 109; ++k)
        qToLittleEndian<quint32>(k < fatSectors ? quint32(k) : Free, header.data() + 0x4C + 4 * k);

    QByteArray out = header;
    for (const quint32 v : fat)
        putLe32(out, v);
    out += pad(dir, Sector);
    QByteArray miniFatBytes;
    for (const quint32 v : miniFat)
        putLe32(miniFatBytes, v);
    // The mini table is padded with Free entries to a whole sector, as its sector count assumed.
    while (miniFatBytes.size() % Sector)
        putLe32(miniFatBytes, Free);
    out += miniFatBytes;
    out += pad(mini, Sector);
    // Same order as the chain calls above, so each start sector points at its own data.
    for (const CompoundStream& s : streams)
        if (s.data.size() >= Cutoff)
            out += pad(s.data, Sector);
    return out;
}

// ----------------------------------------------------------------------------------------- BIFF

inline QByteArray biffRecord(quint16 type, const QByteArray& body)
{
    // Type, then the body's length as 16 bits, then the body unchanged; nothing is split here,
    // biffSst does its own splitting.
    QByteArray out;
    putLe16(out, type);
    putLe16(out, quint16(body.size()));
    return out + body;
}

// A BIFF8 string: its length (16 or 8 bits), then UTF-16 characters.
inline QByteArray biff8String(const QString& text, bool length16 = true)
{
    // The length counts characters and the option byte is always 1, so every character takes two
    // bytes; "abc" gives 03 00 01 and then six bytes.
    QByteArray out;
    if (length16)
        putLe16(out, quint16(text.size()));
    else
        out.append(char(text.size()));
    out.append(char(1));
    for (const QChar c : text)
        putLe16(out, c.unicode());
    return out;
}

// Row, column and cell format index open each cell record made here.
inline QByteArray biffCell(quint16 row, quint16 col, quint16 xf)
{
    QByteArray out;
    putLe16(out, row);
    putLe16(out, col);
    putLe16(out, xf);
    return out;
}

// The default cell format 15 is the last of the 16 that biffStream writes, all with number format
// 0.
inline QByteArray biffNumber(quint16 row, quint16 col, double value, quint16 xf = 15)
{
    QByteArray body = biffCell(row, col, xf);
    putDouble(body, value);
    return biffRecord(0x0203, body);
}

inline QByteArray biffLabel(quint16 row, quint16 col, const QString& text, quint16 xf = 15)
{
    return biffRecord(0x0204, biffCell(row, col, xf) + biff8String(text));
}

// The 32-bit index picks a string from the table that biffSst writes.
inline QByteArray biffLabelSst(quint16 row, quint16 col, quint32 index, quint16 xf = 15)
{
    QByteArray body = biffCell(row, col, xf);
    putLe32(body, index);
    return biffRecord(0x00FD, body);
}

// A formula cell with a number result; `type` 0x0006, or 0x0406 as Excel 4 wrote it.
inline QByteArray biffFormula(quint16 row, quint16 col, double result, quint16 xf = 15, quint16 type = 0x0006)
{
    // The 8-byte result, then 2 option bytes; the extra 4 bytes are written only in the 0x0006
    // layout.
    QByteArray body = biffCell(row, col, xf);
    putDouble(body, result);
    putLe16(body, 0); // options
    if (type == 0x0006)
        putLe32(body, 0); // chn
    // The formula itself: one token, the number 1 (tInt).
    putLe16(body, 3);
    body.append(char(0x1E));
    putLe16(body, 1);
    return biffRecord(type, body);
}

// A formula cell with a text result: the formula, then a STRING record with the text.
inline QByteArray biffTextFormula(quint16 row, quint16 col, const QString& result, quint16 xf = 15,
                                  quint16 type = 0x0006)
{
    // Starts from a number formula with result 0 and overwrites its 8 result bytes: 4 skips the
    // record header and 6 skips row, column and format.
    QByteArray formula = biffFormula(row, col, 0, xf, type);
    // The result says "text in the STRING record that follows".
    const QByteArray marker("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);
    formula.replace(4 + 6, 8, marker);
    return formula + biffRecord(0x0207, biff8String(result));
}

// The shared string table, split into CONTINUE records as Excel splits it: a record holds at
// most 8224 bytes, and characters that go on in the next one follow a fresh option byte.
inline QByteArray biffSst(const QStringList& strings, quint32 declaredTotal, quint32 declaredUnique)
{
    // Largest record body; the declared counts and every string are packed into records of at most
    // this size.
    constexpr qsizetype Limit = 8224;
    QList<QByteArray> records{QByteArray()};
    putLe32(records.back(), declaredTotal);
    putLe32(records.back(), declaredUnique);
    for (const QString& s : strings) {
        // A string's 2-byte length, its option byte and its first character stay together; when
        // they do not fit, a new record starts.
        if (records.back().size() + 3 + 2 > Limit)
            records.append(QByteArray());
        putLe16(records.back(), quint16(s.size()));
        records.back().append(char(1));
        for (const QChar c : s) {
            // A character never splits: the new record starts with a fresh option byte and then
            // takes the character.
            if (records.back().size() + 2 > Limit) {
                records.append(QByteArray());
                records.back().append(char(1)); // the characters go on, 16 bits wide
            }
            putLe16(records.back(), c.unicode());
        }
    }
    // The first chunk gets the table's own record type, every later chunk the continuation type.
    QByteArray out = biffRecord(0x00FC, records.front());
    for (qsizetype k = 1; k < records.size(); ++k)
        out += biffRecord(0x003C, records.at(k));
    return out;
}

// Format id, then the format code with a 16-bit length.
inline QByteArray biffFormat(quint16 id, const QString& code)
{
    QByteArray body;
    putLe16(body, id);
    return biffRecord(0x041E, body + biff8String(code));
}

// A cell format (XF) that shows numbers in number format `formatId`.
inline QByteArray biffXf(quint16 formatId)
{
    // Twenty zero bytes except the number format index at offset 2, so font 0 and all other
    // properties stay zero.
    QByteArray body(20, '\0');
    qToLittleEndian<quint16>(formatId, body.data() + 2);
    return biffRecord(0x00E0, body);
}

// biffStream passes the workbook's version to the globals' BOF and each sheet's, so all of them
// agree.
inline QByteArray biffBof(quint16 substream, quint16 version = 0x0600)
{
    QByteArray body;
    putLe16(body, version);
    putLe16(body, substream);
    putLe16(body, 0x0DBB); // build
    putLe16(body, 0x07CC); // year
    putLe32(body, 0);
    putLe32(body, 0x06);
    return biffRecord(0x0809, body);
}

// An empty body, so the record is 4 bytes.
inline QByteArray biffEof() { return biffRecord(0x000A, {}); }

struct BiffSheet {
    QString name;
    QByteArray records;         // between the sheet's BOF and EOF
    uchar type = 0;             // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    quint16 substream = 0x0010; // the BOF's: 0x0010 worksheet, 0x0040 macro sheet, 0x0020 chart
};

struct BiffWorkbook {
    std::vector<BiffSheet> sheets;
    // Records of the globals after the code page: FORMAT, SST, FILEPASS (which must come first).
    QByteArray beforeFormats;   // right after the BOF, before the code page
    QByteArray formats;         // FORMAT records
    // Cell format 16 + k gets cellFormats[k], so biffNumber with xf 16 uses cellFormats[0].
    std::vector<quint16> cellFormats; // number format ids of cell formats 16, 17, ...
    // Whole records, as biffSst makes them, placed after the sheet list.
    QByteArray sst;
    quint16 version = 0x0600;
};

// The workbook stream: the globals (16 default cell formats, then the workbook's own, the sheet
// list, the shared strings), then each sheet.
inline QByteArray biffStream(const BiffWorkbook& book)
{
    // The globals in order: BOF, beforeFormats, the code page record, formats, 16 default cell
    // formats and the workbook's own, the sheet list, the shared strings, EOF.
    QByteArray head = biffBof(0x0005, book.version) + book.beforeFormats;
    QByteArray codePage;
    putLe16(codePage, 1200);
    head += biffRecord(0x0042, codePage) + book.formats;
    for (int k = 0; k < 16; ++k)
        head += biffXf(0);
    for (const quint16 id : book.cellFormats)
        head += biffXf(id);
    // Each sheet-list record holds the 32-bit offset of its sheet's BOF, a zero byte, the sheet
    // type and the name with an 8-bit length.
    auto boundSheet = [](quint32 offset, const BiffSheet& s) {
        QByteArray body;
        putLe32(body, offset);
        body.append(char(0)).append(char(s.type));
        return biffRecord(0x0085, body + biff8String(s.name, false));
    };
    // Offsets need the size of the globals first; a record made with offset 0 has the same size as
    // the final one, and 4 is the globals' EOF. With globals of 1000 bytes, the first sheet starts
    // at 1000 and the second after the first's BOF, records and EOF.
    qsizetype globals = head.size() + book.sst.size() + 4;
    for (const BiffSheet& s : book.sheets)
        globals += boundSheet(0, s).size();
    QByteArray sheets;
    QByteArray list;
    for (const BiffSheet& s : book.sheets) {
        // sheets.size() is taken before this sheet is appended, so it is the sheet's offset past
        // the globals.
        list += boundSheet(quint32(globals + sheets.size()), s);
        sheets += biffBof(s.substream, book.version) + s.records + biffEof();
    }
    return head + list + book.sst + biffEof() + sheets;
}

// The stream is named Workbook; when it reaches 4096 bytes it goes to whole sectors, otherwise
// into the mini stream.
inline QByteArray xlsWorkbook(const BiffWorkbook& book)
{
    return compoundFile({{QStringLiteral("Workbook"), biffStream(book)}});
}

} // namespace brovan::test
