#include "intake/odsreader.h"

#include "common/text.h"
#include "intake/inputcheck.h"
#include "intake/numberformat.h"
#include "intake/odstimestyles.h"
#include "intake/sheetsink.h"
#include "intake/xmlparser.h"
#include "intake/zippackage.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace brovan::core {

namespace {

constexpr std::string_view OfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view TableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view TextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view StyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view CalcExtNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view NumberNs = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";

// The largest sheet LibreOffice and the other spreadsheet programs make: cells beyond it are
// passed over, however far a file's repeats claim to reach.
constexpr qint64 ColumnLimit = 16384;
constexpr qint64 RowLimit = 1048576;
// LibreOffice writes every sheet down to its last row (1,048,576), and older versions to 65,536.
constexpr qint64 FullSheetRows = 65536;
// UTF-8 takes at most three bytes for a character of UTF-16: past this many bytes a cell's text
// is too long, whatever it holds.
constexpr qsizetype MaxCellBytes = 3 * SheetSink::MaxCellLength;
// The longest text a formula cell may show for it to be an error's: "#DIV/0!", "Err:511".
constexpr size_t MaxErrorText = 32;

QString contentPart() { return QStringLiteral("content.xml"); }
QString stylesPart() { return QStringLiteral("styles.xml"); }
QString manifestPart() { return QStringLiteral("META-INF/manifest.xml"); }

// What an application shows for a formula whose result is an error: "#N/A", "#DIV/0!", "#NAME?",
// or LibreOffice's "Err:511".
bool isErrorText(std::string_view s)
{
    if (s.size() > 4 && s.substr(0, 4) == "Err:")
        return std::all_of(s.begin() + 4, s.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (s == "#N/A")
        return true;
    if (s.size() < 3 || s.front() != '#' || (s.back() != '!' && s.back() != '?'))
        return false;
    return std::all_of(s.begin() + 1, s.end() - 1,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_'; });
}

QByteArray rawBytes(std::string_view s) { return QByteArray::fromRawData(s.data(), qsizetype(s.size())); }

// A repeat count: at least 1, and bounded so that sums of them cannot overflow.
qint64 parseCount(std::string_view s)
{
    qint64 n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc::result_out_of_range)
        return qint64(1) << 40;
    if (ec != std::errc() || n < 1)
        return 1;
    return std::min(n, qint64(1) << 40);
}

bool parseDouble(std::string_view s, double* value)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '+'))
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*value);
}

// Reads unsigned digits at `at`; false when there are none.
bool digits(std::string_view s, size_t& at, int& value)
{
    const size_t start = at;
    long long n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        if (n < 100000000)
            n = n * 10 + (s[at] - '0');
        ++at;
    }
    value = int(n);
    return at > start;
}

// "2024-03-05" or "2024-03-05T13:45:00.5", a time zone after it ignored.
bool parseDateTime(std::string_view s, int* year, int* month, int* day, int* hour, int* minute, double* second)
{
    size_t at = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++at;
    if (!digits(s, at, *year) || at >= s.size() || s[at++] != '-' || !digits(s, at, *month) || at >= s.size() ||
        s[at++] != '-' || !digits(s, at, *day))
        return false;
    if (negative)
        *year = -*year;
    *hour = *minute = 0;
    *second = 0;
    if (at < s.size() && s[at] == 'T') {
        ++at;
        if (!digits(s, at, *hour) || at >= s.size() || s[at++] != ':' || !digits(s, at, *minute))
            return false;
        if (at < s.size() && s[at] == ':') {
            ++at;
            size_t end = at;
            while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.'))
                ++end;
            if (!parseDouble(s.substr(at, end - at), second))
                return false;
        }
    }
    return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31 && *hour <= 24 && *minute < 60 && *second < 61;
}

// An ISO 8601 duration as a time cell holds it, "PT18H00M00S" or "-P1DT2H", in seconds.
bool parseDuration(std::string_view s, double* seconds)
{
    size_t at = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        ++at;
    if (at >= s.size() || s[at++] != 'P')
        return false;
    double total = 0;
    bool inTime = false;
    bool any = false;
    while (at < s.size()) {
        if (s[at] == 'T') {
            inTime = true;
            ++at;
            continue;
        }
        size_t end = at;
        while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.' || s[end] == ','))
            ++end;
        if (end == at || end >= s.size())
            return false;
        std::string number(s.substr(at, end - at));
        std::replace(number.begin(), number.end(), ',', '.');
        double n = 0;
        if (!parseDouble(number, &n))
            return false;
        switch (s[end]) {
        case 'D': total += n * 86400; break;
        case 'H': total += n * 3600; break;
        case 'M':
            if (!inTime)
                return false; // months have no fixed length
            total += n * 60;
            break;
        case 'S': total += n; break;
        default: return false;
        }
        any = true;
        at = end + 1;
    }
    *seconds = negative ? -total : total;
    return any;
}

// A length such as "2.258cm" in pixels at 96 dpi; -1 when it is none.
int lengthPixels(std::string_view s)
{
    size_t unit = 0;
    while (unit < s.size() && ((s[unit] >= '0' && s[unit] <= '9') || s[unit] == '.' || s[unit] == '-' || s[unit] == '+'))
        ++unit;
    double value = 0;
    if (!parseDouble(s.substr(0, unit), &value))
        return -1;
    const std::string_view name = s.substr(unit);
    double px = 0;
    if (name == "cm")
        px = value * 96.0 / 2.54;
    else if (name == "mm")
        px = value * 96.0 / 25.4;
    else if (name == "in" || name == "inch")
        px = value * 96.0;
    else if (name == "pt")
        px = value * 96.0 / 72.0;
    else if (name == "pc")
        px = value * 16.0;
    else if (name == "px")
        px = value;
    else
        return -1;
    if (!std::isfinite(px) || px < 0)
        return 0;
    return int(std::min(std::lround(px), 100000L));
}

// The texts of cell values by the attribute that holds them. Columns repeat their quantities,
// prices and dates from row to row, so each value is formatted once and its string shared with
// every cell that holds it.
class ValueTexts {
public:
    template <typename Make>
    const QString& get(char kind, std::string_view raw, Make&& make)
    {
        // FNV-1a: the attribute texts are short.
        quint32 hash = 2166136261u ^ quint8(kind);
        for (const char c : raw)
            hash = (hash ^ quint8(c)) * 16777619u;
        Entry& entry = mEntries[hash & (Size - 1)];
        if (entry.kind != kind || entry.raw != raw) {
            entry.kind = kind;
            entry.raw.assign(raw);
            entry.text = make();
        }
        return entry.text;
    }

private:
    static constexpr size_t Size = 1024;
    struct Entry {
        char kind = 0;
        std::string raw;
        QString text;
    };
    std::array<Entry, Size> mEntries;
};

// content.xml, event by event. Listing only collects the sheet names; loading streams the chosen
// sheet's cells into the sink and stops after it.
class ContentReader final : public XmlHandler {
public:
    // target < 0: list the sheets only. The time styles hold those of styles.xml; the automatic
    // ones of content.xml are added to them.
    ContentReader(int target, const Locale& locale, SheetSink* sink, OdsTimeStyles* timeStyles = nullptr)
        : mTarget(target), mLocale(locale), mSink(sink), mTimeStyles(timeStyles),
          mDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
    {
        mStack.reserve(64);
    }

    const QStringList& sheetNames() const { return mNames; }
    bool hasTarget() const { return mTarget >= 0 && mTarget < mNames.size(); }

    void startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes) override;
    void endElement(std::string_view ns, std::string_view local) override;
    void tokenTooLarge() override
    {
        // Between the cells of a row: the next cell's tag holds its value in an attribute.
        if (mSkip == 0 && !mStack.empty() && mStack.back() == Node::Row)
            throw mSink->cellTooLong(mRow, mCol);
    }
    void characters(std::string_view text) override
    {
        if (mSkip > 0)
            return;
        if (mStack.back() == Node::Paragraph || mStack.back() == Node::Span)
            appendText(text);
        else if (mStack.back() == Node::TimeStyle && mTimeStyles)
            mTimeStyles->characters(text);
    }

private:
    enum class Node : quint8 { Document, AutomaticStyles, ColumnStyle, TimeStyle, Body, Spreadsheet, Table, Columns, Rows, Row, Cell, Paragraph, Span };
    enum class Mode : quint8 { Skip, Read };
    enum class Kind : quint8 { Text, Utf8, Paragraphs };
    struct ColumnRun {
        qint64 first;
        qint64 end;
        int pixels;
    };
    struct ColumnStyleRun {
        qint64 first;
        qint64 end;
        QByteArray cellStyle;
    };
    struct Replay {
        qint64 first;
        qint64 end;
        QString text;
    };

    void skip() { ++mSkip; }
    void startStyle(const XmlAttributes& attributes);
    void startTable(const XmlAttributes& attributes);
    void endTable();
    void startColumn(const XmlAttributes& attributes);
    void startRow(const XmlAttributes& attributes);
    void endRow();
    void startCell(const XmlAttributes& attributes);
    void endCell();
    void startInParagraph(std::string_view ns, std::string_view local, const XmlAttributes& attributes);
    // Text of the cell's paragraphs: its value, or what a formula cell shows beside its value.
    void appendText(std::string_view text);
    void appendRepeated(qint64 count, char c);
    bool isCellStyle(std::string_view name) const { return !name.empty() && mCellStyles.contains(rawBytes(name)); }
    void putValue(qint64 first, qint64 end, QStringView text);
    // Where a value repeated over the columns first to end stops mattering below the header: a
    // column without a header cell makes no field, so one cell there is enough to make the row.
    qint64 recordEnd(qint64 first, qint64 end) const;
    int columnWidth(qint64 col) const;
    // The cell style of a cell that names none: its column's default; empty when there is none.
    std::string_view columnCellStyle(qint64 col) const;
    void closeRun();
    QStringView decode(std::string_view utf8);

    int mTarget;
    const Locale& mLocale;
    SheetSink* mSink;
    OdsTimeStyles* mTimeStyles;

    std::vector<Node> mStack;
    int mSkip = 0;                      // open elements whose content is passed over

    QHash<QByteArray, int> mColumnStyleWidths;
    QByteArray mColumnStyle;            // the column style being read
    QSet<QByteArray> mCellStyles;       // automatic cell styles: a cell that has one is formatted

    QStringList mNames;
    Mode mMode = Mode::Skip;

    // The sheet being read
    std::vector<ColumnRun> mColumns;
    std::vector<ColumnStyleRun> mColumnStyles;
    qint64 mColumnPos = 0;
    qint64 mRow = 0;
    qint64 mRowRepeat = 1;
    qint64 mCol = 0;
    bool mRowHasValue = false;
    bool mRowFormatted = false;
    std::vector<Replay> mReplay;        // values of a row that repeats, for its further rows
    qint64 mHeaderEnd = 0;              // the column after the last value of row 0
    qint64 mRunEnd = -1;                // the last row of formatting only, not yet known to count
    qint64 mFormatEnd = -1;             // the last row of formatting that counts

    // The cell being read
    qint64 mCellRepeat = 1;
    Kind mKind = Kind::Paragraphs;
    bool mTyped = false;
    bool mCellFormatted = false;
    bool mCollect = false;              // the paragraphs are the value, gathered in mUtf8
    bool mCollectShown = false;         // a formula's value is known, but it may show an error
    int mParagraphs = 0;
    QString mValue;
    std::string mUtf8;
    std::string mShown;

    ValueTexts mTexts;
    QStringDecoder mDecoder;
    QString mBuffer;
};

void ContentReader::startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes)
{
    if (mSkip > 0) {
        ++mSkip;
        return;
    }
    if (mStack.empty()) {
        if (ns == OfficeNs && local == "document-content")
            mStack.push_back(Node::Document);
        else
            skip();
        return;
    }
    switch (mStack.back()) {
    case Node::Row:
        if (ns == TableNs && (local == "table-cell" || local == "covered-table-cell"))
            startCell(attributes);
        else
            skip();
        return;
    case Node::Cell:
        if (ns == TextNs && (local == "p" || local == "h") && (mCollect || mCollectShown)) {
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
        if (ns == OfficeNs && local == "automatic-styles")
            mStack.push_back(Node::AutomaticStyles);
        else if (ns == OfficeNs && local == "body")
            mStack.push_back(Node::Body);
        else
            skip();
        return;
    case Node::AutomaticStyles:
        if (mTimeStyles && ns == NumberNs && local == "time-style") {
            mTimeStyles->startElement(ns, local, attributes);
            mStack.push_back(Node::TimeStyle);
        } else if (ns == StyleNs && local == "style") {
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
        if (ns == StyleNs && local == "table-column-properties") {
            attributes.each([&](std::string_view attrNs, std::string_view name, std::string_view value) {
                if (attrNs == StyleNs && name == "column-width") {
                    const int pixels = lengthPixels(value);
                    if (pixels >= 0)
                        mColumnStyleWidths.insert(mColumnStyle, pixels);
                }
            });
        }
        skip();
        return;
    case Node::Body:
        if (ns == OfficeNs && local == "spreadsheet")
            mStack.push_back(Node::Spreadsheet);
        else
            skip();
        return;
    case Node::Spreadsheet:
        // Named ranges, database ranges and the like name cells only: nothing to read there.
        if (ns == TableNs && local == "table")
            startTable(attributes);
        else
            skip();
        return;
    case Node::Table:
    case Node::Columns:
    case Node::Rows:
        if (mMode == Mode::Skip || ns != TableNs) {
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

void ContentReader::endElement(std::string_view ns, std::string_view local)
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

void ContentReader::startInParagraph(std::string_view ns, std::string_view local, const XmlAttributes& attributes)
{
    if (ns == TextNs) {
        if (local == "s") {
            qint64 count = 1;
            attributes.each([&](std::string_view attrNs, std::string_view name, std::string_view value) {
                if (attrNs == TextNs && name == "c")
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

void ContentReader::appendText(std::string_view text)
{
    if (mCollect) {
        mUtf8.append(text);
        // Refused before it grows further: a few kilobytes of packed XML can unpack to gigabytes.
        if (qsizetype(mUtf8.size()) > MaxCellBytes)
            throw mSink->cellTooLong(mRow, mCol);
    } else if (mCollectShown && mShown.size() <= MaxErrorText) {
        mShown.append(text.substr(0, MaxErrorText + 1 - mShown.size()));
    }
}

void ContentReader::appendRepeated(qint64 count, char c)
{
    // A few bytes of XML can ask for any number of spaces: no more than a cell can hold.
    appendText(std::string(size_t(std::min<qint64>(count, SheetSink::MaxCellLength + 1)), c));
}

void ContentReader::startStyle(const XmlAttributes& attributes)
{
    std::string_view name;
    std::string_view family;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns == StyleNs && local == "name")
            name = value;
        else if (ns == StyleNs && local == "family")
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

void ContentReader::startTable(const XmlAttributes& attributes)
{
    std::string_view name;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns == TableNs && local == "name")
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

void ContentReader::endTable()
{
    const qsizetype index = mNames.size() - 1;
    if (mMode == Mode::Read) {
        // Formatting down to the last rows of a sheet written to its full height is whole-column
        // formatting, which makes no rows; formatting that ends before makes rows, as in xlsx.
        if (mRunEnd >= 0 && !(mRunEnd + 2 >= mRow && mRow >= FullSheetRows))
            mFormatEnd = std::max(mFormatEnd, mRunEnd);
        if (mFormatEnd >= 0)
            mSink->rowExists(int(std::min(mFormatEnd, RowLimit - 1)));
    }
    mMode = Mode::Skip;
    if (mTarget >= 0 && index >= mTarget)
        enough();
}

void ContentReader::startColumn(const XmlAttributes& attributes)
{
    qint64 repeat = 1;
    std::string_view style;
    std::string_view defaultCellStyle;
    bool hidden = false;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns != TableNs)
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
    mColumnPos = std::min(mColumnPos + repeat, ColumnLimit);
    if (mMode == Mode::Read && first < ColumnLimit) {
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
        mSink->columnExists(int(std::min(first, ColumnLimit - 1)));
}

int ContentReader::columnWidth(qint64 col) const
{
    // The runs follow each other from left to right.
    const auto after = std::upper_bound(mColumns.begin(), mColumns.end(), col,
                                        [](qint64 c, const ColumnRun& run) { return c < run.first; });
    if (after == mColumns.begin())
        return -1;
    const ColumnRun& run = *std::prev(after);
    return col < run.end ? run.pixels : -1;
}

std::string_view ContentReader::columnCellStyle(qint64 col) const
{
    const auto after = std::upper_bound(mColumnStyles.begin(), mColumnStyles.end(), col,
                                        [](qint64 c, const ColumnStyleRun& run) { return c < run.first; });
    if (after == mColumnStyles.begin() || col >= std::prev(after)->end)
        return {};
    const QByteArray& style = std::prev(after)->cellStyle;
    return std::string_view(style.constData(), size_t(style.size()));
}

void ContentReader::startRow(const XmlAttributes& attributes)
{
    mRowRepeat = 1;
    attributes.each([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns == TableNs && local == "number-rows-repeated")
            mRowRepeat = parseCount(value);
    });
    mCol = 0;
    mRowHasValue = false;
    mRowFormatted = false;
    mReplay.clear();
    mStack.push_back(Node::Row);
}

void ContentReader::closeRun()
{
    if (mRunEnd >= 0)
        mFormatEnd = std::max(mFormatEnd, mRunEnd);
    mRunEnd = -1;
}

void ContentReader::endRow()
{
    const qint64 last = std::min(mRow + mRowRepeat, RowLimit) - 1;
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

void ContentReader::startCell(const XmlAttributes& attributes)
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
        if (ns == TableNs) {
            if (local == "number-columns-repeated")
                mCellRepeat = parseCount(v);
            else if (local == "style-name")
                style = v;
            else if (local == "formula")
                formula = true;
        } else if (ns == OfficeNs) {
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
        } else if (ns == CalcExtNs && local == "value-type") {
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
        mValue = mTexts.get('n', value, [&] {
            double number = 0;
            return parseDouble(value, &number) ? locale.formatNumber(number) : QString();
        });
    } else if (type == "date") {
        mValue = mTexts.get('d', dateValue, [&] {
            int year, month, day, hour, minute;
            double second;
            return parseDateTime(dateValue, &year, &month, &day, &hour, &minute, &second)
                       ? dateTimeText(year, month, day, hour, minute, second, locale)
                       : QString();
        });
    } else if (type == "time") {
        const NumberFormat* elapsed =
            mTimeStyles ? mTimeStyles->elapsedFormat(style.empty() ? columnCellStyle(mCol) : style) : nullptr;
        double seconds = 0;
        if (elapsed) {
            // A duration format shows the hours in full: 30:00:00, not 06:00:00.
            if (parseDuration(timeValue, &seconds))
                mValue = serialNumberText(seconds / 86400.0, *elapsed, locale);
        } else {
            mValue = mTexts.get('t', timeValue, [&] {
                if (!parseDuration(timeValue, &seconds))
                    return QString();
                // Hours beyond a day wrap, as a time of day shows them.
                double fraction = std::fmod(seconds / 86400.0, 1.0);
                if (fraction < 0)
                    fraction += 1.0;
                return serialNumberText(fraction, NumberKind::Time, locale);
            });
        }
    } else if (type == "boolean") {
        if (booleanValue == "true" || booleanValue == "1")
            mValue = QStringLiteral("TRUE");
        else if (booleanValue == "false" || booleanValue == "0")
            mValue = QStringLiteral("FALSE");
    } else if (type == "string" && hasString && !(formula && stringValue.empty())) {
        // Writers without the error type give an error result as an empty string value beside
        // the error's text; an empty text result shows an empty paragraph.
        if (qsizetype(stringValue.size()) > MaxCellBytes)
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

void ContentReader::endCell()
{
    const qint64 first = mCol;
    mCol = std::min(mCol + mCellRepeat, ColumnLimit);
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
    } else if (mCellFormatted && first < ColumnLimit) {
        // A cell with formatting of its own makes its row exist, value or not.
        if (!mRowFormatted)
            mSink->columnExists(int(first));
        mRowFormatted = true;
    }
}

qint64 ContentReader::recordEnd(qint64 first, qint64 end) const
{
    return std::min(end, std::max(first + 1, mHeaderEnd));
}

void ContentReader::putValue(qint64 first, qint64 end, QStringView text)
{
    if (first >= ColumnLimit || mRow >= RowLimit)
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

QStringView ContentReader::decode(std::string_view utf8)
{
    const qsizetype needed = mDecoder.requiredSpace(qsizetype(utf8.size()));
    if (mBuffer.size() < needed)
        mBuffer.resize(needed);
    QChar* begin = mBuffer.data();
    QChar* end = mDecoder.appendToBuffer(begin, QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    return QStringView(begin, end - begin);
}

// Finds whether the manifest says that a part is encrypted.
class EncryptionMark final : public XmlHandler {
public:
    void startElement(std::string_view, std::string_view local, const XmlAttributes&) override
    {
        if (local == "encryption-data")
            enough();
    }
    void endElement(std::string_view, std::string_view) override {}
};

// Throws Error when the file is no ods workbook that can be read, in the user's words.
void requireOds(const ZipPackage& package)
{
    const QString mimetype = QStringLiteral("mimetype");
    const ZipDirectory::Entry* entry = package.isZip() && package.directory().problem().isEmpty()
                                           ? package.directory().find(mimetype)
                                           : nullptr;
    if (entry && entry->unpackedSize < 256) {
        const QByteArray type = package.read(mimetype).trimmed();
        const QByteArray prefix("application/vnd.oasis.opendocument.");
        if (type.startsWith(prefix)) {
            // "text", "presentation", "spreadsheet-template" and so on.
            const QString kind = QString::fromLatin1(type.mid(prefix.size())).section(QLatin1Char('-'), 0, 0);
            if (kind != QLatin1String("spreadsheet"))
                throw loadError(package.file(), QStringLiteral("it is an OpenDocument %1 document, not an ods workbook")
                                                    .arg(messageExcerpt(kind)));
        }
    }
    package.requireWorkbook();
    // An encrypted part is stored as if packed, and would read as XML that is not well-formed.
    if (package.contains(manifestPart())) {
        EncryptionMark mark;
        try {
            package.parse(manifestPart(), mark);
        } catch (const Error&) {
            return; // a damaged manifest says nothing of encryption; the parts will speak for themselves
        }
        if (mark.hasEnough())
            throw passwordError(package.file());
    }
}

} // namespace

OdsReader::OdsReader(Locale locale) : mLocale(std::move(locale)) {}

QStringList OdsReader::listSheets(const QString& file) const
{
    const ZipPackage package(file, QStringLiteral("ods"));
    requireOds(package);
    ContentReader content(-1, mLocale, nullptr);
    package.parse(contentPart(), content, XmlParser::Names::Namespaced);
    if (content.sheetNames().isEmpty())
        throw loadError(file, QStringLiteral("the workbook holds no sheet"));
    return content.sheetNames();
}

void OdsReader::load(const QString& file, int sheet, SheetSink& sink) const
{
    ZipPackage package(file, QStringLiteral("ods"));
    requireOds(package);
    qint64 total = 0;
    for (const QString& part : {stylesPart(), contentPart()})
        if (const ZipDirectory::Entry* entry = package.directory().find(part))
            total += entry->unpackedSize;
    qint64 done = 0;
    package.onUnpacked([&](qint64 bytes) { sink.readAt(done += bytes, total); });
    // The data styles that tell a duration from a time of day live in both parts.
    OdsTimeStyles timeStyles;
    if (package.contains(stylesPart()))
        package.parse(stylesPart(), timeStyles, XmlParser::Names::Namespaced);
    ContentReader content(sheet, mLocale, &sink, &timeStyles);
    package.parse(contentPart(), content, XmlParser::Names::Namespaced);
    const qsizetype count = content.sheetNames().size();
    if (count == 0)
        throw loadError(file, QStringLiteral("the workbook holds no sheet"));
    if (!content.hasTarget())
        throw loadError(file, QStringLiteral("the workbook has no sheet %1 (it has %2)").arg(sheet).arg(count));
    sink.finish();
}

} // namespace brovan::core
