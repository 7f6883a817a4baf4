/*
 * Holds a document data set as rows of Values laid out in field order, with mCurrent naming the
 * row that setters write into. reset() prepares a new document, append() adds a line row, and
 * clear() leaves no rows, so setters throw until the next reset().
 */
#include "accounting/documentdataset.h"

#include "common/error.h"

namespace brovan::core {

DocumentDataSet::DocumentDataSet(QString name, QStringList fields, bool singleRow)
    : mName(std::move(name)), mFields(std::move(fields)), mSingleRow(singleRow)
{
}

// The search is linear and ignores letter case. For the fields "DocNo" and "Code", "docno" gives
// 0.
int DocumentDataSet::fieldIndex(const QString& field) const
{
    for (int i = 0; i < mFields.size(); ++i)
        if (mFields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    throw Error(QStringLiteral("Field '%1' not found in %2").arg(field, mName));
}

void DocumentDataSet::set(const QString& field, Value value)
{
    const int index = fieldIndex(field);
    if (mCurrent < 0)
        throw Error(mSingleRow ? QStringLiteral("%1 has no row: start a new document first").arg(mName)
                               : QStringLiteral("%1 has no current row: append one first").arg(mName));
    // Every row is sized to the field count, so a valid field index always fits inside the current
    // row.
    mRows[size_t(mCurrent)][size_t(index)] = std::move(value);
}

void DocumentDataSet::setText(const QString& field, const QString& value) { set(field, Value(value)); }

void DocumentDataSet::setNumber(const QString& field, double value) { set(field, Value(value)); }

void DocumentDataSet::append()
{
    if (mSingleRow)
        throw Error(QStringLiteral("%1 holds one row per document; it cannot append another").arg(mName));
    // The new row holds one null Value per field and becomes current, so later sets fill the
    // newest line.
    mRows.emplace_back(size_t(mFields.size()));
    mCurrent = int(mRows.size()) - 1;
}

void DocumentDataSet::post()
{
    // Values land in the row as they are set, so posting only confirms that there is a row:
    // a post without one is a caller's mistake worth reporting.
    if (mCurrent < 0)
        throw Error(QStringLiteral("%1 has no row to post").arg(mName));
}

void DocumentDataSet::clear()
{
    mRows.clear();
    mCurrent = -1;
}

void DocumentDataSet::reset()
{
    clear();
    if (mSingleRow) {
        mRows.emplace_back(size_t(mFields.size()));
        mCurrent = 0;
    }
}

// An unknown field throws before the row is read; row must be below rowCount().
const Value& DocumentDataSet::value(int row, const QString& field) const
{
    return mRows[size_t(row)][size_t(fieldIndex(field))];
}

} // namespace brovan::core
