#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace brovan::core {

class SheetSink;

// Delimited text: one sheet row per line, values split at one separator character, the double
// quote as quote character (a doubled quote inside stands for one; separators and line breaks
// inside quotes belong to the value). Every value keeps its text as written: 007 stays 007.
class DelimitedReader {
public:
    // A byte-order mark decides the encoding (UTF-8, UTF-16 LE or BE); without one the bytes are
    // UTF-8 when they are valid UTF-8, else Windows-1252.
    static QString decode(QByteArrayView bytes);

    // Feeds every non-empty value of the text to the sink; an empty value makes no cell.
    static void split(QStringView text, QChar separator, SheetSink& sink);
    // The same over the file's bytes, decoding value by value where the encoding allows.
    static void splitBytes(QByteArrayView bytes, QChar separator, SheetSink& sink);

    // Reads, decodes and splits the file. Throws Error naming the file when it cannot be read or
    // is too large for the memory left.
    static void read(const QString& file, QChar separator, SheetSink& sink);
};

} // namespace brovan::core
