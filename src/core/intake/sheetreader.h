#pragma once

#include "common/locale.h"
#include "intake/recordrange.h"
#include "intake/sheetfield.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace brovan::core {

class Progress;
class Table;

// What a load tells of the rows outside its record range.
struct OutsideRange {
    QString keyField;        // in: the field whose values outside the range are wanted
    int sheetRecords = 0;    // out: the record rows the sheet holds
    QSet<QString> keys;      // out: the key field's trimmed values in rows outside the range
};

// Loads one sheet of a workbook (xlsx, ods, xls) or delimited text file into a Table: row 0 names
// the fields, the rows of a record range become records whose values are the cells' texts, trimmed,
// null for empty cells. Nothing is kept between calls; the separator is passed with each call.
//
// The separator and the file's extension choose the reader as fileKindOf says.
class SheetReader {
public:
    explicit SheetReader(Locale locale);

    // The sheet captions in workbook order (list index = sheet index), chart and macro sheets
    // among them; delimited text has one sheet named after the file. Reads no cell of a workbook
    // where the format allows. Throws Error naming the file when it is missing, unreadable,
    // damaged, protected by a password or of another format.
    QStringList listSheets(const QString& file, const QString& separator) const;

    // Reads the file once: appends one field per filled header cell of sheet `sheet` to `table`
    // (after the fields it has), calls beforeRecords(table, fields) so the caller can append fields of its
    // own, then appends one record per sheet row of the range. Returns the header fields.
    // `outside`, when given, receives how many record rows the sheet holds whatever the range,
    // and the values its keyField holds outside the range, so a caller can say what the range
    // left out.
    //
    // When the sheet has no cell and no column setting at all, nothing is done: no field, no
    // record, and an empty result. Which sheet the workbook opens on plays no part.
    //
    // `progress` hears start(100) at once, then step(N) with N the percent of the sheet's input
    // read so far (the file, or the workbook part or stream that holds the sheet), never going
    // backwards, then finish(), also when the load fails.
    //
    // Throws Error with the file, sheet, row and column in its location when the file cannot be
    // read, the sheet does not exist or is no table (a chart), a cell holds more than 32,767
    // characters, a header gives no field name, or two headers give the same name (letter case
    // ignored) or one the table already has. The table then holds again exactly
    // the fields and records it had before the call (its ordering and filter are dropped when
    // fields had been added).
    std::vector<SheetField> loadSheet(const QString& file, const QString& separator, int sheet, Table& table,
                                      const RecordRange& range,
                                      const BeforeRecords& beforeRecords = {},
                                      Progress* progress = nullptr, OutsideRange* outside = nullptr) const;

    // The fields alone: loadSheet with a range that holds no record.
    std::vector<SheetField> defineFields(const QString& file, const QString& separator, int sheet,
                                         Table& table) const;

private:
    Locale mLocale;
};

} // namespace brovan::core
