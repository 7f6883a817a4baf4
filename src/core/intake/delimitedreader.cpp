#include "intake/delimitedreader.h"

#include "common/platform.h"
#include "common/text.h"
#include "intake/inputcheck.h"
#include "intake/sheetsink.h"

#include <algorithm>

#include <QFile>
#include <QStringDecoder>

#include <cstring>
#include <string>

namespace brovan::core {

namespace {

// The splitting loop, over UTF-16 code units or over single bytes (UTF-8 and Windows-1252, whose
// separators, quotes and line breaks are single bytes). `toText` turns a run of units into the
// value's text in a scratch buffer, so a value becomes a string only when the table keeps it.
// A value of more than `maxUnits` units is too long for a cell whatever it decodes to, and is
// refused before it is copied.
template <typename Unit, typename ToText>
void splitUnits(const Unit* data, qsizetype n, Unit sep, SheetSink& sink, qsizetype maxUnits, ToText toText)
{
    const Unit quote = Unit('"');
    const Unit lf = Unit('\n');
    const Unit cr = Unit('\r');
    // A separator that is the quote character itself leaves no way to quote.
    const bool quoting = sep != quote;
    std::basic_string<Unit> unquoted;
    int row = 0;
    int col = 0;
    qsizetype i = 0;
    while (i < n) {
        if (quoting && data[i] == quote) {
            // Quoted value: up to the closing quote, "" standing for one quote. Characters after the
            // closing quote up to the separator are kept too, as spreadsheets do.
            unquoted.clear();
            ++i;
            while (i < n) {
                if (data[i] == quote) {
                    if (i + 1 < n && data[i + 1] == quote) {
                        unquoted.push_back(quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                const qsizetype run = i;
                while (i < n && data[i] != quote)
                    ++i;
                if (qsizetype(unquoted.size()) + (i - run) > maxUnits)
                    throw sink.cellTooLong(row, col);
                unquoted.append(data + run, size_t(i - run));
            }
            const qsizetype rest = i;
            while (i < n && data[i] != sep && data[i] != lf && data[i] != cr)
                ++i;
            if (qsizetype(unquoted.size()) + (i - rest) > maxUnits)
                throw sink.cellTooLong(row, col);
            unquoted.append(data + rest, size_t(i - rest));
            if (!unquoted.empty())
                sink.text(row, col, toText(unquoted.data(), qsizetype(unquoted.size())));
        } else {
            const qsizetype start = i;
            while (i < n && data[i] != sep && data[i] != lf && data[i] != cr)
                ++i;
            if (i - start > maxUnits)
                throw sink.cellTooLong(row, col);
            if (i > start)
                sink.text(row, col, toText(data + start, i - start));
        }
        if (i >= n)
            break;
        const Unit stop = data[i];
        ++i;
        if (stop == sep) {
            ++col;
            continue;
        }
        if (stop == cr && i < n && data[i] == lf)
            ++i;
        ++row;
        col = 0;
        sink.readAt(i, n);
    }
}

enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), checked in place:
// decoding a large file only to learn that it is UTF-8 would cost a copy of it.
bool isUtf8(const uchar* p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII go eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t min;
        char32_t cp;
        if ((b & 0xE0) == 0xC0) { extra = 1; min = 0x80; cp = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; min = 0x800; cp = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; min = 0x10000; cp = b & 0x07; }
        else return false;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

Encoding encodingOf(QByteArrayView bytes, qsizetype* bomLength)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    *bomLength = 0;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        *bomLength = 3;
        return Encoding::Utf8;
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        *bomLength = 2;
        return Encoding::Utf16LE;
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        *bomLength = 2;
        return Encoding::Utf16BE;
    }
    return isUtf8(b, n) ? Encoding::Utf8 : Encoding::Windows1252;
}

// The single byte that stands for the separator in a byte encoding, or -1 when it takes more.
int separatorByte(QChar separator, Encoding encoding)
{
    const char16_t u = separator.unicode();
    if (u < 0x80)
        return int(u);
    if (encoding == Encoding::Windows1252) {
        const QByteArray one = QByteArray(1, char(u));
        if (u < 0x100 && decodeWindows1252(one).at(0) == separator)
            return int(u);
        for (int b = 0x80; b < 0xA0; ++b)
            if (decodeWindows1252(QByteArray(1, char(b))).at(0) == separator)
                return b;
    }
    return -1;
}

} // namespace

QString DelimitedReader::decode(QByteArrayView bytes)
{
    qsizetype bom = 0;
    switch (encodingOf(bytes, &bom)) {
    case Encoding::Utf8:
        return QString::fromUtf8(bytes.sliced(bom));
    case Encoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.sliced(bom));
    case Encoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.sliced(bom));
    case Encoding::Windows1252:
        break;
    }
    return decodeWindows1252(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

void DelimitedReader::split(QStringView text, QChar separator, SheetSink& sink)
{
    splitUnits(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), separator.unicode(), sink,
               SheetSink::kMaxCellLength, [](const char16_t* p, qsizetype n) { return QStringView(p, n); });
}

void DelimitedReader::splitBytes(QByteArrayView bytes, QChar separator, SheetSink& sink)
{
    qsizetype bom = 0;
    const Encoding encoding = encodingOf(bytes, &bom);
    const int sep = encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? -1 : separatorByte(separator, encoding);
    if (sep < 0) {
        split(decode(bytes), separator, sink);
        return;
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.data()) + bom;
    sink.expectRows(std::count(bytes.begin() + bom, bytes.end(), '\n') + 1);
    std::u16string scratch;
    QString wide;
    auto toText = [&](const uchar* p, qsizetype n) -> QStringView {
        // Plain ASCII, the common case, widens without a decoder.
        scratch.resize(size_t(n));
        bool ascii = true;
        for (qsizetype k = 0; k < n; ++k) {
            scratch[size_t(k)] = p[k];
            ascii &= p[k] < 0x80;
        }
        if (ascii)
            return QStringView(scratch.data(), n);
        const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(p), n);
        wide = encoding == Encoding::Utf8 ? QString::fromUtf8(raw) : decodeWindows1252(raw);
        return QStringView(wide);
    };
    // UTF-8 takes at most three bytes for a unit of UTF-16.
    splitUnits(data, bytes.size() - bom, uchar(sep), sink, 3 * SheetSink::kMaxCellLength, toText);
}

void DelimitedReader::read(const QString& file, QChar separator, SheetSink& sink)
{
    requireReadableFile(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw loadError(file, QStringLiteral("the file cannot be opened (%1)").arg(f.errorString()));
    const qint64 size = f.size();
    // The decoded text takes twice the bytes, the table's values about as much again.
    requireMemoryFor(file, size * 6);
    if (size == 0) {
        split(QStringView(), separator, sink);
        return;
    }
    // The whole file is read at once, so its pages are mapped in one go rather than faulted in
    // one by one as the splitter walks over them.
    const MappedFile mapped(f.handle(), size_t(size), true);
    QByteArray copy;
    QByteArrayView bytes;
    if (mapped.data()) {
        bytes = QByteArrayView(mapped.data(), size);
    } else {
        copy = f.readAll();
        if (copy.size() != size)
            throw loadError(file, QStringLiteral("the file cannot be read (%1)").arg(f.errorString()));
        bytes = QByteArrayView(copy);
    }
    splitBytes(bytes, separator, sink);
}

} // namespace brovan::core
