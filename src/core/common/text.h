#pragma once

#include <QByteArray>
#include <QString>

namespace brovan::core {

class Locale;

// A text of at most maximum characters is returned unchanged; a longer one keeps its head and
// tail around "..." and is then exactly maximum characters long.
QString shortenText(const QString& text, int maximum);

// A text quoted in a message: at most maximum characters, a longer one cut and ended with "…", so
// that a cell of megabytes never makes a message of megabytes. A surrogate pair is never split.
QString messageExcerpt(const QString& text, int maximum = 80);

// Removes leading and trailing characters whose code is at or below the space character.
QString trimBlanks(const QString& text);

// True when the text is empty or holds only blanks and control characters.
bool isBlank(const QString& text);

// Upper case for the letters a to z only; every other character stays as it is.
QString upperAscii(const QString& text);

// The text as a single-quoted SQL string literal, inner single quotes doubled.
QString quotedLiteral(const QString& text);

// "Version a.b.c (d)".
QString getVersionText(int major, int minor, int patch, int build);
// The version text of this program.
QString getVersionText();

// An amount of memory in whole kilobytes (rounded down) with the locale's thousands separators
// and " KB": 16 GiB gives "16,777,216 KB". The real amount, however large.
QString memoryText(qint64 bytes, const Locale& locale);

// Bytes that are valid UTF-8 are read as UTF-8, anything else as Windows-1252.
QString decodeUtf8OrWindows1252(const QByteArray& bytes);
QString decodeWindows1252(const QByteArray& bytes);
bool isValidUtf8(const QByteArray& bytes);

// Elapsed time as hh:mm:ss:zzz (two digits each, three for milliseconds).
QString formatElapsed(qint64 milliseconds);
// The status message that a timed step leaves: "[Elapsed Time: hh:mm:ss:zzz ]".
QString elapsedMessage(qint64 milliseconds);

// Column letters of a 0-based column index: 0 is A, 26 is AA.
QString columnLetter(int column);

// The value of one hexadecimal digit, either case; -1 for any other character.
int hexDigitValue(char c);

} // namespace brovan::core
