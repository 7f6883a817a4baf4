#pragma once

#include "export/creditnoteexportsession.h"
#include "table/table.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace brovan::ui {

class DateSelectorFrame;
class WindowHost;
class TableModel;

// The customer credit note export: the distributor and branch codes, the document date range,
// "&Get Data..." listing the credit notes of the range, and "&Export to xlsx" writing the grid
// as it is shown to a workbook.
class CreditNoteWindow : public QWidget {
    Q_OBJECT
public:
    // Asks where to save the workbook, offering `proposed` (a folder and a file name); returns the
    // name to write (already ending in ".xlsx" and confirmed if it replaces a file), or an empty
    // text when the user cancels. Tests replace it.
    using FileSaver = std::function<QString(QWidget* parent, const QString& proposed)>;
    static void setFileSaver(FileSaver saver);

    CreditNoteWindow(WindowHost& host, const QString& caption, QWidget* parent = nullptr);
    ~CreditNoteWindow() override;

    void getData();     // "&Get Data..."
    void exportGrid();  // "&Export to xlsx"
    // Where the save dialog starts: the folder of the last export (else the current folder) and
    // a name made of the date range of the list shown.
    QString proposedFile() const;

    QLineEdit* distributorEdit() const { return mDist; }
    QLineEdit* branchEdit() const { return mBranch; }
    DateSelectorFrame* dateFrame() const { return mDates; }
    QPushButton* getDataButton() const { return mGetData; }
    QPushButton* exportButton() const { return mExport; }
    QTableView* grid() const { return mGrid; }
    core::Table& data() { return mSession.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void decorate();
    void styleGrid();
    void showResult();

    WindowHost& mHost;
    core::CreditNoteExportSession mSession;
    QLineEdit* mDist;
    QLineEdit* mBranch;
    DateSelectorFrame* mDates;
    QPushButton* mGetData;
    QPushButton* mExport;
    TableModel* mModel;
    QTableView* mGrid;
};

} // namespace brovan::ui
