#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace brovan::core {

// The character set of the 8-bit strings in an Excel 95 workbook, by the number its CODEPAGE
// record gives. Windows-1252 is built in, since it is what nearly every such file uses and what
// stands in for any code page this Qt cannot decode.
class CodePage {
public:
    explicit CodePage(int id = 1252);

    int id() const { return mId; }
    QString decode(QByteArrayView bytes) const;

private:
    int mId;
    bool mAsciiCompatible = true;
    // Invalid when the built-in Windows-1252 table decodes.
    mutable QStringDecoder mDecoder;
};

} // namespace brovan::core
