/*
 * Writes a table as CSV, one header line of field names followed by one line per row, each line
 * ending in CRLF.
 */
#include "common/csvwriter.h"

#include "table/table.h"

namespace brovan::core {

QString csvField(const QString& text)
{
    // A field is quoted only when it holds a comma, a quote, CR or LF; a"b,c becomes "a""b,c" with
    // its quote doubled.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void writeCsv(const Table& table, QTextStream& out, const QStringList& fieldNames)
{
    std::vector<int> fields;
    QStringList header;
    if (fieldNames.isEmpty()) {
        for (int f = 0; f < table.fieldCount(); ++f)
            fields.push_back(f);
    } else {
        // Named fields come in the caller's order and are resolved through requireField; with no
        // names given, every field is written in table order.
        for (const QString& name : fieldNames)
            fields.push_back(table.requireField(name));
    }
    for (int f : fields)
        header << csvField(table.field(f).name);
    out << header.join(QLatin1Char(',')) << "\r\n";
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        // Rows are written in the order the table presents them, each mapped to its record before
        // its values are read.
        const int record = table.recordOfRow(r);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out << ',';
            out << csvField(table.at(record, fields[i]).toText());
        }
        out << "\r\n";
    }
}

} // namespace brovan::core
