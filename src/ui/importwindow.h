#pragma once

#include "import/importsession.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;

namespace brovan::ui {

class WindowHost;
class RecordRangeFrame;
class TableModel;

// The import window of one document type: four steps down its right side, the document list,
// the lines and (sales) the discount lines. Every step runs in the session, through showWait.
class ImportWindow : public QWidget {
    Q_OBJECT
public:
    // Chooses the file for step 1; returns an empty text when the user cancels. Tests replace it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& current)>;
    static void setFileChooser(FileChooser chooser);
    // The file types step 1 offers, the one that reads every supported type first.
    static QStringList fileFilters();
    // The dialog of step 1, before it is shown: in the folder of `current` (the window's file),
    // else of the file this user last imported, else the current folder.
    static std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& current);

    ImportWindow(WindowHost& host, const QString& caption, core::DocType type, QWidget* parent = nullptr);
    ~ImportWindow() override;

    core::ImportSession& session() { return mSession; }

    void getFile();              // "&1. Get File..."
    void getData();              // "&2. Get Data"
    void verify();               // "&3. Verify"
    void post();                 // "&4. Post To A/c"
    void markHighlighted(const QString& value);
    void markAll(const QString& value);

    QPushButton* getFileButton() const { return mGetFile; }
    QPushButton* getDataButton() const { return mGetData; }
    QPushButton* verifyButton() const { return mVerify; }
    QPushButton* postButton() const { return mPost; }
    QProgressBar* progressBar() const { return mProgress; }
    QComboBox* sheetBox() const { return mSheets; }
    RecordRangeFrame* rangeFrame() const { return mRange; }
    QTableView* docGrid() const { return mDocGrid; }
    QTableView* linesGrid() const { return mLinesGrid; }
    QTableView* discountGrid() const { return mDiscGrid; }
    QWidget* discountPanel() const { return mDiscPanel; }
    QMenu* popupMenu() const { return mPopup; }
    QLabel* sheetRecordsLabel() const { return mSheetRecords; }
    QString recordInfo(QTableView* grid) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a step through showWait unless another step of this window is running; afterwards the
    // step buttons show what the session allows.
    void runStep(const std::function<void()>& step);
    void updateSteps();
    void closeFrame();
    QTableView* makeGrid(TableModel* model, QLabel** info);
    void fitColumns();
    // Gives each row of the range the height of its Status: one line of text, or as many as it holds.
    static void fitRowHeights(QTableView* grid, int first, int last);

    WindowHost& mHost;
    QString mCaption;
    core::ImportSession mSession;
    bool mBusy = false;
    bool mCloseWhenDone = false;

    QPushButton* mGetFile;
    QComboBox* mSheets;
    QPushButton* mGetData;
    QPushButton* mVerify;
    RecordRangeFrame* mRange;
    QPushButton* mPost;
    QProgressBar* mProgress;
    TableModel* mDocModel;
    TableModel* mLinesModel;
    TableModel* mDiscModel;
    QTableView* mDocGrid;
    QTableView* mLinesGrid;
    QTableView* mDiscGrid;
    QLabel* mDocInfo;
    QLabel* mLinesInfo;
    QLabel* mDiscInfo;
    QLabel* mSheetRecords;
    QWidget* mDiscPanel;
    QMenu* mPopup;
};

} // namespace brovan::ui
