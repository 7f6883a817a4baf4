#pragma once

#include "common/error.h"
#include "intake/readprogress.h"
#include "intake/recordrange.h"
#include "intake/sheetfield.h"
#include "table/value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <map>
#include <vector>

namespace brovan::core {

class Table;

// Thrown by SheetSink when the header row cannot be settled in stream order (a header cell that
// comes after records began). The reader then
// reads the header in a pass of its own and loads the records in a second one.
struct HeaderOutOfOrder {};

// Receives the cells of the chosen sheet in the order a reader meets them and turns them into
// fields and records of a Table: row 0 makes the fields, the rows of the range make the records.
// Every reader feeds it, so the header and range rules live in one place.
class SheetSink {
public:
    enum class Mode { Records, HeaderOnly };

    // The most characters a cell holds: a spreadsheet's own limit. A longer cell is damage or an
    // attack, refused as soon as a reader sees it, before it costs memory.
    static constexpr qsizetype kMaxCellLength = 32767;

    SheetSink(Table& table, const RecordRange& range, BeforeRecords beforeRecords,
              ErrorLocation where, Mode mode = Mode::Records, ReadProgress* progress = nullptr);

    // The caption of the sheet, for the errors' location.
    void setSheet(const QString& name) { mWhere.sheet = name; }
    // The header texts by column, read beforehand; row 0 then counts as a record row only.
    void presetHeader(const std::map<int, QString>& header);

    // A cell holding a value; the text is kept untrimmed for the header and trimmed for records.
    // Throws cellTooLong() for a text longer than kMaxCellLength.
    void text(int row, int col, const QString& text);
    // The same for text that the reader holds in a buffer of its own; copied only when it is kept.
    void text(int row, int col, QStringView text);
    // A cell showing entry `index` of the workbook's table of shared strings.
    void sharedText(int row, int col, qsizetype index, const QString& text);
    // A row or column that exists without a value (formatting, width).
    void rowExists(int row);
    // About how many sheet rows the file holds, header included, when a reader can tell cheaply:
    // the table makes room for the records at once instead of growing row by row.
    void expectRows(qint64 rows) { mExpectedRows = rows; }
    void columnExists(int col);
    void setColumnWidth(int col, int pixels);
    // Collects the trimmed values that the field of this name holds in the rows outside the
    // range, so a caller can tell which documents the range cut.
    void collectOutside(const QString& fieldName, QSet<QString>* into);

    // The error for a cell longer than kMaxCellLength, naming the sheet, the row and the column; a
    // reader that gathers a cell's text itself throws it once the text is sure to be too long.
    Error cellTooLong(qint64 row, qint64 col) const;
    // How far the reader has come through its input: `done` of `total` bytes, rows or records.
    void readAt(qint64 done, qint64 total)
    {
        if (mProgress)
            mProgress->advance(done, total);
    }

    bool hasColumns() const { return mHasColumns; }
    int lastRow() const { return mLastRow; }

    // After the last cell: settles the fields if no record row came, appends the records of the
    // range up to the last existing row.
    void finish();

    const std::vector<SheetField>& fields() const { return mFields; }
    // The header texts after a HeaderOnly pass.
    const std::map<int, QString>& headerTexts() const { return mHeader; }

private:
    bool markCell(int row, int col);
    void settleHeader();
    // `shared` is the entry of the workbook's shared strings, -1 for text of the cell's own.
    template <typename Text> void acceptText(int row, int col, const Text& text, qsizetype shared);
    template <typename Text> Value keep(int field, const Text& text);
    // The record of a sheet row, appending records up to it; -1 outside the range.
    int recordOf(int row);
    int fieldOf(int col) const { return col >= 0 && size_t(col) < mFieldOfColumn.size() ? mFieldOfColumn[size_t(col)] : -1; }

    static constexpr int kMaxColumns = 1 << 20;
    Table& mTable;
    BeforeRecords mBeforeRecords;
    ErrorLocation mWhere;
    Mode mMode;
    ReadProgress* mProgress;
    int mFirst;
    int mLast;                                // last row the range allows
    bool mPreset = false;
    bool mSettled = false;
    std::map<int, QString> mHeader;           // column -> header text
    std::map<int, int> mWidths;               // column -> pixels
    std::vector<SheetField> mFields;
    std::vector<int> mFieldOfColumn;          // column -> table field, -1 for none
    int mFirstRecord = 0;
    qint64 mExpectedRows = 0;                     // the table's record count before loading
    int mRecords = 0;                         // records appended
    std::vector<Value> mLastValue;            // per table field: the text value stored last
    struct Interned {
        std::vector<QString> keys;            // the characters the keys view
        QHash<QStringView, Value> values;
        bool full = false;
    };
    static constexpr qsizetype kInternLimit = 512;
    std::vector<Interned> mInterned;          // per table field
    std::vector<Value> mSharedValues;         // per entry of the shared strings, null until shown
    bool mHasColumns = false;
    int mLastRow = -1;
    QString mOutsideField;
    QSet<QString>* mOutside = nullptr;
    int mOutsideColumn = -1;                  // the sheet column of mOutsideField, -1 for none
};

} // namespace brovan::core
