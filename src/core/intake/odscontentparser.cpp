#include "intake/odscontentparser.h"

#include <algorithm>
#include <cmath>

namespace brovan::core {

namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kCalcExtNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kNumberNs = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";

// The largest sheet LibreOffice and the other spreadsheet programs make: cells beyond it are
// passed over, however far a file's repeats claim to reach.
constexpr qint64 kColumnLimit = 16384;
constexpr qint64 kRowLimit = 1048576;
// LibreOffice writes every sheet down to its last row (1,048,576), and older versions to 65,536.
constexpr qint64 kFullSheetRows = 65536;
// UTF-8 takes at most three bytes for a character of UTF-16: past this many bytes a cell's text
// is too long, whatever it holds.
constexpr qsizetype kMaxCellBytes = 3 * SheetSink::kMaxCellLength;
// The longest text a formula cell may show for it to be an error's: "#DIV/0!", "Err:511".
constexpr size_t kMaxErrorText = 32;

QByteArray rawBytes(std::string_view s) { return QByteArray::fromRawData(s.data(), qsizetype(s.size())); }

} // namespace

void OdsContentParser::startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes)
{
    if (mSkip > 0) {
        ++mSkip;
        return;
    }
    if (mStack.empty()) {
        if (ns == kOfficeNs && local == "document-content")
            mStack.push_back(Node::Document);
        else
            skip();
        return;
    }
    switch (mStack.back()) {
    case Node::Row:
        if (ns == kTableNs && (local == "table-cell" || local == "covered-table-cell"))
            startCell(attributes);
        else
            skip();
        return;
    case Node::Cell:
        if (ns == kTextNs && (local == "p" || local == "h") && (mCollect || mCollectShown)) {
            if (mParagraphs++ > 0)
                appendText("\n");
            mStack.push_back(Node::Paragraph);
        } else {
            skip(); // comments, shapes, and paragraphs whose value is known
        }
        return;
    case Node::Paragraph:
    case Node::Span:
        startInParagraph(ns, local, attributes);
        return;
    case Node::Document:
        if (ns == kOfficeNs && local == "automatic-styles")
            mStack.push_back(Node::AutomaticStyles);
        else if (ns == kOfficeNs && local == "body")
            mStack.push_back(Node::Body);
        else
            skip();
        return;
    case Node::AutomaticStyles:
        if (mTimeStyles && ns == kNumberNs && local == "time-style") {
            mTimeStyles->startElement(ns, local, attributes);
            mStack.push_back(Node::TimeStyle);
        } else if (ns == kStyleNs && local == "style") {
            if (mTimeStyles)
                mTimeStyles->startElement(ns, local, attributes);
            startStyle(attributes);
        } else {
            skip();
        }
        return;
    case Node::TimeStyle:
        mTimeStyles->startElement(ns, local, attributes);
        mStack.push_back(Node::TimeStyle);
        return;
    case Node::ColumnStyle:
        if (ns == kStyleNs && local == "table-column-properties") {
            attributes.each([&](std::string_view attrNs, std::string_view name, std::string_view value) {
                if (attrNs == kStyleNs && name == "column-width") {
                    const int pixels = lengthPixels(value);
                    if (pixels >= 0)
                        mColumnStyleWidths.insert(mColumnStyle, pixels);
                }
            });
        }
        skip();
        return;
    case Node::Body:
        if (ns == kOfficeNs && local == "spreadsheet")
            mStack.push_back(Node::Spreadsheet);
        else
            skip();
        return;
    case Node::Spreadsheet:
        // Named ranges, database ranges and the like name cells only: nothing to read there.
        if (ns == kTableNs && local == "table")
            startTable(attributes);
        else
            skip();
        return;
    case Node::Table:
    case Node::Columns:
    case Node::Rows:
        if (mMode == Mode::Skip || ns != kTableNs) {
            skip();
        } else if (local == "table-row") {
            startRow(attributes);
        } else if (local == "table-column") {
            startColumn(attributes);
            skip();
        } else if (local == "table-rows" || local == "table-header-rows" || local == "table-row-group") {
            mStack.push_back(Node::Rows);
        } else if (local == "table-columns" || local == "table-header-columns" || local == "table-column-group") {
            mStack.push_back(Node::Columns);
        } else {
            skip();
        }
        return;
    }
}

void OdsContentParser::endElement(std::string_view ns, std::string_view local)
{
    if (mSkip > 0) {
        --mSkip;
        return;
    }
    const Node node = mStack.back();
    mStack.pop_back();
    switch (node) {
    case Node::Cell: endCell(); break;
    case Node::Row: endRow(); break;
    case Node::Table: endTable(); break;
    case Node::TimeStyle: mTimeStyles->endElement(ns, local); break;
    default: break;
    }
}

void OdsContentParser::startInParagraph(std::string_view ns, std::string_view local, const XmlAttributes& attributes)
{
    if (ns == kTextNs) {
        if (local == "s") {
            qint64 count = 1;
            attributes.each([&](std::string_view attrNs, std::string_view name, std::string_view value) {
                if (attrNs == kTextNs && name == "c")
                    count = parseCount(value);
            });
            appendRepeated(count, ' ');
            skip();
        } else if (local == "tab") {
            appendText("\t");
            skip();
        } else if (local == "line-break") {
            appendText("\n");
            skip();
        } else if (local == "note" || local == "ruby-text") {
            skip(); // a footnote's body and a reading aid are no part of the text
        } else {
            mStack.push_back(Node::Span); // span, a, and fields that show their text
        }
        return;
    }
    // Comments anchored in the text, drawings and the like.
    skip();
}

void OdsContentParser::appendText(std::string_view text)
{
    if (mCollect) {
        mUtf8.append(text);
        // Refused before it grows further: a few kilobytes of packed XML can unpack to gigabytes.
        if (qsizetype(mUtf8.size()) > kMaxCellBytes)
            throw mSink->cellTooLong(mRow, mCol);
    } else if (mCollectShown && mShown.size() <= kMaxErrorText) {
        mShown.append(text.substr(0, kMaxErrorText + 1 - mShown.size()));
    }
}

void OdsContentParser::appendRepeated(qint64 count, char c)
{
    // A few bytes of XML can ask for any number of spaces: no more than a cell can hold.
    appendText(std::string(size_t(std::min<qint64>(count, SheetSink::kMaxCellLength + 1)), c));
}

bool OdsContentParser::isCellStyle(std::string_view name) const
{
    return !name.empty() && mCellStyles.contains(rawBytes(name));
}

void OdsContentParser::startStyle(const XmlAttributes& attributes)
{
    std::string_view name;
    std::string_view family;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns == kStyleNs && local == "name")
            name = value;
        else if (ns == kStyleNs && local == "family")
            family = value;
    });
    if (family == "table-cell" && !name.empty())
        mCellStyles.insert(QByteArray(name.data(), qsizetype(name.size())));
    if (family == "table-column" && !name.empty()) {
        mColumnStyle = QByteArray(name.data(), qsizetype(name.size()));
        mStack.push_back(Node::ColumnStyle);
        return;
    }
    skip();
}

void OdsContentParser::startTable(const XmlAttributes& attributes)
{
    std::string_view name;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns == kTableNs && local == "name")
            name = value;
    });
    const qsizetype index = mNames.size();
    mNames << (name.empty() ? QStringLiteral("Sheet%1").arg(index + 1) : QString::fromUtf8(name.data(), qsizetype(name.size())));
    mMode = index == mTarget ? Mode::Read : Mode::Skip;
    mStack.push_back(Node::Table);
    mColumns.clear();
    mColumnStyles.clear();
    mColumnPos = 0;
    mRow = 0;
    mHeaderEnd = 0;
    mRunEnd = mFormatEnd = -1;
    if (mMode == Mode::Read)
        mSink->setSheet(mNames.back());
}

void OdsContentParser::endTable()
{
    const qsizetype index = mNames.size() - 1;
    if (mMode == Mode::Read) {
        // Formatting down to the last rows of a sheet written to its full height is whole-column
        // formatting, which makes no rows; formatting that ends before makes rows, as in xlsx.
        if (mRunEnd >= 0 && !(mRunEnd + 2 >= mRow && mRow >= kFullSheetRows))
            mFormatEnd = std::max(mFormatEnd, mRunEnd);
        if (mFormatEnd >= 0)
            mSink->rowExists(int(std::min(mFormatEnd, kRowLimit - 1)));
    }
    mMode = Mode::Skip;
    if (mTarget >= 0 && index >= mTarget)
        enough();
}

void OdsContentParser::startColumn(const XmlAttributes& attributes)
{
    qint64 repeat = 1;
    std::string_view style;
    std::string_view defaultCellStyle;
    bool hidden = false;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns != kTableNs)
            return;
        if (local == "number-columns-repeated")
            repeat = parseCount(value);
        else if (local == "style-name")
            style = value;
        else if (local == "default-cell-style-name")
            defaultCellStyle = value;
        else if (local == "visibility")
            hidden = value == "collapse";
    });
    const qint64 first = mColumnPos;
    mColumnPos = std::min(mColumnPos + repeat, kColumnLimit);
    if (mMode == Mode::Read && first < kColumnLimit) {
        int pixels = hidden ? 0 : -1;
        if (!hidden && !style.empty()) {
            const auto width = mColumnStyleWidths.constFind(rawBytes(style));
            if (width != mColumnStyleWidths.constEnd())
                pixels = *width;
        }
        if (pixels >= 0)
            mColumns.push_back({first, mColumnPos, pixels});
        if (!defaultCellStyle.empty())
            mColumnStyles.push_back({first, mColumnPos, QByteArray(defaultCellStyle.data(), qsizetype(defaultCellStyle.size()))});
    }
    // A column formatted as a whole (a default cell style of its own) is a column of the sheet.
    if (isCellStyle(defaultCellStyle) && mMode == Mode::Read)
        mSink->columnExists(int(std::min(first, kColumnLimit - 1)));
}

int OdsContentParser::columnWidth(qint64 col) const
{
    // The runs follow each other from left to right.
    const auto after = std::upper_bound(mColumns.begin(), mColumns.end(), col,
                                        [](qint64 c, const ColumnRun& run) { return c < run.first; });
    if (after == mColumns.begin())
        return -1;
    const ColumnRun& run = *std::prev(after);
    return col < run.end ? run.pixels : -1;
}

std::string_view OdsContentParser::columnCellStyle(qint64 col) const
{
    const auto after = std::upper_bound(mColumnStyles.begin(), mColumnStyles.end(), col,
                                        [](qint64 c, const ColumnStyleRun& run) { return c < run.first; });
    if (after == mColumnStyles.begin() || col >= std::prev(after)->end)
        return {};
    const QByteArray& style = std::prev(after)->cellStyle;
    return std::string_view(style.constData(), size_t(style.size()));
}

void OdsContentParser::startRow(const XmlAttributes& attributes)
{
    mRowRepeat = 1;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns == kTableNs && local == "number-rows-repeated")
            mRowRepeat = parseCount(value);
    });
    mCol = 0;
    mRowHasValue = false;
    mRowFormatted = false;
    mReplay.clear();
    mStack.push_back(Node::Row);
}

void OdsContentParser::closeRun()
{
    if (mRunEnd >= 0)
        mFormatEnd = std::max(mFormatEnd, mRunEnd);
    mRunEnd = -1;
}

void OdsContentParser::endRow()
{
    const qint64 last = std::min(mRow + mRowRepeat, kRowLimit) - 1;
    if (mMode == Mode::Read) {
        if (mRowHasValue) {
            // A row written once for several identical rows: each of them holds the values. The
            // last of them is made first, so that the sink checks the memory they need at once.
            if (last > mRow)
                mSink->rowExists(int(last));
            for (qint64 row = mRow + 1; row <= last; ++row)
                for (const Replay& r : mReplay)
                    for (qint64 col = r.first, end = recordEnd(r.first, r.end); col < end; ++col)
                        mSink->text(int(row), int(col), r.text);
            closeRun();
        } else if (mRowFormatted) {
            if (mRunEnd >= 0 && mRunEnd + 1 == mRow) {
                mRunEnd = last;
            } else {
                closeRun();
                mRunEnd = last;
            }
        } else {
            closeRun();
        }
    }
    mRow = last + 1;
}

void OdsContentParser::startCell(const XmlAttributes& attributes)
{
    std::string_view style;
    std::string_view type;
    std::string_view calcType;
    std::string_view value;
    std::string_view dateValue;
    std::string_view timeValue;
    std::string_view booleanValue;
    std::string_view stringValue;
    bool hasString = false;
    bool formula = false;
    mCellRepeat = 1;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view v) {
        if (ns == kTableNs) {
            if (local == "number-columns-repeated")
                mCellRepeat = parseCount(v);
            else if (local == "style-name")
                style = v;
            else if (local == "formula")
                formula = true;
        } else if (ns == kOfficeNs) {
            if (local == "value-type")
                type = v;
            else if (local == "value")
                value = v;
            else if (local == "date-value")
                dateValue = v;
            else if (local == "time-value")
                timeValue = v;
            else if (local == "boolean-value")
                booleanValue = v;
            else if (local == "string-value") {
                stringValue = v;
                hasString = true;
            }
        } else if (ns == kCalcExtNs && local == "value-type") {
            calcType = v;
        }
    });

    mTyped = !type.empty() && type != "void";
    mCellFormatted = isCellStyle(style);

    mKind = Kind::Paragraphs;
    mValue = QString();
    mUtf8.clear();
    mShown.clear();
    mParagraphs = 0;
    const Locale& locale = mLocale;
    if (calcType == "error") {
        // An error result shows as its text, "#DIV/0!"; the string value beside it is empty.
    } else if (type == "float" || type == "percentage" || type == "currency") {
        mValue = mTexts.get('n', value, [&] { return numberValueText(value, locale); });
    } else if (type == "date") {
        mValue = mTexts.get('d', dateValue, [&] { return dateValueText(dateValue, locale); });
    } else if (type == "time") {
        const NumberFormat* elapsed =
            mTimeStyles ? mTimeStyles->elapsedFormat(style.empty() ? columnCellStyle(mCol) : style) : nullptr;
        if (elapsed)
            mValue = durationValueText(timeValue, *elapsed, locale);
        else
            mValue = mTexts.get('t', timeValue, [&] { return timeOfDayValueText(timeValue, locale); });
    } else if (type == "boolean") {
        mValue = booleanValueText(booleanValue);
    } else if (type == "string" && hasString && !(formula && stringValue.empty())) {
        // Writers without the error type give an error result as an empty string value beside
        // the error's text; an empty text result shows an empty paragraph.
        if (qsizetype(stringValue.size()) > kMaxCellBytes)
            throw mSink->cellTooLong(mRow, mCol);
        mKind = Kind::Utf8;
        mUtf8.assign(stringValue);
    }
    if (!mValue.isNull())
        mKind = Kind::Text;
    // The paragraphs are read only when the attributes hold no value, or, for a formula, to see
    // whether its result is an error: a writer without an error type stores a 0 or a FALSE for
    // it beside the error's text.
    mCollect = mKind == Kind::Paragraphs;
    mCollectShown = formula && mKind == Kind::Text;
    mStack.push_back(Node::Cell);
}

void OdsContentParser::endCell()
{
    const qint64 first = mCol;
    mCol = std::min(mCol + mCellRepeat, kColumnLimit);
    mCollect = false;
    if (mCollectShown && isErrorText(mShown)) {
        mKind = Kind::Utf8;
        mUtf8.swap(mShown);
    }
    mCollectShown = false;
    QStringView text;
    bool hasValue = true;
    switch (mKind) {
    case Kind::Text: text = mValue; break;
    case Kind::Utf8: text = decode(mUtf8); break;
    case Kind::Paragraphs:
        // A cell without a value type that holds text holds a string.
        hasValue = mParagraphs > 0 && (mTyped || !mUtf8.empty());
        if (hasValue)
            text = decode(mUtf8);
        break;
    }
    if (hasValue) {
        putValue(first, mCol, text);
    } else if (mCellFormatted && first < kColumnLimit) {
        // A cell with formatting of its own makes its row exist, value or not.
        if (!mRowFormatted)
            mSink->columnExists(int(first));
        mRowFormatted = true;
    }
}

qint64 OdsContentParser::recordEnd(qint64 first, qint64 end) const
{
    return std::min(end, std::max(first + 1, mHeaderEnd));
}

void OdsContentParser::putValue(qint64 first, qint64 end, QStringView text)
{
    if (first >= kColumnLimit || mRow >= kRowLimit)
        return;
    mRowHasValue = true;
    const int row = int(mRow);
    if (row == 0)
        mHeaderEnd = std::max(mHeaderEnd, end);
    else
        end = recordEnd(first, end);
    for (qint64 col = first; col < end; ++col) {
        if (row == 0) {
            // Header cells make the fields, which take their column's width.
            const int pixels = columnWidth(col);
            if (pixels >= 0)
                mSink->setColumnWidth(int(col), pixels);
        }
        mSink->text(row, int(col), text);
    }
    if (mRowRepeat > 1)
        mReplay.push_back({first, end, text.toString()});
}

QStringView OdsContentParser::decode(std::string_view utf8)
{
    const qsizetype needed = mDecoder.requiredSpace(qsizetype(utf8.size()));
    if (mBuffer.size() < needed)
        mBuffer.resize(needed);
    QChar* begin = mBuffer.data();
    QChar* end = mDecoder.appendToBuffer(begin, QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    return QStringView(begin, end - begin);
}

} // namespace brovan::core
