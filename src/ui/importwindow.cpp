#include "importwindow.h"

#include "barprogress.h"
#include "columnmenu.h"
#include "gridfit.h"
#include "messages.h"
#include "recordrangeframe.h"
#include "tablemodel.h"
#include "windowhost.h"

#include "accounting/accountingserver.h"
#include "common/error.h"
#include "common/usersettings.h"
#include "import/marking.h"
#include "table/table.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace brovan::ui {

namespace {

ImportWindow::FileChooser gChooser;

QString chooseWithDialog(QWidget* parent, const QString& current)
{
    const std::unique_ptr<QFileDialog> dialog = ImportWindow::makeFileDialog(parent, current);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().first();
}

} // namespace

void ImportWindow::setFileChooser(FileChooser chooser) { gChooser = std::move(chooser); }

QStringList ImportWindow::fileFilters()
{
    // Qt reads the patterns inside the brackets as a list separated by blanks.
    return {QStringLiteral("All Supported Files (*.xls *.xlsx *.ods *.csv *.txt)"),
            QStringLiteral("Microsoft Excel File (*.xls *.xlsx)"),
            QStringLiteral("Delimited Text (*.csv *.txt)"),
            QStringLiteral("OpenDocument Spreadsheet (*.ods)"),
            QStringLiteral("All Files (*)")};
}

std::unique_ptr<QFileDialog> ImportWindow::makeFileDialog(QWidget* parent, const QString& current)
{
    // The window's own file first, then the folder this user last imported from, then the
    // current folder.
    const QString ownFolder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const bool own = !ownFolder.isEmpty() && QFileInfo(ownFolder).isDir();
    QString folder = own ? ownFolder : core::lastImportFolder();
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Open Microsoft Excel File"), folder);
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    // The same dialog everywhere, so it can be sized and shows size and date beside each name.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setNameFilters(fileFilters());
    dialog->setDefaultSuffix(QStringLiteral("xls"));
    if (own)
        dialog->selectFile(current);
    dialog->resize(900, 560);
    return dialog;
}

ImportWindow::ImportWindow(WindowHost& host, const QString& caption, core::DocType type, QWidget* parent)
    : QWidget(parent), mHost(host), mCaption(caption), mSession(type, host.optionsFile(), host.locale())
{
    setObjectName(QStringLiteral("TfmSLIV"));
    setWindowTitle(caption);
    setMinimumSize(800, 480);
    resize(1093, 575);

    // The four steps down the right-hand side.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFixedWidth(157);
    auto* steps = new QVBoxLayout(panel);
    mGetFile = new QPushButton(QStringLiteral("&1. Get File..."), panel);
    mGetFile->setObjectName(QStringLiteral("cxButton1"));
    mSheets = new QComboBox(panel);
    mSheets->setObjectName(QStringLiteral("cxCBTable"));
    mSheets->setEnabled(false);
    mGetData = new QPushButton(QStringLiteral("&2. Get Data"), panel);
    mGetData->setObjectName(QStringLiteral("cxBtnGetData"));
    mGetData->setEnabled(false);
    mVerify = new QPushButton(QStringLiteral("&3. Verify"), panel);
    mVerify->setObjectName(QStringLiteral("cxBtnVerify"));
    mVerify->setEnabled(false);
    mRange = new RecordRangeFrame(panel);
    mPost = new QPushButton(QStringLiteral("&4. Post To A/c"), panel);
    mPost->setObjectName(QStringLiteral("cxBtnPost"));
    mPost->setEnabled(false);
    mProgress = new QProgressBar(panel);
    mProgress->setObjectName(QStringLiteral("cxPB"));
    // Its place is kept while it is hidden, so that its label is fitted to its real width.
    QSizePolicy keep = mProgress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    mProgress->setSizePolicy(keep);
    mProgress->hide();
    for (QPushButton* b : {mGetFile, mGetData, mVerify, mPost})
        b->setCursor(Qt::PointingHandCursor);
    steps->addWidget(mGetFile);
    steps->addWidget(mSheets);
    steps->addWidget(mGetData);
    steps->addWidget(mVerify);
    steps->addWidget(mRange);
    steps->addWidget(mPost);
    // Right under the step buttons, where the eye is after a click.
    steps->addWidget(mProgress);
    steps->addStretch();

    // Document list | lines, over the discount lines, each grid showing its table as tuneGrid
    // orders, filters and links it.
    core::tuneGrid(mSession);
    mDocModel = new TableModel(mSession.docNo(), this);
    mDocModel->setCheckColumn(QStringLiteral("Checked"));
    mDocModel->setCaption(QStringLiteral("Checked"), QStringLiteral(" "));
    mLinesModel = new TableModel(mSession.data(), this);
    mDiscModel = new TableModel(mSession.dataDisc(), this);
    for (TableModel* model : {mDocModel, mLinesModel, mDiscModel})
        model->setLocale(host.locale());
    mDocGrid = makeGrid(mDocModel, &mDocInfo);
    mDocGrid->setObjectName(QStringLiteral("cxGridDocNo"));
    // Columns fit their contents after a verification; the last one takes the room left over.
    mDocGrid->horizontalHeader()->setStretchLastSection(true);
    mLinesGrid = makeGrid(mLinesModel, &mLinesInfo);
    mLinesGrid->setObjectName(QStringLiteral("gvData"));
    mDiscGrid = makeGrid(mDiscModel, &mDiscInfo);
    mDiscGrid->setObjectName(QStringLiteral("gvDataDisc"));
    // The lines and discount lines show whatever columns the sheet has; the clerk picks and orders them.
    new ColumnMenu(mLinesGrid);
    new ColumnMenu(mDiscGrid);

    auto wrap = [this](QTableView* grid, QWidget* info) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(grid);
        layout->addWidget(info);
        return box;
    };
    auto* top = new QSplitter(Qt::Horizontal, this);
    top->setObjectName(QStringLiteral("cxSplitter4"));
    QWidget* docBox = wrap(mDocGrid, mDocInfo);
    top->addWidget(docBox);
    // Under the lines: the grid's own record position, and which sheet records were read.
    mSheetRecords = new QLabel(this);
    mSheetRecords->setObjectName(QStringLiteral("lbSheetRecords"));
    auto* linesFooter = new QWidget(this);
    auto* footer = new QHBoxLayout(linesFooter);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(mLinesInfo);
    footer->addStretch();
    footer->addWidget(mSheetRecords);
    top->addWidget(wrap(mLinesGrid, linesFooter));
    top->setSizes({240, 700});
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("cxSplitter1"));
    split->addWidget(top);
    mDiscPanel = wrap(mDiscGrid, mDiscInfo);
    split->addWidget(mDiscPanel);
    split->setSizes({380, 192});
    mDiscPanel->setVisible(mSession.isSales());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(split, 1);
    layout->addWidget(panel);

    mPopup = new QMenu(this);
    mPopup->setObjectName(QStringLiteral("PopupMenu1"));
    connect(mPopup->addAction(QStringLiteral("Mark Highlighted")), &QAction::triggered, this,
            [this] { markHighlighted(core::kMarked); });
    connect(mPopup->addAction(QStringLiteral("Clear Highlighted")), &QAction::triggered, this,
            [this] { markHighlighted(core::kUnmarked); });
    connect(mPopup->addAction(QStringLiteral("Mark All")), &QAction::triggered, this,
            [this] { markAll(core::kMarked); });
    connect(mPopup->addAction(QStringLiteral("Clear All")), &QAction::triggered, this,
            [this] { markAll(core::kUnmarked); });
    for (QTableView* grid : {mDocGrid, mDiscGrid}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& pos) { mPopup->popup(grid->viewport()->mapToGlobal(pos)); });
    }

    connect(mGetFile, &QPushButton::clicked, this, [this] { guarded(this, [this] { getFile(); }); });
    connect(mGetData, &QPushButton::clicked, this, [this] { guarded(this, [this] { getData(); }); });
    connect(mVerify, &QPushButton::clicked, this, [this] { guarded(this, [this] { verify(); }); });
    connect(mPost, &QPushButton::clicked, this, [this] { guarded(this, [this] { post(); }); });

    // The "Records" box starts checked, so From and To start in use.
    mRange->setLimited(true);
}

ImportWindow::~ImportWindow() = default;

QTableView* ImportWindow::makeGrid(TableModel* model, QLabel** info)
{
    auto* grid = new QTableView(this);
    grid->setModel(model);
    new GridFit(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setHighlightSections(false);
    *info = new QLabel(this);
    QLabel* label = *info;
    auto update = [this, grid, label] { label->setText(recordInfo(grid)); };
    connect(model, &QAbstractItemModel::modelReset, this, update);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [model, update](const QModelIndex& current) {
                // The grid's focused row is the table's current row; a detail table follows it.
                if (current.isValid())
                    model->table().setCurrent(current.row());
                update();
            });
    connect(model, &QAbstractItemModel::modelReset, grid, [grid, model] {
        // A reset keeps the heights of rows that are still there; every row is measured again.
        fitRowHeights(grid, 0, model->rowCount() - 1);
        const int row = model->table().current();
        if (row >= 0)
            grid->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    connect(model, &QAbstractItemModel::dataChanged, grid,
            [grid](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                fitRowHeights(grid, topLeft.row(), bottomRight.row());
            });
    update();
    return grid;
}

void ImportWindow::fitRowHeights(QTableView* grid, int first, int last)
{
    auto* model = static_cast<TableModel*>(grid->model());
    const int column = model->columnOfField(QStringLiteral("Status"));
    if (column < 0)
        return;
    // The Status values are read from the table, not through the model's display texts: every row
    // of a sheet is looked at, and almost all of them hold no status or one line.
    const core::Table& table = model->table();
    const int field = model->fieldOfColumn(column);
    const int one = grid->verticalHeader()->defaultSectionSize();
    const int perLine = grid->fontMetrics().lineSpacing();
    last = std::min({last, model->rowCount() - 1, table.rowCount() - 1});
    // A header that repaints works out where each resized row starts, from the first row on:
    // thousands of tall rows would cost that many passes over the sheet. Repainted once after.
    QHeaderView* rows = grid->verticalHeader();
    const bool repaints = rows->updatesEnabled();
    rows->setUpdatesEnabled(false);
    for (int row = std::max(first, 0); row <= last; ++row) {
        const core::Value& status = table.value(row, field);
        const int breaks = status.isNull() ? 0 : int(TableModel::shownText(status.toText()).count(QLatin1Char('\n')));
        const int wanted = one + breaks * perLine;
        if (grid->rowHeight(row) != wanted)
            grid->setRowHeight(row, wanted);
    }
    rows->setUpdatesEnabled(repaints);
}

QString ImportWindow::recordInfo(QTableView* grid) const
{
    const int rows = grid->model()->rowCount();
    const QModelIndex current = grid->currentIndex();
    return QStringLiteral("Record %1 of %2").arg(current.isValid() ? current.row() + 1 : 0).arg(rows);
}

void ImportWindow::runStep(const std::function<void()>& step)
{
    // A second step inside a running one would rebuild the tables under it. A step lets events
    // through while it runs, so a click or a timer may well ask for one.
    if (mBusy)
        return;
    mBusy = true;
    struct Reset {
        ImportWindow& window;
        ~Reset()
        {
            window.mBusy = false;
            window.updateSteps();
            if (window.mCloseWhenDone) {
                // From the event loop, once the caller of the step is done with the window.
                window.mCloseWhenDone = false;
                QMetaObject::invokeMethod(&window, [w = &window] { w->closeFrame(); }, Qt::QueuedConnection);
            }
        }
    } reset{*this};
    mHost.showWait(step);
}

void ImportWindow::updateSteps()
{
    mGetData->setEnabled(mSession.canGetData());
    mSheets->setEnabled(mSession.canGetData());
    mVerify->setEnabled(mSession.canVerify());
    mPost->setEnabled(mSession.canPost());
    mSheetRecords->setText(mSession.loadedRecordsText());
}

void ImportWindow::closeEvent(QCloseEvent* event)
{
    if (mBusy) {
        // The running step still works on this window's tables; the window goes when it ends.
        mCloseWhenDone = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ImportWindow::closeFrame()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            frame->close();
            return;
        }
    close();
}

void ImportWindow::getFile()
{
    if (mBusy)
        return;
    const FileChooser choose = gChooser ? gChooser : chooseWithDialog;
    const QString file = choose(this, mSession.fileName());
    if (file.isEmpty())
        return;
    core::rememberImportFolder(file);
    // The closed dialog leaves a hole in the window until it is painted over; do that before
    // a long load holds the event loop.
    if (QWidget* top = window())
        top->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    runStep([&] {
        // The caption and the emptied grids show the new file even when it cannot be listed.
        QStringList sheets;
        try {
            sheets = mSession.getFile(file);
        } catch (...) {
            setWindowTitle(mSession.windowCaption(mCaption));
            mHost.renameWindow(this, mCaption + QStringLiteral(" - ") + QFileInfo(file).fileName());
            throw;
        }
        setWindowTitle(mSession.windowCaption(mCaption));
        mHost.renameWindow(this, mCaption + QStringLiteral(" - ") + QFileInfo(file).fileName());
        mSheets->clear();
        mSheets->addItems(sheets);
        mSheets->setCurrentIndex(0);
    });
    if (mSession.loadsAtOnce())
        getData();
}

void ImportWindow::getData()
{
    runStep([this] {
        mPost->setEnabled(false);
        core::RecordRange range;
        range.from = mRange->from();
        range.to = mRange->to();
        range.limit = mRange->limited();
        BarProgress progress(mProgress, QStringLiteral("Reading Lines"));
        mSession.getData(mSheets->currentIndex(), range, &progress);
        core::tuneGrid(mSession);
        mLinesModel->setColumns(mSession.gridColumns());
        mDiscModel->setColumns(mSession.gridColumns());
        fitColumns();
    });
}

void ImportWindow::verify()
{
    runStep([this] {
        const std::shared_ptr<core::AccountingServer> server = mHost.connectedServer(QStringLiteral("the lines cannot be verified"));
        mPost->setEnabled(false);
        BarProgress progress(mProgress, QStringLiteral("Verifying Documents"));
        // While the run rebuilds the document list, the lines grid shows every line; after it,
        // also after an error, the lines of the document chosen in the list.
        mSession.data().clearMasterLink();
        struct End {
            ImportWindow& window;
            ~End()
            {
                core::tuneGrid(window.mSession);
                core::linkLinesToDocuments(window.mSession);
                window.fitColumns();
            }
        } end{*this};
        mSession.verify(*server, &progress);
    });
}

void ImportWindow::post()
{
    const int from = mRange->from();
    const int to = mRange->to();
    std::optional<core::VerificationReport> posted;
    runStep([&] {
        const std::shared_ptr<core::AccountingServer> server = mHost.connectedServer(QStringLiteral("the lines cannot be posted"));
        BarProgress progress(mProgress, QStringLiteral("Posting Documents"));
        // From and To limit the documents sent whether or not the Records box is ticked.
        posted = mSession.post(*server, from, to, &progress);
    });
    // After the step, so that its elapsed time is the posting's and not the reading of the box.
    if (posted) {
        // Beside the elapsed time: how many documents this run stored, which the message keeps
        // to itself.
        mHost.setApplicationMessage(mHost.applicationMessage() + QStringLiteral("  ") + core::storedCountText(*posted));
        showInformation(this, core::postedMessage(*posted, from, to));
    }
}

void ImportWindow::fitColumns()
{
    for (QTableView* grid : {mDocGrid, mLinesGrid, mDiscGrid})
        GridFit::of(grid)->fit();
}

void ImportWindow::markHighlighted(const QString& value)
{
    runStep([&] {
        QList<int> rows;
        for (const QModelIndex& index : mDocGrid->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        core::markSelectedRows(mSession.docNo(), value, rows);
    });
}

void ImportWindow::markAll(const QString& value)
{
    runStep([&] { core::markAllRows(mSession.docNo(), value); });
}

} // namespace brovan::ui
