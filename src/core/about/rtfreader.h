#pragma once

#include "about/richtext.h"

#include <QByteArrayView>
#include <QString>

namespace brovan::core {

// Reads the text and the bold, italic and underline of a rich-text (RTF) file. Everything else
// (font and colour tables, style sheets, document information, pictures, destinations marked
// optional) is passed over, so a file from any word processor shows its words.
class RtfReader {
public:
    // `kind` says what the file is to the user ("history file") in the errors.
    // Throws Error naming the file when it cannot be opened or is not rich text.
    static RichText readFile(const QString& fileName, const QString& kind);
    // Throws Error naming `fileName` when the bytes are not rich text.
    static RichText read(QByteArrayView bytes, const QString& fileName, const QString& kind);
};

} // namespace brovan::core
