#include "intake/xlsxsheetparser.h"

#include "common/text.h"
#include "intake/numberformat.h"
#include "intake/sheetsink.h"
#include "intake/xlsxstrings.h"
#include "intake/xlsxstyles.h"

#include <charconv>
#include <cctype>
#include <cstring>

namespace brovan::core {

namespace {

// "AB12" as 0-based row and column; false when it is no cell reference.
bool parseReference(const char* ref, int* row, int* col)
{
    int c = 0;
    const char* p = ref;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p | 0x20) - 'a' + 1);
        if (c > (1 << 24))
            return false;
        ++p;
    }
    if (p == ref)
        return false;
    long r = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        if (r > (1L << 30))
            return false;
        ++p;
    }
    if (p == digits || *p != '\0' || r < 1)
        return false;
    *row = int(r - 1);
    *col = c - 1;
    return true;
}

int parseInt(const char* text, int fallback)
{
    if (!text || *text < '0' || *text > '9')
        return fallback;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if ((value = value * 10 + (*text - '0')) > (1L << 30))
            return fallback;
    return *text == '\0' ? int(value) : fallback;
}

bool parseDouble(std::string_view text, double* value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, *value);
    return ec == std::errc() && stop == end;
}

} // namespace

XlsxSheetParser::XlsxSheetParser(SheetSink& sink, const XlsxSharedStrings& strings, const XlsxStyles& styles,
                                 const Locale& locale, QDate origin, qint64 partSize)
    : mSink(sink), mStrings(strings), mStyles(styles), mLocale(locale), mOrigin(origin), mPartSize(partSize)
{
}

void XlsxSheetParser::startElement(std::string_view, std::string_view local, const XmlAttributes& a)
{
    if (!mSawRoot) {
        mSawRoot = true;
        // Another part behind the sheet's name would otherwise read as an empty sheet. A macro
        // sheet holds its cells as a worksheet does.
        if (local != "worksheet" && local != "macrosheet") {
            mProblem = QStringLiteral("its sheet part is no worksheet but a %1")
                           .arg(messageExcerpt(QString::fromUtf8(local.data(), qsizetype(local.size()))));
            enough();
            return;
        }
    }
    if (mInCell) {
        if (local == "v") {
            mCollect = Collect::Value;
            mHasValue = true;
        } else if (local == "is") {
            mHasInline = true;
            mInInline = true;
        } else if (local == "rPh") {
            ++mInPhonetic;
        } else if (local == "t" && mInInline && mInPhonetic == 0) {
            mCollect = Collect::Inline;
        }
        return;
    }
    if (local == "c") {
        startCell(a);
    } else if (local == "row") {
        mRow = parseInt(a.value("r"), mRow + 2) - 1;
        mCol = -1;
        // A row element exists even when it carries only formatting.
        mSink.rowExists(mRow);
    } else if (local == "col") {
        const int first = parseInt(a.value("min"), 1) - 1;
        const int last = std::min(parseInt(a.value("max"), first + 1) - 1, 16383);
        const char* hidden = a.value("hidden");
        const bool isHidden = hidden && (std::string_view(hidden) == "1" || std::string_view(hidden) == "true");
        double width = 0;
        const char* widthText = a.value("width");
        if (!widthText || !parseDouble(widthText, &width) || !(width >= 0))
            width = 0;
        // Widths count the default font's digit, 7 pixels wide.
        const int pixels = isHidden ? 0 : int(std::min(std::lround(width * 7.0), 100000L));
        for (int c = std::max(first, 0); c <= last; ++c)
            mSink.setColumnWidth(c, pixels);
        if (first <= last && !widthText && !isHidden)
            mSink.columnExists(first);
    } else if (local == "dimension") {
        // Room for the records at once; the part's size bounds a reference that claims too much.
        int row = 0;
        int col = 0;
        const char* ref = a.value("ref");
        const char* colon = ref ? std::strchr(ref, ':') : nullptr;
        if (colon && parseReference(colon + 1, &row, &col))
            mSink.expectRows(std::min<qint64>(qint64(row) + 1, mPartSize / 16));
    }
}

void XlsxSheetParser::startCell(const XmlAttributes& a)
{
    mInCell = true;
    mHasValue = false;
    mHasInline = false;
    mInInline = false;
    mCollect = Collect::None;
    mInPhonetic = 0;
    mValue.clear();
    mInline.clear();
    // One pass over the cell's attributes: this runs for every cell of the sheet.
    const char* ref = nullptr;
    const char* format = nullptr;
    const char* t = nullptr;
    a.each([&](std::string_view, std::string_view local, std::string_view value) {
        // The values are the parser's own zero-terminated texts.
        if (local.size() != 1)
            return;
        if (local[0] == 'r')
            ref = value.data();
        else if (local[0] == 's')
            format = value.data();
        else if (local[0] == 't')
            t = value.data();
    });
    int row = mRow;
    int col = mCol + 1;
    if (ref && !parseReference(ref, &row, &col)) {
        row = mRow;
        col = mCol + 1;
    }
    // A cell without a row element around it (damage) still lands in a row.
    mRow = std::max(row, 0);
    mCol = col;
    mFormat = parseInt(format, 0);
    const std::string_view type = t ? std::string_view(t) : std::string_view("n");
    if (type == "s")
        mType = CellType::Shared;
    else if (type == "str")
        mType = CellType::Formula;
    else if (type == "inlineStr")
        mType = CellType::Inline;
    else if (type == "b")
        mType = CellType::Boolean;
    else if (type == "e")
        mType = CellType::Error;
    else if (type == "d")
        mType = CellType::Date;
    else
        mType = CellType::Number;
}

void XlsxSheetParser::endElement(std::string_view, std::string_view local)
{
    if (!mInCell)
        return;
    if (local == "v" || local == "t") {
        mCollect = Collect::None;
    } else if (local == "is") {
        mInInline = false;
    } else if (local == "rPh") {
        --mInPhonetic;
    } else if (local == "c") {
        mInCell = false;
        endCell();
    }
}

void XlsxSheetParser::characters(std::string_view text)
{
    if (mCollect == Collect::None)
        return;
    std::string& into = mCollect == Collect::Value ? mValue : mInline;
    into.append(text);
    // Refused before it grows further: a few kilobytes of packed XML can unpack to gigabytes.
    if (qsizetype(into.size()) > maxXlsxCellBytes())
        throw mSink.cellTooLong(mRow, mCol);
}

void XlsxSheetParser::endCell()
{
    // The type names the value: an inline string's text, or else <v>. A cell that lacks the one
    // its type names shows the other, as a writer that leaves the type out means it.
    const bool inlineText = mType == CellType::Inline ? mHasInline || !mHasValue : mHasInline && !mHasValue;
    if (inlineText) {
        mType = CellType::Inline;
        mValue.swap(mInline);
        mHasValue = mHasInline || mHasValue;
    }
    // Values that are no text may come wrapped in white space by a writer that indents its XML.
    if (mType != CellType::Inline && mType != CellType::Formula) {
        const size_t first = mValue.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            mValue.clear();
        else if (first > 0 || std::isspace(uchar(mValue.back())))
            mValue = mValue.substr(first, mValue.find_last_not_of(" \t\r\n") - first + 1);
    }
    if (!mHasValue || (mValue.empty() && mType != CellType::Inline && mType != CellType::Formula)) {
        // A cell with a format but no value exists all the same.
        mSink.text(mRow, mCol, QStringView());
        return;
    }
    switch (mType) {
    case CellType::Number:
        numberCell();
        break;
    case CellType::Shared: {
        int index = -1;
        const auto [end, ec] = std::from_chars(mValue.data(), mValue.data() + mValue.size(), index);
        if (ec != std::errc() || index < 0 || index >= mStrings.size()) {
            if (mProblem.isEmpty())
                mProblem = QStringLiteral("a cell names shared string %1, which the workbook does not have")
                               .arg(messageExcerpt(QString::fromStdString(mValue)));
            mSink.text(mRow, mCol, QStringView());
            return;
        }
        if (mStrings.isTooLong(index))
            throw mSink.cellTooLong(mRow, mCol);
        mSink.sharedText(mRow, mCol, index, mStrings.at(index));
        break;
    }
    case CellType::Inline:
    case CellType::Formula:
        textCell();
        break;
    case CellType::Boolean:
        mSink.text(mRow, mCol, mValue == "1" || mValue == "true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        break;
    case CellType::Error:
        mSink.text(mRow, mCol, QString::fromUtf8(mValue.data(), qsizetype(mValue.size())));
        break;
    case CellType::Date:
        dateCell();
        break;
    }
}

void XlsxSheetParser::textCell()
{
    // Writers in constant-memory mode put every text inline, so this runs for most cells of such a
    // file: plain ASCII goes to the sink from a reused buffer, and only text the sink keeps is copied.
    bool plain = mValue.find("_x") == std::string::npos;
    if (plain) {
        mNumber.resize(mValue.size());
        for (size_t i = 0; i < mValue.size() && plain; ++i) {
            plain = uchar(mValue[i]) < 0x80;
            mNumber[i] = char16_t(uchar(mValue[i]));
        }
    }
    if (plain)
        mSink.text(mRow, mCol, QStringView(mNumber.data(), qsizetype(mNumber.size())));
    else
        mSink.text(mRow, mCol, xlsxText(mValue));
}

void XlsxSheetParser::numberCell()
{
    const NumberFormat& format = mStyles.formatOf(mFormat);
    if (format.kind == NumberKind::Plain && plainDecimalText(mValue, mLocale.decimalSeparator().unicode(), &mNumber)) {
        mSink.text(mRow, mCol, QStringView(mNumber.data(), qsizetype(mNumber.size())));
        return;
    }
    double value = 0;
    if (!parseDouble(mValue, &value)) {
        // No number after all: the text as written, rather than nothing.
        mSink.text(mRow, mCol, xlsxText(mValue));
        return;
    }
    // Dates repeat down a column (an invoice's date on each of its lines), and formatting a date
    // costs more than the rest of the cell: the texts of recent serials are kept.
    DateText& slot = mDateTexts[size_t(std::hash<double>()(value) + size_t(format.kind)) % mDateTexts.size()];
    if (!(slot.serial == value && slot.format == &format && !slot.text.isNull()))
        slot = DateText{value, &format, serialNumberText(value, format, mLocale, mOrigin)};
    mSink.text(mRow, mCol, slot.text);
}

void XlsxSheetParser::dateCell()
{
    // ISO 8601: a date, a date and time, or a time alone ("T10:30:00").
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
    double second = 0;
    const std::string& v = mValue;
    const int matched = std::sscanf(v.c_str(), "%d-%d-%dT%d:%d:%lf", &year, &month, &day, &hour, &minute, &second);
    const bool timeOnly = matched < 3 && std::sscanf(v.c_str(), "T%d:%d:%lf", &hour, &minute, &second) >= 2;
    if (timeOnly) {
        year = 1899;
        month = 12;
        day = 30;
    } else if (matched < 3) {
        mSink.text(mRow, mCol, xlsxText(v));
        return;
    }
    const QString text = dateTimeText(year, month, day, hour, minute, second, mLocale);
    mSink.text(mRow, mCol, text.isEmpty() ? xlsxText(v) : text);
}

} // namespace brovan::core
