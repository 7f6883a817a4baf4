/*
 * Builds the credit note export window and joins its controls to a CreditNoteExportSession, which
 * fetches, holds and writes the data. The constructor lays out the code edits, date frame and
 * buttons at fixed places above a grid whose TableModel reads the session's table, then fills the
 * edits from the session's stored request. getData sends a request built from the edits to the
 * session and shows the result, which decides whether export is enabled. exportGrid gets a file
 * name through the replaceable FileSaver and writes the visible columns in their shown order.
 * Button, header and edit handlers are all run through guarded(this, ...).
 */
#include "creditnotewindow.h"

#include "columnmenu.h"
#include "dateedit.h"
#include "dateselectorframe.h"
#include "messages.h"
#include "tablemodel.h"
#include "windowhost.h"

#include "common/error.h"
#include "common/usersettings.h"
#include "export/creditnoteexport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace brovan::ui {

namespace {

// Empty until setFileSaver is called, and exportGrid then uses saveWithDialog; one value is shared
// by every window of this class.
CreditNoteWindow::FileSaver gSaver;

QString saveWithDialog(QWidget* parent, const QString& proposed)
{
    QFileDialog dialog(parent, QStringLiteral("Export Grid"), proposed, QStringLiteral("Excel 2007 File (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // The file written is the chosen name with ".xlsx" in place of its extension, so the question
    // about replacing a file has to be about that name, not the one typed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Loops until a name is accepted or the dialog is cancelled: declining to replace an existing
    // file reopens the dialog rather than ending the export.
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString target = core::xlsxFileName(dialog.selectedFiles().first());
        if (!QFileInfo::exists(target))
            return target;
        const auto answer = QMessageBox::question(
            parent, QStringLiteral("Export Grid"),
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(target).fileName()));
        if (answer == QMessageBox::Yes)
            return target;
    }
    // Cancel, or acceptance with no file selected, gives the empty text that exportGrid takes as
    // nothing to do.
    return {};
}

} // namespace

// An empty saver brings the dialog back, because exportGrid tests gSaver before each use.
void CreditNoteWindow::setFileSaver(FileSaver saver) { gSaver = std::move(saver); }

// The session receives a function rather than a server, so the host is asked each time the session
// calls it; host is captured by reference and must outlive the window, as must the reference kept
// in mHost.
CreditNoteWindow::CreditNoteWindow(WindowHost& host, const QString& caption, QWidget* parent)
    : QWidget(parent),
      mHost(host),
      mSession(host.locale(), [&host] { return host.connectedServer(QStringLiteral("no credit notes can be listed")); })
{
    mSession.setOptionsFile(host.optionsFile());
    mSession.setSlowPartRunner([&host](const std::function<void()>& slowPart) { host.showWait(slowPart); });
    setObjectName(QStringLiteral("TfmSLCN"));
    setWindowTitle(caption);
    setMinimumSize(800, 480);
    resize(920, 480);

    // The codes, the dates and the two buttons keep their places; the grid takes the rest.
    auto* top = new QWidget(this);
    // The height matches the fixed geometries below: the lowest row starts at 107 and is 33 high,
    // ending at 140 and leaving 15 pixels above the grid.
    top->setFixedHeight(155);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    auto* distLabel = new QLabel(QStringLiteral("&Distributor Code"), top);
    distLabel->setObjectName(QStringLiteral("Label3"));
    distLabel->setGeometry(26, 29, 130, 19);
    mDist = new QLineEdit(top);
    mDist->setObjectName(QStringLiteral("edDist"));
    mDist->setGeometry(158, 26, 515, 27);
    // With a buddy, Alt and the letter after the caption's & moves the focus to the edit.
    distLabel->setBuddy(mDist);
    auto* branchLabel = new QLabel(QStringLiteral("&Branch Code"), top);
    branchLabel->setObjectName(QStringLiteral("Label1"));
    branchLabel->setGeometry(26, 64, 130, 19);
    mBranch = new QLineEdit(top);
    mBranch->setObjectName(QStringLiteral("edBranch"));
    mBranch->setGeometry(158, 61, 515, 27);
    branchLabel->setBuddy(mBranch);

    mDates = new DateSelectorFrame(top);
    mDates->setObjectName(QStringLiteral("frDS"));
    mDates->setGeometry(17, 107, 415, 33);
    mDates->checkBox()->setText(QStringLiteral("&Doc Date "));
    mDates->checkBox()->setGeometry(3, 6, 130, 21);
    mDates->setCheckReadOnly(true);
    // The width check further down measures each edit's displayFormat() in its font, so it has to
    // run after the format here and the font below are set.
    mDates->setDisplayFormat(host.locale().dateEditFormat());
    mDates->fromEdit()->setGeometry(137, 3, 120, 27);
    mDates->toLabel()->move(265, 8);
    mDates->toEdit()->setGeometry(284, 3, 120, 27);

    mGetData = new QPushButton(QStringLiteral("&Get Data..."), top);
    mGetData->setObjectName(QStringLiteral("btnGetFile"));
    mGetData->setGeometry(436, 107, 108, 33);
    mExport = new QPushButton(QStringLiteral("&Export to xlsx"), top);
    mExport->setObjectName(QStringLiteral("btnExport"));
    mExport->setGeometry(559, 107, 114, 33);
    // Stays disabled until a listing returns credit notes; getData sets it from hasCreditNotes
    // after each listing.
    mExport->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(distLabel), static_cast<QWidget*>(mDist),
                       static_cast<QWidget*>(branchLabel), static_cast<QWidget*>(mBranch),
                       static_cast<QWidget*>(mGetData), static_cast<QWidget*>(mExport),
                       static_cast<QWidget*>(mDates->checkBox()), static_cast<QWidget*>(mDates->fromEdit()),
                       static_cast<QWidget*>(mDates->toLabel()), static_cast<QWidget*>(mDates->toEdit())})
        w->setFont(font);
    // Resized after the font change so the whole "to" text shows at the larger size.
    mDates->toLabel()->adjustSize();
    // A whole date and the calendar arrow must show in each edit: where the face is wider than the
    // one these places were made for, the dates take a smaller size of it.
    for (DateEdit* edit : {mDates->fromEdit(), mDates->toEdit()}) {
        // A sample with a two-digit day and month, written in the edit's own format, stands for
        // the widest text the edit must hold.
        const QString widest = QLocale::c().toString(QDate(2026, 12, 28), edit->displayFormat());
        QFont smaller = edit->font();
        // Example: an edit 120 wide and 27 high leaves 120 - 27 - 6 = 87 pixels. The font then
        // shrinks one pixel at a time until the sample fits or the size reaches 10.
        const int room = edit->width() - edit->height() - 6;   // less the arrow's square and the frame
        while (smaller.pixelSize() > 10 && QFontMetrics(smaller).horizontalAdvance(widest) > room)
            smaller.setPixelSize(smaller.pixelSize() - 1);
        edit->setFont(smaller);
    }
    for (QPushButton* b : {mGetData, mExport})
        b->setCursor(Qt::PointingHandCursor);

    // The model reads the session's table directly, so a new listing shows through it; showResult
    // resets the model's columns after each listing.
    mModel = new TableModel(mSession.data(), this);
    mModel->setLocale(host.locale());
    mGrid = new QTableView(this);
    mGrid->setObjectName(QStringLiteral("cxGrid1"));
    mGrid->setModel(mModel);
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    mGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mGrid->setWordWrap(false);
    mGrid->setAlternatingRowColors(true);
    mGrid->verticalHeader()->setDefaultSectionSize(mGrid->fontMetrics().height() + 6);
    QHeaderView* header = mGrid->horizontalHeader();
    // Owned by the grid as its parent, and no pointer to it is kept here; ColumnMenu::of finds it
    // when needed.
    new ColumnMenu(mGrid);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    // With -1, no column shows as sorted until a caption is clicked, which matches the table's
    // unsorted start.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // A caption click sorts the session's table by that column's field, always ascending.
    // sectionClicked passes the model column, so the right field is used even after columns are
    // dragged.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        guarded(this, [this, column] {
            core::Table& data = mSession.data();
            data.setOrder({data.field(mModel->fieldOfColumn(column)).name});
            mGrid->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        });
    });
    styleGrid();
    // Installed on the viewport because that is where the cell tooltip events arrive.
    mGrid->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(mGrid, 1);

    // The chain starts at the grid, then goes through the codes, the date check box and both
    // dates, and ends at the two buttons.
    setTabOrder(mGrid, mDist);
    setTabOrder(mDist, mBranch);
    setTabOrder(mBranch, mDates->checkBox());
    setTabOrder(mDates->checkBox(), mDates->fromEdit());
    setTabOrder(mDates->fromEdit(), mDates->toEdit());
    setTabOrder(mDates->toEdit(), mGetData);
    setTabOrder(mGetData, mExport);

    // Esc exports while there is something to export; a control that uses Esc itself keeps it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (mExport->isEnabled())
            mExport->click();
    });

    connect(mGetData, &QPushButton::clicked, this, [this] { guarded(this, [this] { getData(); }); });
    connect(mExport, &QPushButton::clicked, this, [this] { guarded(this, [this] { exportGrid(); }); });

    // Runs after the edits exist but before their textChanged connections, so filling them from
    // the stored request does not write the same values back to the session.
    guarded(this, [this] { decorate(); });

    // Every change is remembered at once, so a window opened next starts with these codes.
    connect(mDist, &QLineEdit::textChanged, this, [this](const QString& text) {
        guarded(this, [&] { mSession.rememberDistributorCode(text); });
    });
    connect(mBranch, &QLineEdit::textChanged, this, [this](const QString& text) {
        guarded(this, [&] { mSession.rememberBranchCode(text); });
    });
}

CreditNoteWindow::~CreditNoteWindow() = default;

void CreditNoteWindow::decorate()
{
    // The codes come back as the remember calls below last stored them, and the dates as the
    // session keeps them.
    const core::CreditNoteRequest stored = mSession.storedRequest();
    mDist->setText(stored.distributorCode);
    mBranch->setText(stored.branchCode);
    mDates->setSelectDate(true);
    // A date never stored (the first opening) leaves its edit empty.
    mDates->fromEdit()->setValue(stored.from);
    mDates->toEdit()->setValue(stored.to);
}

bool CreditNoteWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every tooltip event on the viewport is handled here and consumed, so only this hint ever
    // shows over the cells.
    if (watched == mGrid->viewport() && event->type() == QEvent::ToolTip) {
        // A cell cut off by its column shows its whole text as a hint.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = mGrid->indexAt(help->pos());
        const QString text = index.isValid() ? index.data().toString() : QString();
        const int margin = mGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
        // Room is the column width less the style's focus margin on both sides and 4 more pixels.
        // Example: a 100-pixel column with a 2-pixel margin leaves 92, and a text wider than that
        // gets the hint.
        const int room = mGrid->columnWidth(index.column()) - 2 * margin - 4;
        if (!text.isEmpty() && mGrid->fontMetrics().horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text, mGrid->viewport(), mGrid->visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CreditNoteWindow::styleGrid()
{
    // The "Maple" colours: sand rows alternating with cream, a gold selection also when the
    // grid has no focus, sand headers in bold.
    const QColor even(0xE6, 0xD8, 0xAE);
    const QColor odd(0xF2, 0xEC, 0xD7);
    const QColor selection(0xC6, 0xA6, 0x46);
    QPalette palette = mGrid->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, even);
        palette.setColor(group, QPalette::AlternateBase, odd);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    mGrid->setPalette(palette);
    // One style sheet serves both headers, so the row headers take the same sand look as the
    // captions.
    const QString headers = QStringLiteral(
        "QHeaderView::section { background-color: #E6D8AE; color: black; font-weight: bold;"
        " border: 0px; border-right: 1px solid #C6A646; border-bottom: 1px solid #C6A646; padding: 2px 4px; }");
    mGrid->horizontalHeader()->setStyleSheet(headers);
    mGrid->verticalHeader()->setStyleSheet(headers);
}

void CreditNoteWindow::getData()
{
    core::CreditNoteRequest request;
    request.from = mDates->dateFrom();
    request.to = mDates->dateTo();
    request.distributorCode = mDist->text();
    request.branchCode = mBranch->text();
    // If the listing throws, the two lines after it do not run, so the grid layout and the export
    // button stay as the previous result left them.
    mSession.listCreditNotes(request);
    showResult();
    mExport->setEnabled(mSession.hasCreditNotes());
}

void CreditNoteWindow::showResult()
{
    // Each result brings the columns back as it has them: order, hidden columns and sorting.
    mSession.data().setOrder({});
    mModel->setColumns({});
    QHeaderView* header = mGrid->horizontalHeader();
    // Moving each model column back to its own visual place, in rising order, restores the model's
    // order without disturbing columns already placed. Example: shown as C, A, B (model 2, 0, 1).
    // Column 0 at visual 1 moves to 0, giving A, C, B; column 1 at visual 2 moves to 1, giving A,
    // B, C.
    for (int logical = 0; logical < header->count(); ++logical) {
        header->showSection(logical);
        const int visual = header->visualIndex(logical);
        if (visual != logical)
            header->moveSection(visual, logical);
    }
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Widths are worked out anew for the new contents rather than kept from the previous listing.
    mGrid->resizeColumnsToContents();
}

QString CreditNoteWindow::proposedFile() const
{
    const QString folder = core::lastExportFolder();
    // The session supplies only the file name; the folder is joined to it here.
    return QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(mSession.proposedWorkbookName());
}

void CreditNoteWindow::exportGrid()
{
    // A saver set through setFileSaver wins; otherwise the dialog asks.
    const FileSaver save = gSaver ? gSaver : saveWithDialog;
    const QString chosen = save(this, proposedFile());
    // An empty name means the save was cancelled, so nothing is written and no message changes.
    if (chosen.isEmpty())
        return;
    // The grid as the user sees it now: its visible columns in their order, its rows in their order.
    QHeaderView* header = mGrid->horizontalHeader();
    // Fields and captions are added together, so the nth caption heads the nth field; hidden
    // columns contribute to neither.
    core::CreditNoteColumns columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        columns.fields.push_back(mModel->fieldOfColumn(logical));
        columns.captions << mModel->headerData(logical, Qt::Horizontal).toString();
    }
    // The remembered folder and the message both use written.file, the name the session returns.
    // The count picks the plural: 1 gives "1 credit note", any other count adds "s".
    const core::ExportedWorkbook written = mSession.writeWorkbook(chosen, columns);
    core::rememberExportFolder(written.file);
    // Over the elapsed time: what was written, and where, is what the clerk wants to know now.
    mHost.setApplicationMessage(QStringLiteral("%1 credit note%2 written to %3")
                                    .arg(written.creditNotes)
                                    .arg(written.creditNotes == 1 ? QString() : QStringLiteral("s"))
                                    .arg(QDir::toNativeSeparators(written.file)));
}

} // namespace brovan::ui
