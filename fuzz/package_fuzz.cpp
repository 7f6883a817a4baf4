// libFuzzer target for the XML inside workbook packages. Mutating a zip archive almost never gets
// past its checksums, so this target packs the input's parts into a sound archive itself: the
// input is split at each byte 0x01 into the parts of an xlsx (byte 0 even) or an ods (byte 0 odd), which
// are stored with correct checksums and then listed and loaded through SheetReader.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace brovan::core;

namespace {

void put16(QByteArray& out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& out, quint32 v) { put16(out, quint16(v & 0xFFFF)); put16(out, quint16(v >> 16)); }

// A zip archive of stored entries.
QByteArray storedZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    QByteArray out;
    QByteArray directory;
    for (const auto& [name, data] : entries) {
        const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50); put16(out, 20); put16(out, 0); put16(out, 0); put16(out, 0); put16(out, 0);
        put32(out, crc); put32(out, quint32(data.size())); put32(out, quint32(data.size()));
        put16(out, quint16(name.size())); put16(out, 0);
        out.append(name).append(data);
        put32(directory, 0x02014b50); put16(directory, 20); put16(directory, 20); put16(directory, 0);
        put16(directory, 0); put16(directory, 0); put16(directory, 0);
        put32(directory, crc); put32(directory, quint32(data.size())); put32(directory, quint32(data.size()));
        put16(directory, quint16(name.size())); put16(directory, 0); put16(directory, 0); put16(directory, 0);
        put16(directory, 0); put32(directory, 0); put32(directory, offset);
        directory.append(name);
    }
    const quint32 start = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
    put16(out, quint16(entries.size())); put16(out, quint16(entries.size()));
    put32(out, quint32(directory.size())); put32(out, start); put16(out, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const bool ods = data[0] & 1;
    const QList<QByteArray> parts =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)).split('\x01');
    static const char* const xlsxNames[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                            "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml",
                                            "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
    static const char* const odsNames[] = {"mimetype", "content.xml", "settings.xml", "styles.xml", "meta.xml"};
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    const size_t count = ods ? std::size(odsNames) : std::size(xlsxNames);
    for (size_t i = 0; i < count && i < size_t(parts.size()); ++i)
        entries.push_back({ods ? odsNames[i] : xlsxNames[i], QByteArray(parts[qsizetype(i)].constData(), parts[qsizetype(i)].size())});
    const QString file = dir.filePath(ods ? QStringLiteral("input.ods") : QStringLiteral("input.xlsx"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(storedZip(entries));
    }
    const SheetReader reader(Locale::fromName(QStringLiteral("en_GB")));
    try {
        const QStringList sheets = reader.listSheets(file, QString());
        Table table;
        reader.loadSheet(file, QString(), sheets.isEmpty() ? 0 : int(data[0] / 2 % sheets.size()), table, RecordRange{});
    } catch (const Error&) {
        // Every bad package must end here, with an Error; anything else is a finding.
    }
    return 0;
}
