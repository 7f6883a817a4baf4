/*
 * Small text helpers used across the core: shortening and excerpting for messages, trimming and
 * blank tests on codes at or below the space, ASCII upper case, SQL quoting, version and memory
 * texts, decoding bytes as UTF-8 with a Windows-1252 fallback, elapsed-time and spreadsheet column
 * formats, and hex digits. Each function stands alone and keeps no state.
 */
#include "common/text.h"

#include "brovan_version.h"
#include "common/locale.h"

#include <QStringDecoder>

#include <algorithm>

namespace brovan::core {

QString shortenText(const QString& text, int maximum)
{
    if (text.size() <= maximum)
        return text;
    // For maximum 10, head is 3 and tail is 4, so 3 characters, "..." and 4 characters make 10;
    // the clamps to 0 keep a tiny maximum from passing a negative count.
    const int head = maximum / 2 - 2;
    const int tail = maximum / 2 - 1;
    return text.left(std::max(head, 0)) + QStringLiteral("...") + text.right(std::max(tail, 0));
}

QString messageExcerpt(const QString& text, int maximum)
{
    if (text.size() <= maximum)
        return text;
    // One character is reserved for the ellipsis, so maximum 80 keeps 79. When the last kept unit
    // is the first half of a surrogate pair it is dropped as well, giving 78 plus the ellipsis.
    qsizetype keep = std::max(maximum - 1, 0);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}

bool isBlank(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 32)
            return false;
    return true;
}

QString upperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

QString quotedLiteral(const QString& text)
{
    QString inner = text;
    // O'Brien becomes 'O''Brien'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString getVersionText(int major, int minor, int patch, int build)
{
    return QStringLiteral("Version %1.%2.%3 (%4)").arg(major).arg(minor).arg(patch).arg(build);
}

QString getVersionText()
{
    return getVersionText(BROVAN_VERSION_MAJOR, BROVAN_VERSION_MINOR, BROVAN_VERSION_PATCH,
                          BROVAN_VERSION_TWEAK);
}

QString memoryText(qint64 bytes, const Locale& locale)
{
    return locale.formatGrouped(std::max<qint64>(bytes, 0) / 1024) + QStringLiteral(" KB");
}

bool isValidUtf8(const QByteArray& bytes)
{
    // Stateless: the decoder keeps nothing between calls, so a sequence cut off at the end of the
    // bytes counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeWindows1252(const QByteArray& bytes)
{
    // 0x80 to 0x9F differ from Latin-1; 0 marks the five codes that Windows-1252 leaves undefined,
    // which are kept as the C1 control of the same number.
    static const char16_t kHighHalf[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Each byte becomes exactly one UTF-16 unit, so the result is sized up front and filled in
    // place; bytes outside 0x80 to 0x9F keep their own value as the code point.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (unsigned char b : bytes) {
        char16_t c = b;
        if (b >= 0x80 && b < 0xA0 && kHighHalf[b - 0x80] != 0)
            c = kHighHalf[b - 0x80];
        *dst++ = QChar(c);
    }
    return out;
}

QString decodeUtf8OrWindows1252(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The whole input is read in one encoding or the other: a single invalid byte sends every byte
    // to Windows-1252, so the text never mixes both.
    if (!decoder.hasError())
        return text;
    return decodeWindows1252(bytes);
}

QString formatElapsed(qint64 milliseconds)
{
    // 3,723,045 ms gives 3723 seconds and 45 ms, so "01:02:03:045"; hours are taken modulo 24.
    const qint64 ms = milliseconds % 1000;
    const qint64 totalSeconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(totalSeconds / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(totalSeconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}

QString elapsedMessage(qint64 milliseconds)
{
    return QStringLiteral("[Elapsed Time: %1 ]").arg(formatElapsed(milliseconds));
}

QString columnLetter(int column)
{
    QString letters;
    // Bijective base 26: column 27 gives n = 28, last letter B, then n = 1, letter A, so "AB"; a
    // negative column gives an empty text.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar('A' + (n - 1) % 26));
    return letters;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace brovan::core
