#include "intake/codepage.h"

#include <algorithm>

namespace brovan::core {

namespace {

// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes keep their Latin-1 code points, as
// the other bytes do.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The converter name Qt (through ICU) knows a Windows code page number by; empty for Windows-1252
// and for numbers without one.
QByteArray converterName(int id)
{
    switch (id) {
    case 1200: return QByteArrayLiteral("UTF-16LE");
    case 1201: return QByteArrayLiteral("UTF-16BE");
    case 65001: return QByteArrayLiteral("UTF-8");
    case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
        return "windows-" + QByteArray::number(id);
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 858: case 860: case 861:
    case 862: case 863: case 864: case 865: case 866: case 869:
        return "cp" + QByteArray::number(id);
    case 10000: case 32768: return QByteArrayLiteral("macintosh"); // 32768: Excel's "Apple Roman"
    case 10006: return QByteArrayLiteral("x-mac-greek");
    case 10007: return QByteArrayLiteral("x-mac-cyrillic");
    case 10029: return QByteArrayLiteral("x-mac-centraleurroman");
    case 10081: return QByteArrayLiteral("x-mac-turkish");
    default: return QByteArray(); // 1252, 367 (ASCII), 32769 (Excel's "ANSI Latin I") and unknown ones
    }
}

} // namespace

CodePage::CodePage(int id) : mId(id)
{
    const QByteArray name = converterName(id);
    if (name.isEmpty())
        return;
    mDecoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
    mAsciiCompatible = id != 1200 && id != 1201;
}

QString CodePage::decode(QByteArrayView bytes) const
{
    const bool ascii = mAsciiCompatible && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    if (mDecoder.isValid())
        return mDecoder.decode(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (const char c : bytes) {
        const uchar b = uchar(c);
        *p++ = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

} // namespace brovan::core
