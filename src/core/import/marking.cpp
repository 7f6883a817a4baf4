#include "import/marking.h"

#include "table/table.h"

namespace brovan::core {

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
    TableUpdateGuard guard(table);
    for (int record : std::as_const(records))
        table.set(record, checked, Value(value));
}

void markAllRows(Table& table, const QString& value)
{
    const int rows = table.rowCount();
    if (rows == 0)
        return;
    const int checked = table.requireField(QStringLiteral("CHECKED"));
    TableUpdateGuard guard(table);
    for (int r = 0; r < rows; ++r)
        table.setValue(r, checked, Value(value));
}

} // namespace brovan::core
