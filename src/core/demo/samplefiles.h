#pragma once

#include <QChar>
#include <QString>

namespace brovan::core {

class Locale;
class Table;

// Writes the table as a one-sheet workbook: a header row of field names, then one row per record.
// Text fields become text cells (codes keep their leading zeros), numbers number cells, dates date
// cells shown as dd/mm/yyyy; null and empty values leave the cell empty.
// Throws Error naming the file when it cannot be written.
void writeXlsxSample(const Table& table, const QString& path, const QString& sheetName);

// Writes the table as delimited UTF-8 text with CR LF line ends: dates in the locale's short date
// format, numbers with its decimal separator (amounts with two decimals), and a value quoted with
// double quotes (inner ones doubled) when it holds the separator, a quote or a line break.
// Throws Error naming the file when it cannot be written.
void writeCsvSample(const Table& table, const QString& path, const Locale& locale, QChar separator = QLatin1Char(','));

} // namespace brovan::core
