#pragma once

#include "common/doctype.h"
#include "common/locale.h"
#include "common/progress.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brovan::core {

// One import window's work: the chosen file, its separator, and the three tables the window
// shows (lines, discount lines, document list). Every step a test wants to check runs here.
class ImportSession {
public:
    ImportSession(DocType type, QString optionsFile, Locale locale);

    DocType type() const { return mType; }
    bool isSales() const { return isSalesFamily(mType); }
    // The spreadsheet column that holds each line's document number.
    QString documentColumn() const { return core::documentColumn(mType); }

    Table& data() { return mData; }              // the lines (cdsData)
    Table& dataDisc() { return mDataDisc; }      // the discount lines (cdsDataDisc)
    Table& docNo() { return mDocNo; }            // the document list (cdsDocNo)

    const QString& fileName() const { return mFileName; }
    const QString& separator() const { return mSeparator; }
    // "<caption> - <file>", shortened to 200 characters.
    QString windowCaption(const QString& baseCaption) const;

    // Step 1: remembers the file, empties the lines and discount lines, takes the separator from
    // the option "CSVChar" for .txt and .csv files (or the one given), and lists the sheets.
    // Throws Error; the file and the emptied tables stay as they are then.
    QStringList getFile(const QString& file, const std::optional<QString>& separator = std::nullopt);

    // Step 2: loads sheet `sheet` within the record range, numbers AutoKey 1..n in sheet order,
    // orders the lines by document, AutoKey, Line and ItemCode; for sales types hides the discount
    // lines and shows them, linked to the current line, in dataDisc(). Throws Error; the tables
    // keep their old content when the sheet cannot be loaded or lacks a needed column.
    void getData(int sheet, const RecordRange& range, Progress* progress = nullptr);

    // Resets the lines (type 0 only) and the discount lines: records, fields, order, filter, link.
    void clearData(int type);
    // Orders, filters and links the tables as the grids show them.
    void tuneGrid();

    // The fields the lines grid shows, in its column order: Status, _ItemCode, the sheet's fields,
    // AutoKey.
    QStringList gridColumns() const;

private:
    void prepareXML();

    DocType mType;
    QString mOptionsFile;
    Locale mLocale;
    QString mFileName;
    QString mSeparator;
    Table mData;
    Table mDataDisc;
    Table mDocNo;
};

// True for a line whose LineType reads as the number 1: a discount line.
bool isDiscountLine(const Table& table, int lineTypeField, int record);

} // namespace brovan::core
