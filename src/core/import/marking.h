#pragma once

#include <QList>
#include <QString>

namespace brovan::core {

class Table;

// A row is marked for processing when its CHECKED field holds "T", unmarked with "F".
inline const QString kMarked = QStringLiteral("T");
inline const QString kUnmarked = QStringLiteral("F");

// Writes value into CHECKED of exactly the rows given (view rows of the table). The current row
// stays where it was. Throws Error when the table has no CHECKED field (and rows were given).
void markSelectedRows(Table& table, const QString& value, const QList<int>& rows);

// Writes value into CHECKED of every row the table shows, in its order and under its filter; the
// current row stays where it was. Throws Error when there are rows and no CHECKED field.
void markAllRows(Table& table, const QString& value);

} // namespace brovan::core
