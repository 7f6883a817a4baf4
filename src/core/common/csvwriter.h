#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace brovan::core {

class Table;

// Writes a table's visible rows as CSV (RFC 4180): a header of field names, one line per row,
// fields quoted only when they hold a comma, a quote or a line break; null as empty.
// Line ends are CRLF, as RFC 4180 has them.
void writeCsv(const Table& table, QTextStream& out, const QStringList& fieldNames = {});

QString csvField(const QString& text);

} // namespace brovan::core
