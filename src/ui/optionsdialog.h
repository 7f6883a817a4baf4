#pragma once

#include "table/table.h"
#include "table/value.h"

#include <QDialog>

#include <vector>

class QTableView;

namespace brovan::ui {

class OptionsDelegate;
class TableModel;

// The Options dialog: every row of the options file in a grid, to add, change and delete. A row is
// edited, then posted (F3, the Post button, moving to another row, or closing), and each post
// writes the whole file at once, so the rest of the program sees the change at its next read.
// Deleted rows reach the file at the next post or at closing.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Loads the options file; a missing one is created empty at once. Throws Error naming the file
    // when it exists but cannot be loaded or is not an options table; the file is then left as it is.
    explicit OptionsDialog(const QString& file, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // The Options command: the dialog shown modally over the parent. An options file that cannot
    // be loaded is shown in the error box instead, and the dialog does not open.
    static void edit(QWidget* parent, const QString& file);

    const QString& file() const { return mFile; }
    core::Table& table() { return mTable; }
    QTableView* grid() const { return mGrid; }
    TableModel* model() const { return mModel; }

    bool isEditing() const { return mEditRecord >= 0; }
    // The navigator's commands.
    void append();
    // Puts a row (the current one when none is given) into edit mode.
    void beginEdit(int row = -1);
    // False when the row was refused or the file could not be written; the message has been shown
    // and the row stays in edit mode.
    bool post();
    void cancel();
    void deleteCurrent();
    // Reads the file again. What was not posted (the row in edit, deleted rows) is dropped: the file
    // is what the rest of the program sees, so the grid shows it as it is.
    void reload();

    // Enter: the current cell moves to the next one along the row, then to the next row (Shift:
    // back). An open editor is written first.
    void moveToNextCell(bool forward);

    // Whether CONTENT typed into a row's editor fits the row's TYPE; if not, says so naming the row.
    bool acceptContent(int row, const QString& type, const QString& content);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGrid();
    void buildButtons();
    void fitColumns();
    int currentRecord() const;
    void showRecord(int record, int column = -1);
    // Makes the row at `row` current, or the last row when there are fewer; nothing when none.
    void showRowNear(int row);
    void currentRowChanged();
    std::vector<core::Value> rowValues(int record) const;
    bool rowChanged() const;
    QString rowName(int record) const;
    void endEdit();
    bool postRow(bool reorder);
    bool save();

    QString mFile;
    core::Table mTable;
    TableModel* mModel = nullptr;
    QTableView* mGrid = nullptr;
    OptionsDelegate* mDelegate = nullptr;

    int mEditRecord = -1;                     // the record in edit mode; -1 when none is
    bool mEditAppended = false;               // it was appended and is not in the file yet
    std::vector<core::Value> mEditOriginal;   // its values when the edit began (a new row's after it was set up)
    bool mUnsaved = false;                    // rows were deleted since the file was last written
};

} // namespace brovan::ui
