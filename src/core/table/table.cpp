/*
 * A table of fields and records, held as one row-major vector of Values, with a view built on
 * demand on top of it. Changes to structure or records call invalidateView, which marks the view
 * stale and emits viewReset; while beginUpdate/endUpdate calls are open, it only records a pending
 * reset. ensureView rebuilds when asked: rebuildSorted filters and stable-sorts record numbers
 * into mSorted and its inverse mRowOfRecord. The visible rows are then narrowed to the run
 * matching a master table's current record, and the current record is kept when still visible.
 * Rows are positions in that view; records are positions in storage.
 */
#include "table/table.h"

#include "common/error.h"
#include "common/platform.h"
#include "common/text.h"

#include <algorithm>

namespace brovan::core {

Table::Table(QObject* parent) : QObject(parent) {}

// Disconnects from the master, so its signals no longer reach this object.
Table::~Table() { clearMasterLink(); }

// Field names are unique ignoring case, because the map key is the upper-case name. Adding a field
// to a table with records lays the cells out again at the new stride, and the new cells are null.
// Example: with two records and two fields, the cell of record 1, field 1 moves from index 3
// (1*2+1) to index 4 (1*3+1).
int Table::addField(const QString& name, FieldType type, int size)
{
    if (name.isEmpty())
        throw Error(QStringLiteral("Field name missing"));
    const QString key = name.toUpper();
    if (mFieldByName.contains(key))
        throw Error(QStringLiteral("Duplicate field name '%1'").arg(name));
    const size_t oldCount = mFields.size();
    mFields.push_back(Field{name, type, size});
    mFieldByName.insert(key, int(oldCount));
    if (mRecordCount > 0) {
        std::vector<Value> cells(size_t(mRecordCount) * mFields.size());
        for (int r = 0; r < mRecordCount; ++r)
            for (size_t f = 0; f < oldCount; ++f)
                cells[size_t(r) * mFields.size() + f] = std::move(mCells[size_t(r) * oldCount + f]);
        mCells = std::move(cells);
    }
    invalidateView();
    return int(oldCount);
}

QStringList Table::fieldNames() const
{
    QStringList names;
    for (const Field& f : mFields)
        names << f.name;
    return names;
}

// Returns -1 when no field has the name, letter case ignored.
int Table::fieldIndex(const QString& name) const { return mFieldByName.value(name.toUpper(), -1); }

int Table::requireField(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

void Table::clear()
{
    // Orderings, filters and the master link hold field indexes, so they are dropped before the
    // fields are.
    dropViewSettings();
    mFields.clear();
    mFieldByName.clear();
    mCells.clear();
    mRecordCount = 0;
    invalidateView();
}

void Table::dropViewSettings()
{
    // Orderings, filters and links name fields of the structure they were set on; they go with it.
    clearMasterLink();
    mFilter = {};
    mOrderNames.clear();
    mOrderFields.clear();
    mCurrentRecord = -1;
}

void Table::clearRecords()
{
    mCells.clear();
    mRecordCount = 0;
    mCurrentRecord = -1;
    invalidateView();
}

// Sized from the fields present at the call; a negative count reserves nothing. An existing
// capacity that is large enough is left alone.
void Table::reserve(int records)
{
    const size_t cells = size_t(std::max(records, 0)) * mFields.size();
    if (cells <= mCells.capacity())
        return;
    mCells.reserve(cells);
    // A large table is touched page by page as it fills; huge pages turn tens of thousands of
    // page faults into a few dozen.
    adviseHugePages(mCells.data(), mCells.capacity() * sizeof(*mCells.data()));
}

int Table::appendRecord()
{
    // A new record is a run of null cells at the end, and its record number is returned.
    mCells.resize(mCells.size() + mFields.size());
    ++mRecordCount;
    invalidateView();
    return mRecordCount - 1;
}

void Table::removeRecord(int record)
{
    // Removes the record's run of cells, so later records shift down by one. The current record
    // follows its record, or becomes none when it was the one removed.
    const auto first = mCells.begin() + ptrdiff_t(size_t(record) * mFields.size());
    mCells.erase(first, first + ptrdiff_t(mFields.size()));
    --mRecordCount;
    if (mCurrentRecord == record)
        mCurrentRecord = -1;
    else if (mCurrentRecord > record)
        --mCurrentRecord;
    invalidateView();
}

// Emits valueChanged with the record and field, or, during an update, only marks the pending
// viewReset.
void Table::set(int record, int field, Value value)
{
    mCells[size_t(record) * mFields.size() + field] = std::move(value);
    if (mUpdateDepth > 0)
        mResetPending = true;
    else
        emit valueChanged(record, field);
}

int Table::rowCount() const
{
    ensureView();
    return mEnd - mBegin;
}

int Table::recordOfRow(int row) const
{
    ensureView();
    // Row 0 is the first record of the visible range, at mBegin in mSorted.
    return mSorted[size_t(mBegin + row)];
}

int Table::rowOfRecord(int record) const
{
    ensureView();
    if (record < 0 || record >= mRecordCount)
        return -1;
    // Example: with the visible range at mSorted positions 3 to 5 and the record at position 4,
    // the row is 1. A record filtered out (-1) or outside the master run gives -1.
    const int index = mRowOfRecord[size_t(record)];
    return (index >= mBegin && index < mEnd) ? index - mBegin : -1;
}

void Table::setOrder(const QStringList& fieldNames)
{
    std::vector<int> fields;
    for (const QString& name : fieldNames)
        fields.push_back(requireField(name));
    // With a master link, the ordering must start with at least as many fields as the link
    // compares, because ensureView finds the linked run by binary search over those leading
    // fields.
    if (mMaster && fields.size() < mMasterFields.size())
        throw Error(QStringLiteral("The ordering needs at least %1 fields for its master link")
                        .arg(mMasterFields.size()));
    mOrderNames = fieldNames;
    mOrderFields = std::move(fields);
    invalidateView();
}

void Table::setFilter(Filter filter)
{
    mFilter = std::move(filter);
    invalidateView();
}

// The master fields of the master's current record are compared against this table's first
// ordering fields. The master's currentChanged and viewReset only mark the range stale, since the
// sort does not depend on the master. The destroyed connection drops the link when the master goes
// away first.
void Table::setMasterLink(Table* master, const QStringList& masterFields)
{
    std::vector<int> fields;
    for (const QString& name : masterFields)
        fields.push_back(master->requireField(name));
    if (mOrderFields.size() < fields.size())
        throw Error(QStringLiteral("The master link needs the ordering to start with %1 fields")
                        .arg(fields.size()));
    // Any earlier link is disconnected first, so signals from only one master are connected.
    clearMasterLink();
    mMaster = master;
    mMasterFields = std::move(fields);
    auto masterMoved = [this] {
        mRangeValid = false;
        if (mUpdateDepth > 0)
            mResetPending = true;
        else
            emit viewReset();
    };
    mMasterCurrentConn = connect(master, &Table::currentChanged, this, masterMoved);
    mMasterResetConn = connect(master, &Table::viewReset, this, masterMoved);
    mMasterDestroyedConn = connect(master, &QObject::destroyed, this, [this] {
        mMaster = nullptr;
        mMasterFields.clear();
        invalidateView();
    });
    invalidateView();
}

void Table::clearMasterLink()
{
    if (!mMaster)
        return;
    disconnect(mMasterCurrentConn);
    disconnect(mMasterResetConn);
    disconnect(mMasterDestroyedConn);
    mMaster = nullptr;
    mMasterFields.clear();
    invalidateView();
}

void Table::refresh() { invalidateView(); }

int Table::current() const
{
    ensureView();
    return rowOfRecord(mCurrentRecord);
}

int Table::currentRecord() const
{
    ensureView();
    return mCurrentRecord;
}

void Table::setCurrent(int row)
{
    ensureView();
    // A row outside the visible range makes no record current.
    const int record = (row >= 0 && row < mEnd - mBegin) ? mSorted[size_t(mBegin + row)] : -1;
    if (record == mCurrentRecord)
        return;
    mCurrentRecord = record;
    // currentChanged is sent only outside an update; inside one, the change is folded into the
    // single viewReset that endUpdate sends.
    if (mUpdateDepth == 0)
        emit currentChanged(row);
    else
        mResetPending = true;
}

void Table::beginUpdate() { ++mUpdateDepth; }

// Updates nest: only the outermost endUpdate emits the pending viewReset, and an endUpdate without
// a matching beginUpdate does nothing.
void Table::endUpdate()
{
    if (mUpdateDepth == 0 || --mUpdateDepth > 0)
        return;
    if (mResetPending) {
        mResetPending = false;
        emit viewReset();
    }
}

// Copies the other table's fields and records but not its view settings. This table's own settings
// are dropped because they name fields that may no longer exist.
void Table::assignData(const Table& other)
{
    dropViewSettings();
    mFields = other.mFields;
    mFieldByName = other.mFieldByName;
    mCells = other.mCells;
    mRecordCount = other.mRecordCount;
    invalidateView();
}

void Table::takeData(Table& other)
{
    dropViewSettings();
    mFields = std::move(other.mFields);
    mFieldByName = std::move(other.mFieldByName);
    mCells = std::move(other.mCells);
    mRecordCount = other.mRecordCount;
    // other is cleared, so its field map, count and view match its emptied storage.
    other.clear();
    invalidateView();
}

// Nothing is rebuilt here; the work waits for the next ensureView, so many edits cost a single
// rebuild.
void Table::invalidateView()
{
    mSortedValid = false;
    mRangeValid = false;
    if (mUpdateDepth > 0)
        mResetPending = true;
    else
        emit viewReset();
}

void Table::rebuildSorted() const
{
    // The filter runs first, then a stable sort, so records with equal keys keep their storage
    // order. mRowOfRecord maps each record back to its position, or -1 when it is filtered out.
    mSorted.clear();
    mSorted.reserve(size_t(mRecordCount));
    for (int r = 0; r < mRecordCount; ++r)
        if (!mFilter || mFilter(*this, r))
            mSorted.push_back(r);
    if (!mOrderFields.empty()) {
        std::stable_sort(mSorted.begin(), mSorted.end(), [this](int a, int b) {
            for (int f : mOrderFields) {
                const int c = Value::compare(at(a, f), at(b, f));
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    mRowOfRecord.assign(size_t(mRecordCount), -1);
    for (size_t i = 0; i < mSorted.size(); ++i)
        mRowOfRecord[size_t(mSorted[i])] = int(i);
    mSortedValid = true;
}

std::vector<Value> Table::masterKey() const
{
    std::vector<Value> key;
    // An empty key means the master has no current record, and ensureView then shows no rows.
    const int record = mMaster->currentRecord();
    if (record < 0)
        return key;
    for (int f : mMasterFields)
        key.push_back(mMaster->at(record, f));
    return key;
}

// Rebuilds only what is stale: the sorted list after invalidateView, and the visible range after
// that or after a master move. The members it sets are mutable, so const readers can call it.
void Table::ensureView() const
{
    if (!mSortedValid) {
        rebuildSorted();
        mRangeValid = false;
    }
    if (mRangeValid)
        return;
    mBegin = 0;
    mEnd = int(mSorted.size());
    if (mMaster) {
        const std::vector<Value> key = masterKey();
        if (key.empty()) {
            mEnd = 0;
        } else {
            // The ordering starts with the link fields, so the linked records are one run of it.
            auto comparePrefix = [this, &key](int record) {
                for (size_t i = 0; i < key.size(); ++i) {
                    const int c = Value::compare(at(record, mOrderFields[i]), key[i]);
                    if (c != 0)
                        return c;
                }
                return 0;
            };
            // mSorted is ordered by the link fields first, so the matching records form one run.
            // lo is the first record not below the key and hi the first past it. Example: leading
            // values 1,1,2,2,2,3 with key 2 give mBegin 2 and mEnd 5.
            auto lo = std::partition_point(mSorted.begin(), mSorted.end(),
                                           [&](int r) { return comparePrefix(r) < 0; });
            auto hi = std::partition_point(lo, mSorted.end(), [&](int r) { return comparePrefix(r) == 0; });
            mBegin = int(lo - mSorted.begin());
            mEnd = int(hi - mSorted.begin());
        }
    }
    mRangeValid = true;
    // After every rebuild of the range, the current record is checked against the new range.
    placeCurrent(mCurrentRecord);
}

void Table::placeCurrent(int preferRecord) const
{
    // The preferred record stays current when it is visible. Otherwise the first visible record
    // becomes current, or none when the range is empty. No signal is sent for this move.
    if (preferRecord >= 0 && preferRecord < mRecordCount) {
        const int index = mRowOfRecord[size_t(preferRecord)];
        if (index >= mBegin && index < mEnd) {
            mCurrentRecord = preferRecord;
            return;
        }
    }
    mCurrentRecord = mEnd > mBegin ? mSorted[size_t(mBegin)] : -1;
}

} // namespace brovan::core
