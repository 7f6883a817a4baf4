#include "import/marking.h"

#include "table/table.h"

namespace brovan::core {

namespace {

// Signals wait until the end, so a grid redraws once, whatever happens on the way.
class UpdateGuard {
public:
    explicit UpdateGuard(Table& table) : mTable(table) { mTable.beginUpdate(); }
    ~UpdateGuard() { mTable.endUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    Table& mTable;
};

} // namespace

void markSelectedRows(Table& table, const QString& value, const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    const int checked = table.requireField(QStringLiteral("CHECKED"));
    // Rows are turned into records first: the writes must not depend on the view staying put.
    QList<int> records;
    for (int row : rows)
        if (row >= 0 && row < table.rowCount())
            records << table.recordOfRow(row);
    UpdateGuard guard(table);
    for (int record : std::as_const(records))
        table.set(record, checked, Value(value));
}

void markAllRows(Table& table, const QString& value)
{
    const int rows = table.rowCount();
    if (rows == 0)
        return;
    const int checked = table.requireField(QStringLiteral("CHECKED"));
    UpdateGuard guard(table);
    for (int r = 0; r < rows; ++r)
        table.setValue(r, checked, Value(value));
}

} // namespace brovan::core
