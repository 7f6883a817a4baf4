/*
 * Reads the shared string table by streaming its part through StringsHandler, and decodes the
 * _xHHHH_ escapes that xlsx text uses. The text runs of each si item are gathered into one UTF-8
 * buffer, leaving out runs inside rPh. The item is pushed when its si ends, so its vector index is
 * its position in the part, which is the index that cells name. An item too long for a cell is
 * pushed as a null string. maxXlsxCellBytes caps the buffer, so an oversized item stops growing
 * it.
 */
#include "intake/xlsxstrings.h"

#include "common/text.h"
#include "intake/sheetsink.h"
#include "intake/zippackage.h"

#include <string>

namespace brovan::core {

namespace {

// The string items: <si> holds either one <t> or runs <r><t>, then maybe <rPh> runs whose <t>
// is a reading, not the text.
class StringsHandler final : public XmlHandler {
public:
    explicit StringsHandler(std::vector<QString>& strings) : mStrings(strings) {}

    void startElement(std::string_view, std::string_view local, const XmlAttributes& a) override
    {
        if (local == "si") {
            mText.clear();
            mInItem = true;
        } else if (local == "rPh") {
            ++mInPhonetic;
        } else if (local == "t") {
            // A t outside an si, or inside a phonetic run at any depth, collects nothing.
            mInText = mInItem && mInPhonetic == 0;
        } else if (local == "sst") {
            // The count is only a hint; a damaged one must not reserve gigabytes.
            if (const char* unique = a.value("uniqueCount"))
                mStrings.reserve(size_t(std::clamp<qint64>(QByteArray(unique).toLongLong(), 0, 1 << 20)));
        }
    }
    void endElement(std::string_view, std::string_view local) override
    {
        if (local == "t") {
            mInText = false;
        } else if (local == "rPh") {
            --mInPhonetic;
        } else if (local == "si") {
            // Each si pushes exactly one entry, even a refused one, so later indices stay aligned
            // with the items cells refer to.
            if (mTooLong) {
                mStrings.push_back(QString());
            } else {
                // The length check counts UTF-16 units after decoding, since an escape of seven
                // bytes becomes one character.
                QString text = xlsxText(mText);
                // Empty text is kept as an empty string, never as the null that marks a long one.
                mStrings.push_back(text.size() > SheetSink::kMaxCellLength ? QString()
                                   : text.isNull()                        ? QStringLiteral("")
                                                                          : std::move(text));
            }
            mInItem = false;
            mTooLong = false;
        }
    }
    void characters(std::string_view text) override
    {
        if (!mInText || mTooLong)
            return;
        mText.append(text);
        // Checked on the raw bytes as they arrive; once the limit is passed the buffer is emptied
        // and later text of the item is ignored until its si ends.
        if (qsizetype(mText.size()) > maxXlsxCellBytes()) {
            mTooLong = true;
            mText.clear();
        }
    }

private:
    std::vector<QString>& mStrings;
    std::string mText;
    bool mInItem = false;
    bool mInText = false;
    bool mTooLong = false;
    int mInPhonetic = 0;
};

} // namespace

// Seven is the length of one _xHHHH_ escape, so a cell limit of N characters allows at most 7N
// bytes.
qsizetype maxXlsxCellBytes() { return 7 * SheetSink::kMaxCellLength; }

QString xlsxText(std::string_view utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    qsizetype at = text.indexOf(QLatin1String("_x"));
    // Text without "_x" is returned as decoded, with no copy.
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        int code = 0;
        // An escape needs seven characters from at, '_' at offset 6 and four hex digits at offsets
        // 2 to 5; "A_x000D_B" becomes A, a carriage return and B.
        bool escape = at + 7 <= text.size() && text.at(at + 6) == QLatin1Char('_');
        for (int k = 2; escape && k < 6; ++k) {
            const int digit = hexDigitValue(char(text.at(at + k).unicode() < 128 ? text.at(at + k).unicode() : 0));
            escape = digit >= 0;
            code = code * 16 + digit;
        }
        if (escape) {
            out.append(QStringView(text).mid(from, at - from));
            out.append(QChar(char16_t(code)));
            from = at + 7;
            at = text.indexOf(QLatin1String("_x"), from);
        } else {
            // A "_x" that starts no escape is kept, and the search moves on by one character: in
            // "_x_x000D_" the first fails and the second, at offset 2, decodes.
            at = text.indexOf(QLatin1String("_x"), at + 1);
        }
    }
    // Appends the tail after the last escape.
    out.append(QStringView(text).mid(from));
    return out;
}

XlsxSharedStrings::XlsxSharedStrings(const ZipPackage& package, const QString& part)
{
    // With no part the table stays empty, so the sheet parser reports any shared-string index as
    // one the workbook lacks.
    if (part.isEmpty())
        return;
    StringsHandler handler(mStrings);
    package.parse(part, handler);
}

} // namespace brovan::core
