#include "intake/delimitedreader.h"

#include "common/text.h"
#include "intake/inputcheck.h"
#include "intake/sheetsink.h"

#include <QFile>
#include <QStringDecoder>

namespace brovan::core {

QString DelimitedReader::decode(QByteArrayView bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(bytes.sliced(3));
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.sliced(2));
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.sliced(2));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(QByteArray::fromRawData(bytes.data(), n));
}

void DelimitedReader::split(QStringView text, QChar separator, SheetSink& sink)
{
    const QChar* data = text.data();
    const qsizetype n = text.size();
    const char16_t sep = separator.unicode();
    // A separator that is the quote character itself leaves no way to quote.
    const bool quoting = sep != u'"';
    int row = 0;
    int col = 0;
    qsizetype i = 0;
    QString unquoted;
    while (i < n) {
        if (quoting && data[i].unicode() == u'"') {
            // Quoted value: up to the closing quote, "" standing for one quote. Characters after the
            // closing quote up to the separator are kept too, as spreadsheets do.
            unquoted.clear();
            ++i;
            while (i < n) {
                const char16_t c = data[i].unicode();
                if (c == u'"') {
                    if (i + 1 < n && data[i + 1].unicode() == u'"') {
                        unquoted.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                unquoted.append(data[i]);
                ++i;
            }
            const qsizetype rest = i;
            while (i < n && data[i].unicode() != sep && data[i].unicode() != u'\n' && data[i].unicode() != u'\r')
                ++i;
            if (i > rest)
                unquoted.append(data + rest, i - rest);
            if (!unquoted.isEmpty())
                sink.text(row, col, QStringView(unquoted));
        } else {
            const qsizetype start = i;
            while (i < n && data[i].unicode() != sep && data[i].unicode() != u'\n' && data[i].unicode() != u'\r')
                ++i;
            if (i > start)
                sink.text(row, col, QStringView(data + start, i - start));
        }
        if (i >= n)
            break;
        const char16_t stop = data[i].unicode();
        ++i;
        if (stop == sep) {
            ++col;
            continue;
        }
        if (stop == u'\r' && i < n && data[i].unicode() == u'\n')
            ++i;
        ++row;
        col = 0;
    }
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
    const uchar* mapped = f.map(0, size);
    QByteArray copy;
    QByteArrayView bytes;
    if (mapped) {
        bytes = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
    } else {
        copy = f.readAll();
        if (copy.size() != size)
            throw loadError(file, QStringLiteral("the file cannot be read (%1)").arg(f.errorString()));
        bytes = QByteArrayView(copy);
    }
    const QString text = decode(bytes);
    if (mapped)
        f.unmap(const_cast<uchar*>(mapped));
    split(text, separator, sink);
}

} // namespace brovan::core
