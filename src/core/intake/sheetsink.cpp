#include "intake/sheetsink.h"

#include "common/platform.h"
#include "common/text.h"
#include "intake/fieldname.h"
#include "intake/inputcheck.h"
#include "table/table.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace brovan::core {

namespace {

// Width of a column that sets none of its own, in pixels.
constexpr int kDefaultColumnWidth = 85;

} // namespace

SheetSink::SheetSink(Table& table, const RecordRange& range, BeforeRecords beforeRecords,
                     ErrorLocation where, Mode mode, ReadProgress* progress)
    : mTable(table), mBeforeRecords(std::move(beforeRecords)), mWhere(std::move(where)), mMode(mode),
      mProgress(progress)
{
    mFirst = range.from < 0 ? 1 : range.from;
    mLast = range.limit ? range.to : INT_MAX;
}

void SheetSink::collectOutside(const QString& fieldName, QSet<QString>* into)
{
    mOutsideField = fieldName;
    mOutside = into;
}

void SheetSink::presetHeader(const std::map<int, QString>& header)
{
    mHeader = header;
    mPreset = true;
}

bool SheetSink::markCell(int row, int col)
{
    // No spreadsheet format has more columns than this; cells beyond it (or before row 0) are
    // damage and are passed over.
    if (row < 0 || col < 0 || col >= kMaxColumns)
        return false;
    mHasColumns = true;
    if (row > mLastRow)
        mLastRow = row;
    return true;
}

namespace {

QString owned(const QString& text) { return text; }
QString owned(QStringView text) { return text.toString(); }

QStringView trimmedView(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace

Error SheetSink::cellTooLong(qint64 row, qint64 col) const
{
    ErrorLocation where = mWhere;
    where.row = int(std::clamp<qint64>(row, 0, INT_MAX));
    where.column = columnLetter(int(std::clamp<qint64>(col, 0, INT_MAX)));
    return Error(QStringLiteral("Cannot load \"%1\": the cell in row %2, column %3 of sheet \"%4\" holds more than "
                                "32,767 characters, the most a cell can hold")
                     .arg(mWhere.file)
                     .arg(row + 1)
                     .arg(where.column, messageExcerpt(mWhere.sheet)),
                 where);
}

template <typename Text>
void SheetSink::acceptText(int row, int col, const Text& text, qsizetype shared)
{
    if (text.size() > kMaxCellLength)
        throw cellTooLong(row, col);
    if (!markCell(row, col))
        return;
    // A cell holding empty text counts as existing but has no value.
    if (text.isEmpty())
        return;
    if (mMode == Mode::HeaderOnly) {
        if (row == 0)
            mHeader[col] = owned(text);
        return;
    }
    if (row == 0 && !mPreset) {
        if (mSettled)
            throw HeaderOutOfOrder{};
        mHeader[col] = owned(text);
        return;
    }
    settleHeader();
    const int record = recordOf(row);
    if (record < 0) {
        if (col == mOutsideColumn && mOutside && row > 0)
            mOutside->insert(trimmedView(QStringView(text)).toString());
        return;
    }
    const int field = fieldOf(col);
    if (field < 0)
        return;
    if (shared < 0) {
        mTable.set(record, field, keep(field, text));
        return;
    }
    // Every cell that shows one entry of the workbook's strings shares one value.
    if (size_t(shared) >= mSharedValues.size())
        mSharedValues.resize(std::max(size_t(shared) + 1, mSharedValues.size() * 2));
    Value& value = mSharedValues[size_t(shared)];
    if (value.isNull())
        value = keep(field, text);
    mTable.set(record, field, value);
}

template <typename Text>
Value SheetSink::keep(int field, const Text& text)
{
    // Columns repeat their values from row to row (document numbers, dates, units); the previous
    // row's value is shared, so a long text repeated down a column is one block.
    const QStringView view = trimmedView(QStringView(text));
    Value& last = mLastValue[size_t(field)];
    if (last.hasText(view))
        return last;
    // Short text lives inside the value and costs no allocation: making it is cheaper than any
    // lookup.
    if (Value::fitsInside(view)) {
        last = Value(view);
        return last;
    }
    // Columns with few distinct long values (descriptions of a handful of items, remarks) share
    // one block per value; a column that shows many distinct values stops being looked up.
    Interned& interned = mInterned[size_t(field)];
    if (!interned.full) {
        const auto found = interned.values.constFind(view);
        if (found != interned.values.constEnd()) {
            last = *found;
            return last;
        }
    }
    last = Value(view);
    if (!interned.full) {
        if (interned.values.size() < kInternLimit) {
            interned.keys.push_back(view.toString());
            interned.values.insert(QStringView(interned.keys.back()), last);
        } else {
            interned = Interned{{}, {}, true};
        }
    }
    return last;
}

void SheetSink::text(int row, int col, const QString& text) { acceptText(row, col, text, -1); }

void SheetSink::text(int row, int col, QStringView text) { acceptText(row, col, text, -1); }

void SheetSink::sharedText(int row, int col, qsizetype index, const QString& text)
{
    acceptText(row, col, text, index < 0 ? -1 : index);
}

void SheetSink::rowExists(int row)
{
    if (row < 0)
        return;
    if (row > mLastRow)
        mLastRow = row;
    if (mMode == Mode::HeaderOnly || (row == 0 && !mPreset))
        return;
    settleHeader();
    recordOf(row);
}

void SheetSink::columnExists(int)
{
    // Which column does not matter: only whether the sheet has any.
    mHasColumns = true;
}

void SheetSink::setColumnWidth(int col, int pixels)
{
    mHasColumns = true;
    if (col < 0 || col >= kMaxColumns || mWidths.size() >= size_t(kMaxColumns))
        return;
    mWidths[col] = pixels;
}

void SheetSink::settleHeader()
{
    if (mSettled)
        return;
    mSettled = true;
    mFirstRecord = mTable.recordCount();

    QHash<QString, int> columnOfName; // upper-case name -> column
    for (const auto& [col, header] : mHeader) {
        if (header.isEmpty())
            continue; // an empty header cell makes no field
        ErrorLocation where = mWhere;
        where.row = 0;
        where.column = columnLetter(col);
        const QString name = fieldNameOf(header);
        if (name.isEmpty())
            throw Error(QStringLiteral("The header \"%1\" in column %2 of sheet \"%3\" gives no field name")
                            .arg(messageExcerpt(header), columnLetter(col), messageExcerpt(mWhere.sheet)),
                        where);
        const QString key = name.toUpper();
        if (const auto other = columnOfName.constFind(key); other != columnOfName.constEnd())
            throw Error(QStringLiteral("The headers \"%1\" in column %2 and \"%3\" in column %4 of sheet \"%5\" "
                                       "give the same field name %6")
                            .arg(messageExcerpt(mHeader.at(*other)), columnLetter(*other), messageExcerpt(header),
                                 columnLetter(col), messageExcerpt(mWhere.sheet), messageExcerpt(name)),
                        where);
        if (mTable.hasField(name))
            throw Error(QStringLiteral("The header \"%1\" in column %2 of sheet \"%3\" gives the field name %4, "
                                       "which the table already has")
                            .arg(messageExcerpt(header), columnLetter(col), messageExcerpt(mWhere.sheet),
                                 messageExcerpt(name)),
                        where);
        columnOfName.insert(key, col);
        const FieldType type = isMemoFieldName(name) ? FieldType::Memo : FieldType::Text;
        mFields.push_back(SheetField{name, type, col, header});
    }

    if (!mFields.empty())
        mFieldOfColumn.assign(size_t(mFields.back().column) + 1, -1);
    if (!mOutsideField.isEmpty())
        for (const SheetField& f : mFields)
            if (f.name.compare(mOutsideField, Qt::CaseInsensitive) == 0)
                mOutsideColumn = f.column;
    // A first cell of blanks only matches this and becomes empty text from a null string, as it
    // always has.
    mLastValue.assign(size_t(mTable.fieldCount()) + mFields.size(), Value(QString()));
    mInterned.assign(mLastValue.size(), Interned{});
    for (const SheetField& f : mFields) {
        int size = 0;
        if (f.type == FieldType::Text) {
            const auto width = mWidths.find(f.column);
            size = width == mWidths.end() ? kDefaultColumnWidth : width->second;
        }
        mFieldOfColumn[size_t(f.column)] = mTable.addField(f.name, f.type, size);
    }
    if (mBeforeRecords)
        mBeforeRecords(mTable, mFields);
    if (mExpectedRows > 0) {
        const qint64 records = std::min<qint64>(mExpectedRows - 1, mLast) - mFirst + 1;
        // Room only for what fits comfortably: the hint may count line breaks inside quotes.
        if (records > 0 && records * std::max(1, mTable.fieldCount()) * 64 < availableMemory() / 2)
            mTable.reserve(mFirstRecord + int(records));
    }

    // Read from row 0 on, the header row is a record of its own.
    if (!mPreset) {
        const int record = recordOf(0);
        for (const auto& [col, header] : mHeader)
            if (record >= 0 && fieldOf(col) >= 0)
                mTable.set(record, fieldOf(col), Value(trimBlanks(header)));
    }
}

int SheetSink::recordOf(int row)
{
    if (row < mFirst || row > mLast)
        return -1;
    const int index = row - mFirst;
    if (index >= mRecords + 65536) {
        // One far-away cell makes every row up to it a record: make sure they fit before
        // appending them, so that a stray cell ends in an error and not in the memory running out.
        const qint64 needed = (qint64(index) + 1) * std::max(1, mTable.fieldCount()) * 64;
        if (needed > availableMemory()) {
            ErrorLocation where = mWhere;
            where.row = row;
            throw Error(QStringLiteral("Cannot load \"%1\": sheet \"%2\" reaches row %3, and so many records do not fit "
                                       "in the memory left")
                            .arg(mWhere.file, messageExcerpt(mWhere.sheet))
                            .arg(row + 1),
                        where);
        }
    }
    while (mRecords <= index) {
        mTable.appendRecord();
        ++mRecords;
    }
    return mFirstRecord + index;
}

void SheetSink::finish()
{
    if (mMode == Mode::HeaderOnly)
        return;
    settleHeader();
    // Rows that exist below the last value (formatting only) still count.
    if (mLastRow >= mFirst)
        recordOf(std::min(mLastRow, mLast));
    mSharedValues = {};
}

} // namespace brovan::core
