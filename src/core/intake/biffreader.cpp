#include "intake/biffreader.h"

#include "common/text.h"
#include "intake/compoundfile.h"
#include "intake/littleendian.h"
#include "intake/inputcheck.h"
#include "intake/numberformat.h"
#include "intake/sheetsink.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

namespace brovan::core {

namespace {

enum : quint16 {
    RecFormula = 0x0006, RecEof = 0x000A, RecDateMode = 0x0022, RecFilePass = 0x002F, RecContinue = 0x003C,
    RecCodePage = 0x0042,
    RecColInfo = 0x007D, RecBoundSheet = 0x0085, RecMulRk = 0x00BD, RecMulBlank = 0x00BE, RecRString = 0x00D6,
    RecXf = 0x00E0, RecSst = 0x00FC, RecLabelSst = 0x00FD, RecBlank = 0x0201, RecNumber = 0x0203,
    RecLabel = 0x0204, RecBoolErr = 0x0205, RecString = 0x0207, RecRow = 0x0208, RecRk = 0x027E,
    RecFormat = 0x041E, RecBof = 0x0809,
    // The formula record of Excel 4, which some writers still put into later workbooks: its
    // result stands where the later record's does.
    RecFormula4 = 0x0406,
    // The start of a workbook of Excel 2.x, 3.x and 4.x, which keep no compound file around it.
    RecBofBiff2 = 0x0009, RecBofBiff3 = 0x0209, RecBofBiff4 = 0x0409,
};

constexpr quint16 kVersionBiff5 = 0x0500; // BIFF7 (Excel 95) says the same
constexpr quint16 kVersionBiff8 = 0x0600;

// The kind of a substream, in its BOF record.
constexpr quint16 kSubstreamChart = 0x0020;
constexpr quint16 kSubstreamModule = 0x0006;
// The sheet type of a BOUNDSHEET record.
constexpr uchar kSheetChart = 2;
constexpr uchar kSheetModule = 6;

const QString kOlderVersion = QStringLiteral("it is an Excel 2.x-4.x workbook, which cannot be read; save it again as .xls or .xlsx");

bool isOlderBof(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return false;
    const quint16 type = le16(bytes.constData());
    const quint16 size = le16(bytes.constData() + 2);
    return (type == RecBofBiff2 || type == RecBofBiff3 || type == RecBofBiff4) && size >= 4 && size <= 16;
}

double leDouble(const char* p)
{
    quint64 bits;
    std::memcpy(&bits, p, 8);
    bits = qFromLittleEndian(bits);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100.0 : v;
}

QString errorText(uchar code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

// Bytes of a record and the CONTINUE records after it, read as one. In BIFF8 a string's characters
// go on in the next piece after a fresh option byte that says whether they are 8 or 16 bits wide;
// in BIFF5 a string is bytes in the workbook's code page, and they simply go on.
class Pieces {
public:
    // Without a code page, strings are BIFF8's.
    explicit Pieces(const CodePage* byteStrings) : mCodePage(byteStrings) {}

    void add(const char* data, qsizetype size) { mPieces.push_back({data, size}); }

    bool u8(uchar* v)
    {
        if (!ready())
            return false;
        *v = uchar(mPieces[mPiece].first[mOffset++]);
        return true;
    }
    bool u16(quint16* v)
    {
        uchar a = 0, b = 0;
        if (!u8(&a) || !u8(&b))
            return false;
        *v = quint16(a | b << 8);
        return true;
    }
    bool u32(quint32* v)
    {
        quint16 a = 0, b = 0;
        if (!u16(&a) || !u16(&b))
            return false;
        *v = quint32(a) | quint32(b) << 16;
        return true;
    }
    bool skip(quint64 n)
    {
        while (n > 0) {
            if (!ready())
                return false;
            const quint64 take = std::min<quint64>(n, quint64(mPieces[mPiece].second - mOffset));
            mOffset += qsizetype(take);
            n -= take;
        }
        return true;
    }
    // An XLUnicodeString's characters: `count` of them, `wide` as the option byte said.
    bool chars(quint32 count, bool wide, QString* out)
    {
        out->clear();
        out->reserve(qsizetype(std::min<quint32>(count, 1u << 16)));
        while (count > 0) {
            if (mOffset >= currentSize()) {
                // The characters go on in the next piece, which opens with its own option byte.
                if (!nextPiece())
                    return false;
                const char options = mPieces[mPiece].first[mOffset++];
                wide = options & 1;
            }
            const char* p = mPieces[mPiece].first + mOffset;
            const qsizetype available = (currentSize() - mOffset) / (wide ? 2 : 1);
            if (available == 0)
                return false; // half a wide character at the end of a piece
            const quint32 take = quint32(std::min<qsizetype>(available, qsizetype(count)));
            if (wide) {
                for (quint32 i = 0; i < take; ++i)
                    out->append(QChar(le16(p + 2 * i)));
                mOffset += 2 * qsizetype(take);
            } else {
                for (quint32 i = 0; i < take; ++i)
                    out->append(QChar(uchar(p[i])));
                mOffset += qsizetype(take);
            }
            count -= take;
        }
        return true;
    }
    // True when every piece has been read.
    bool atEnd() { return !ready(); }
    // A string after its 8- or 16-bit length: in BIFF8 a whole XLUnicodeRichExtendedString (the
    // rich text and phonetic parts skipped), in BIFF5 that many bytes.
    bool string(QString* out, bool lengthIs16 = true)
    {
        quint16 count16 = 0;
        uchar count8 = 0;
        if (lengthIs16 ? !u16(&count16) : !u8(&count8))
            return false;
        if (mCodePage) {
            QByteArray bytes;
            if (!this->bytes(lengthIs16 ? count16 : count8, &bytes))
                return false;
            *out = mCodePage->decode(bytes);
            return true;
        }
        uchar options = 0;
        if (!u8(&options))
            return false;
        quint16 runs = 0;
        quint32 ext = 0;
        if ((options & 0x08) && !u16(&runs))
            return false;
        if ((options & 0x04) && !u32(&ext))
            return false;
        if (!chars(lengthIs16 ? count16 : count8, options & 1, out))
            return false;
        return skip(quint64(runs) * 4) && skip(ext);
    }

private:
    bool bytes(quint32 count, QByteArray* out)
    {
        out->clear();
        out->reserve(qsizetype(count));
        while (count > 0) {
            if (!ready())
                return false;
            const quint32 take = quint32(std::min<qsizetype>(mPieces[mPiece].second - mOffset, qsizetype(count)));
            out->append(mPieces[mPiece].first + mOffset, take);
            mOffset += take;
            count -= take;
        }
        return true;
    }
    qsizetype currentSize() const { return mPiece < mPieces.size() ? mPieces[mPiece].second : 0; }
    bool nextPiece()
    {
        if (mPiece + 1 >= mPieces.size())
            return false;
        ++mPiece;
        mOffset = 0;
        return true;
    }
    bool ready()
    {
        while (mPiece < mPieces.size() && mOffset >= mPieces[mPiece].second) {
            ++mPiece;
            mOffset = 0;
        }
        return mPiece < mPieces.size();
    }

    const CodePage* mCodePage;
    std::vector<std::pair<const char*, qsizetype>> mPieces;
    size_t mPiece = 0;
    qsizetype mOffset = 0;
};

} // namespace

BiffReader::BiffReader(Locale locale) : mLocale(std::move(locale)) {}

template <typename Visit>
void BiffReader::eachRecord(quint32 offset, Visit visit) const
{
    // visit(type, data, size, position of the record) returns false to stop.
    qsizetype pos = offset;
    while (pos + 4 <= mStream.size()) {
        const quint16 type = le16(mStream.constData() + pos);
        const quint16 size = le16(mStream.constData() + pos + 2);
        if (pos + 4 + size > mStream.size())
            throw loadError(mFile, QStringLiteral("it is a damaged xls workbook (a record runs past the end of the workbook)"));
        if (!visit(type, mStream.constData() + pos + 4, size, pos))
            return;
        pos += 4 + size;
    }
}

void BiffReader::open(const QString& file, bool withStrings)
{
    mFile = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw loadError(file, QStringLiteral("the file cannot be opened (%1)").arg(f.errorString()));
    // The file, the workbook stream and the table's values, about three times the file.
    requireMemoryFor(file, f.size() * 4);
    const QByteArray bytes = f.readAll();
    // Excel 4 and older wrote the bare records, without a compound file.
    if (isOlderBof(bytes))
        throw loadError(file, kOlderVersion);
    CompoundFile compound;
    QString error;
    if (!compound.open(bytes, &error))
        throw loadError(file, error);
    // A file of both versions holds both streams; the newer one has the Unicode strings.
    const QString name = compound.hasStream(QStringLiteral("Workbook")) ? QStringLiteral("Workbook") : QStringLiteral("Book");
    if (!compound.readStream(name, &mStream, &error))
        throw loadError(file, error);
    if (isOlderBof(mStream))
        throw loadError(file, kOlderVersion);
    if (mStream.size() < 8 || le16(mStream.constData()) != RecBof)
        throw loadError(file, QStringLiteral("it is a damaged xls workbook (its workbook stream does not start as one)"));
    const quint16 version = le16(mStream.constData() + 4);
    mBiff8 = isBiff8(version);
    if (!mBiff8 && version != kVersionBiff5)
        throw loadError(file, QStringLiteral("it is a damaged xls workbook (its workbook stream is of no known version)"));
    readGlobals(withStrings);
    settleFormats();
}

bool BiffReader::isBiff8(quint16 version) const
{
    if (version == kVersionBiff8)
        return true;
    if (version == kVersionBiff5)
        return false;
    // Some writers put another number into the version field. Records that only BIFF8 has (a
    // table of shared strings, the UTF-16 code page) tell a workbook of that version all the same.
    bool biff8 = false;
    eachRecord(0, [&](quint16 type, const char* d, quint16 size, qsizetype) {
        if (type == RecSst || (type == RecCodePage && size >= 2 && le16(d) == 1200))
            biff8 = true;
        return !biff8 && type != RecEof;
    });
    return biff8;
}

void BiffReader::readGlobals(bool withStrings)
{
    bool ended = false;
    eachRecord(0, [&](quint16 type, const char* d, quint16 size, qsizetype pos) {
        switch (type) {
        case RecEof:
            ended = true;
            return false;
        case RecFilePass:
            // Everything after it is encrypted, the sheet names first.
            throw passwordError(mFile);
        case RecDateMode:
            if (size >= 2 && le16(d) == 1)
                mOrigin = QDate(1904, 1, 1);
            break;
        case RecCodePage:
            // BIFF8 says 1200 (UTF-16) here, and its strings say their width themselves.
            if (size >= 2 && !mBiff8)
                mCodePage = CodePage(le16(d));
            break;
        case RecBoundSheet: {
            if (size < 7)
                break;
            Pieces name(byteStrings());
            name.add(d + 6, size - 6);
            QString text;
            if (!name.string(&text, false))
                throw loadError(mFile, QStringLiteral("it is a damaged xls workbook (a sheet name is cut off)"));
            mSheets.push_back({text, le32(d), uchar(d[5])});
            mSheetNames << text;
            break;
        }
        case RecFormat: {
            if (size < 3)
                break;
            Pieces code(byteStrings());
            code.add(d + 2, size - 2);
            QString text;
            // BIFF5 gives the code an 8-bit length.
            if (code.string(&text, mBiff8))
                mFormats.push_back({le16(d), text});
            break;
        }
        case RecXf:
            if (size >= 4)
                mXfFormat.push_back(le16(d + 2));
            break;
        case RecSst:
            if (withStrings && mBiff8)
                readSharedStrings(pos);
            break;
        default:
            break;
        }
        return true;
    });
    // Cut short, the sheet list may lack sheets without anything else looking wrong.
    if (!ended)
        throw loadError(mFile, QStringLiteral("it is a damaged xls workbook (it breaks off before its list of sheets ends)"));
}

void BiffReader::settleFormats()
{
    // Once per cell format, not once per cell.
    mXfNumberFormat.reserve(mXfFormat.size());
    for (const int id : mXfFormat) {
        NumberFormat format = builtinNumberFormat(id);
        for (const auto& [formatId, code] : mFormats)
            if (formatId == id) {
                format = numberFormatOfCode(code);
                break;
            }
        mXfNumberFormat.push_back(format);
    }
}

void BiffReader::readSharedStrings(qsizetype position)
{
    Pieces pieces(nullptr);
    qsizetype pos = position;
    bool first = true;
    while (pos + 4 <= mStream.size()) {
        const quint16 type = le16(mStream.constData() + pos);
        const quint16 size = le16(mStream.constData() + pos + 2);
        if ((!first && type != RecContinue) || pos + 4 + size > mStream.size())
            break;
        pieces.add(mStream.constData() + pos + 4, size);
        pos += 4 + size;
        first = false;
    }
    quint32 total = 0;
    quint32 unique = 0;
    mStrings.clear();
    if (!pieces.u32(&total) || !pieces.u32(&unique))
        return;
    // The declared count is only a hint: writers get it wrong while every string is there. What
    // the records hold counts; a cell that names a string they lack is refused when it is read.
    mStrings.reserve(std::min<quint32>(unique, quint32(mStream.size() / 3)));
    while (!pieces.atEnd()) {
        QString s;
        if (!pieces.string(&s))
            break; // the last string breaks off: only a cell that shows it has lost something
        mStrings.push_back(std::move(s));
    }
}

qsizetype BiffReader::sheetEnd(const Sheet& sheet) const
{
    qsizetype end = mStream.size();
    for (const Sheet& other : mSheets)
        if (other.offset > sheet.offset && qsizetype(other.offset) < end)
            end = other.offset;
    return end;
}

QString BiffReader::numberText(double value, int xf) const
{
    static const NumberFormat plain;
    const NumberFormat& format = xf >= 0 && size_t(xf) < mXfNumberFormat.size() ? mXfNumberFormat[size_t(xf)] : plain;
    return serialNumberText(value, format, mLocale, mOrigin);
}

void BiffReader::load(int sheet, SheetSink& sink) const
{
    if (sheet < 0 || size_t(sheet) >= mSheets.size())
        throw loadError(mFile, QStringLiteral("the workbook has no sheet %1 (it has %2)").arg(sheet).arg(mSheets.size()));
    const Sheet& s = mSheets[size_t(sheet)];
    sink.setSheet(s.name);
    const QString shownName = messageExcerpt(s.name);
    auto noTable = [&](const QString& what) {
        return loadError(mFile, QStringLiteral("sheet '%1' is %2, not a table").arg(shownName, what), s.name);
    };
    if (s.type == kSheetChart)
        throw noTable(QStringLiteral("a chart"));
    if (s.type == kSheetModule)
        throw noTable(QStringLiteral("a Visual Basic module"));
    auto cut = [&] { return loadError(mFile, QStringLiteral("it is a damaged xls workbook (a cell record is cut off)"), s.name); };
    const qsizetype end = sheetEnd(s);
    // A sheet holds substreams of its own, each from BOF to EOF: embedded charts, drawings and
    // objects. Their records are no cells of the sheet, and their EOF is not the sheet's end.
    int depth = 0;
    bool ended = false;
    int formulaRow = -1; // a formula whose text result follows in a STRING record
    int formulaCol = -1;
    eachRecord(s.offset, [&](quint16 type, const char* d, quint16 size, qsizetype pos) {
        sink.readAt(pos - qsizetype(s.offset), end - qsizetype(s.offset));
        if (type == RecBof) {
            if (depth++ == 0 && size >= 4) {
                const quint16 kind = le16(d + 2);
                if (kind == kSubstreamChart)
                    throw noTable(QStringLiteral("a chart"));
                if (kind == kSubstreamModule)
                    throw noTable(QStringLiteral("a Visual Basic module"));
            }
            return true;
        }
        if (depth == 0)
            throw loadError(mFile, QStringLiteral("it is a damaged xls workbook (a sheet does not start where the workbook says)"), s.name);
        if (depth > 1) {
            depth -= type == RecEof;
            return true;
        }
        switch (type) {
        case RecEof:
            ended = true;
            return false;
        case RecLabelSst: {
            if (size < 10)
                throw cut();
            const quint32 index = le32(d + 6);
            if (index >= mStrings.size())
                throw loadError(mFile, QStringLiteral("it is a damaged xls workbook (a cell names a shared string that does not exist)"), s.name);
            sink.sharedText(le16(d), le16(d + 2), qsizetype(index), mStrings[index]);
            break;
        }
        case RecLabel:
        case RecRString: {
            if (size < 8)
                throw cut();
            Pieces text(byteStrings());
            text.add(d + 6, size - 6);
            QString value;
            if (!text.string(&value))
                throw cut();
            sink.text(le16(d), le16(d + 2), value);
            break;
        }
        case RecNumber:
            if (size < 14)
                throw cut();
            sink.text(le16(d), le16(d + 2), numberText(leDouble(d + 6), le16(d + 4)));
            break;
        case RecRk:
            if (size < 10)
                throw cut();
            sink.text(le16(d), le16(d + 2), numberText(rkValue(le32(d + 6)), le16(d + 4)));
            break;
        case RecMulRk: {
            if (size < 6)
                throw cut();
            const int row = le16(d);
            const int first = le16(d + 2);
            const int count = (size - 6) / 6;
            for (int i = 0; i < count; ++i)
                sink.text(row, first + i, numberText(rkValue(le32(d + 4 + 6 * i + 2)), le16(d + 4 + 6 * i)));
            break;
        }
        case RecBoolErr:
            if (size < 8)
                throw cut();
            if (d[7] == 0)
                sink.text(le16(d), le16(d + 2), d[6] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            else
                sink.text(le16(d), le16(d + 2), errorText(uchar(d[6])));
            break;
        case RecFormula:
        case RecFormula4: {
            if (size < (type == RecFormula ? 20 : 16))
                throw cut();
            const int row = le16(d);
            const int col = le16(d + 2);
            const char* result = d + 6;
            if (uchar(result[6]) == 0xFF && uchar(result[7]) == 0xFF) {
                switch (uchar(result[0])) {
                case 0: formulaRow = row; formulaCol = col; break; // text in the STRING record next
                case 1: formulaRow = -1; sink.text(row, col, result[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE")); break;
                case 2: sink.text(row, col, errorText(uchar(result[2]))); break;
                default: sink.rowExists(row); sink.columnExists(col); break; // empty text
                }
            } else {
                formulaRow = formulaCol = -1;
                sink.text(row, col, numberText(leDouble(result), le16(d + 4)));
            }
            return true;
        }
        case RecString: {
            if (formulaRow < 0)
                break;
            Pieces text(byteStrings());
            text.add(d, size);
            qsizetype next = pos + 4 + size;
            while (next + 4 <= mStream.size() && le16(mStream.constData() + next) == RecContinue) {
                const quint16 more = le16(mStream.constData() + next + 2);
                if (next + 4 + more > mStream.size())
                    break;
                text.add(mStream.constData() + next + 4, more);
                next += 4 + more;
            }
            QString value;
            if (!text.string(&value))
                throw cut();
            sink.text(formulaRow, formulaCol, value);
            formulaRow = formulaCol = -1;
            break;
        }
        case RecBlank:
            if (size < 6)
                throw cut();
            sink.rowExists(le16(d));
            sink.columnExists(le16(d + 2));
            break;
        case RecMulBlank:
            if (size < 6)
                throw cut();
            sink.rowExists(le16(d));
            sink.columnExists(le16(d + 2));
            break;
        case RecRow:
            // A row record with a format, a height or hidden of its own makes a row, as in xlsx;
            // writers also emit plain ones for every row, and those say nothing.
            if (size >= 16 && (uchar(d[12]) & 0xE0))
                sink.rowExists(le16(d));
            break;
        case RecColInfo:
            if (size >= 10) {
                const int first = le16(d);
                const int last = std::min<int>(le16(d + 2), 255);
                const bool hidden = le16(d + 8) & 1;
                // Widths are 1/256 of the default font's digit, 7 pixels.
                const int pixels = hidden ? 0 : int(std::lround(le16(d + 4) / 256.0 * 7.0));
                for (int c = first; c <= last; ++c)
                    sink.setColumnWidth(c, pixels);
            }
            break;
        default:
            // Shared and array formula records may stand between a formula and its text result.
            break;
        }
        return true;
    });
    if (!ended)
        throw loadError(mFile, QStringLiteral("it is a damaged xls workbook: sheet \"%1\" breaks off before its end").arg(shownName), s.name);
    sink.finish();
}

} // namespace brovan::core
