#pragma once

#include "table/field.h"
#include "table/value.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

namespace brovan::core {

// The in-memory table of the program: sheet rows, document lists, query results and options.
//
// Records are stored in the order they were appended ("record" numbers). A view over them decides
// which are shown and in what order ("row" numbers): an ordering by a field list, a filter
// predicate, and a master-detail link that shows only the records whose first ordering fields
// equal the master's current row. The view is derived lazily and re-derived only when one of its
// inputs changes (fields, records appended or removed, ordering, filter, link, the master's
// current row) or on refresh(); editing a value does not re-sort or re-filter, so loops that edit
// every row stay linear.
//
// Field names are matched without regard to letter case.
class Table : public QObject {
    Q_OBJECT
public:
    using Filter = std::function<bool(const Table&, int record)>;

    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    // --- structure
    // Throws Error when the name is empty or already used (letter case ignored).
    int addField(const QString& name, FieldType type, int size = 0);
    int fieldCount() const { return int(mFields.size()); }
    const Field& field(int index) const { return mFields[index]; }
    QStringList fieldNames() const;
    // -1 when there is no such field.
    int fieldIndex(const QString& name) const;
    // Throws Error "Field 'NAME' not found" when there is no such field.
    int requireField(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Removes fields, records, ordering, filter and link.
    void clear();
    // Removes every record; fields and view settings stay.
    void clearRecords();

    // --- records in storage order
    int recordCount() const { return mRecordCount; }
    // Appends a record with every field null; returns its record number.
    int appendRecord();
    // Makes room for this many records in all, so a long load appends without moving the cells.
    void reserve(int records);
    void removeRecord(int record);
    const Value& at(int record, int field) const { return mCells[size_t(record) * mFields.size() + field]; }
    void set(int record, int field, Value value);

    // --- the view
    int rowCount() const;
    int recordOfRow(int row) const;
    // The row that shows a record, or -1 when it is not visible.
    int rowOfRecord(int record) const;
    const Value& value(int row, int field) const { return at(recordOfRow(row), field); }
    const Value& value(int row, const QString& fieldName) const { return value(row, requireField(fieldName)); }
    void setValue(int row, int field, Value v) { set(recordOfRow(row), field, std::move(v)); }
    void setValue(int row, const QString& fieldName, Value v) { setValue(row, requireField(fieldName), std::move(v)); }

    // Orders the view by the fields named, ascending, stable (ties keep storage order).
    // Throws Error naming the first unknown field; the ordering is then unchanged.
    void setOrder(const QStringList& fieldNames);
    QStringList order() const { return mOrderNames; }
    void setFilter(Filter filter);
    void clearFilter() { setFilter({}); }
    // Shows only the records whose first masterFields.size() ordering fields equal the master
    // fields of the master's current row. Throws Error when a master field is unknown or the
    // ordering has fewer fields than the link.
    void setMasterLink(Table* master, const QStringList& masterFields);
    void clearMasterLink();
    Table* master() const { return mMaster; }
    // Re-derives the view from the current values (after edits that change order or filter).
    void refresh();

    // The current row of the view, -1 when the view is empty.
    int current() const;
    void setCurrent(int row);
    int currentRecord() const;

    // Suspends change signals (nested); the last endUpdate() emits one viewReset().
    void beginUpdate();
    void endUpdate();

    // Copies fields and records of another table (not its view settings).
    void assignData(const Table& other);
    // Takes fields and records over from another table, which is left empty; nothing is copied.
    void takeData(Table& other);

signals:
    // The view's rows are new: recount and refetch everything.
    void viewReset();
    void valueChanged(int record, int field);
    void currentChanged(int row);

private:
    void invalidateView();
    void dropViewSettings();
    void ensureView() const;
    void rebuildSorted() const;
    void placeCurrent(int preferRecord) const;
    std::vector<Value> masterKey() const;

    std::vector<Field> mFields;
    QHash<QString, int> mFieldByName;   // upper-case name -> index
    std::vector<Value> mCells;          // record-major, fieldCount() values per record
    int mRecordCount = 0;

    QStringList mOrderNames;
    std::vector<int> mOrderFields;
    Filter mFilter;
    Table* mMaster = nullptr;
    std::vector<int> mMasterFields;
    QMetaObject::Connection mMasterCurrentConn;
    QMetaObject::Connection mMasterResetConn;
    QMetaObject::Connection mMasterDestroyedConn;

    int mUpdateDepth = 0;
    bool mResetPending = false;

    // Derived view state.
    mutable bool mSortedValid = false;
    mutable bool mRangeValid = false;
    mutable std::vector<int> mSorted;   // records passing the filter, in view order
    mutable int mBegin = 0;             // visible rows are mSorted[mBegin, mEnd)
    mutable int mEnd = 0;
    mutable int mCurrentRecord = -1;
    mutable std::vector<int> mRowOfRecord; // record -> index into mSorted, -1 when filtered out
};

// Holds a table's change signals back for a scope, so a grid redraws once at its end, whatever
// happens on the way.
class TableUpdateGuard {
public:
    explicit TableUpdateGuard(Table& table) : mTable(table) { mTable.beginUpdate(); }
    ~TableUpdateGuard() { mTable.endUpdate(); }
    TableUpdateGuard(const TableUpdateGuard&) = delete;
    TableUpdateGuard& operator=(const TableUpdateGuard&) = delete;

private:
    Table& mTable;
};

} // namespace brovan::core
