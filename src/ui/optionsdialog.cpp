/*
 * Edits the options file as a table shown in a grid, one row at a time. A row enters edit mode
 * when an editor opens on it, on F2, Edit or Append, and mEditRecord, mEditOriginal and
 * mEditAppended hold it until it is posted, cancelled or reloaded away. Posting closes the open
 * editor, checks the row's CONTENT against its TYPE, saves the whole table to the file and
 * re-sorts it by SEQ; moving to another row posts too, and a refused row keeps the focus.
 * Deletions only mark the table unsaved, and closing posts or cancels the edited row and saves
 * what is pending.
 */
#include "optionsdialog.h"

#include "messages.h"
#include "optionsdelegate.h"
#include "tablemodel.h"

#include "common/error.h"
#include "options/optionsstore.h"
#include "options/optionstable.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace brovan::ui {

OptionsDialog::OptionsDialog(const QString& file, QWidget* parent) : QDialog(parent), mFile(file)
{
    core::loadOptionsForEditing(mTable, mFile);
    // Rows are shown sorted by SEQ.
    mTable.setOrder({core::kOptionSeq});

    setObjectName(QStringLiteral("TfmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(494, 368);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(2);
    buildGrid();
    layout->addWidget(mGrid, 1);
    buildButtons();

    // Keys reach the dialog whichever of its widgets has the focus, an open editor included.
    auto key = [this](Qt::Key k, const std::function<void()>& run) {
        auto* action = new QAction(this);
        action->setShortcut(k);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    };
    // F2 puts the current row into edit mode and opens the editor of the current cell.
    key(Qt::Key_F2, [this] {
        beginEdit();
        mGrid->edit(mGrid->currentIndex());
    });
    key(Qt::Key_F3, [this] { post(); });
    key(Qt::Key_F5, [this] { reload(); });
}

OptionsDialog::~OptionsDialog()
{
    // The grid and its model go before the table they show: the dialog's base class still hides
    // its children after this class's members are gone.
    delete mGrid;
    delete mModel;
}

// Loading throws core::Error when the file cannot be read; the message is shown and no dialog
// opens, otherwise the dialog runs modally until closed.
void OptionsDialog::edit(QWidget* parent, const QString& file)
{
    std::unique_ptr<OptionsDialog> dialog;
    try {
        dialog = std::make_unique<OptionsDialog>(file, parent);
    } catch (const core::Error& e) {
        showError(parent, e.text());
        return;
    }
    dialog->exec();
}

void OptionsDialog::buildGrid()
{
    // The model works on mTable, which the dialog also changes directly for cancel, append, delete
    // and reload.
    mModel = new TableModel(mTable, this);
    mModel->setColumns({core::kOptionSeq, core::kOptionType, core::kOptionDescription, core::kOptionContent});
    mModel->setCaption(core::kOptionType, QStringLiteral("Type"));
    mModel->setCaption(core::kOptionDescription, QStringLiteral("Description"));
    mModel->setCaption(core::kOptionContent, QStringLiteral("Content"));
    mModel->setEditable(true);

    mGrid = new QTableView(this);
    mGrid->setObjectName(QStringLiteral("cxTVOptions"));
    mGrid->setModel(mModel);
    mDelegate = new OptionsDelegate(*this);
    mGrid->setItemDelegate(mDelegate);
    mGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A first click only makes a cell current; a further click or typing opens its editor.
    mGrid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    mGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    mGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    mGrid->verticalHeader()->setDefaultSectionSize(mGrid->fontMetrics().height() + 6);
    // Widths follow the data: a reset or any changed cell refits the columns.
    connect(mModel, &QAbstractItemModel::modelReset, this, &OptionsDialog::fitColumns);
    connect(mModel, &QAbstractItemModel::dataChanged, this, &OptionsDialog::fitColumns);
    // The viewport's resizes refit the columns; key presses on the grid itself go to eventFilter
    // for Enter.
    mGrid->viewport()->installEventFilter(this);
    mGrid->installEventFilter(this);
    // Queued: the row posted may move in the order, which resets the grid, and the grid must not
    // be reset while it is still moving its current cell.
    connect(mGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &OptionsDialog::currentRowChanged,
            Qt::QueuedConnection);
    // The first row starts current, in the SEQ column; an empty table has no current cell.
    if (mTable.rowCount() > 0)
        mGrid->setCurrentIndex(mModel->index(0, OptionsDelegate::SeqColumn));
}

void OptionsDialog::buildButtons()
{
    auto* navigator = new QHBoxLayout;
    navigator->setContentsMargins(4, 0, 4, 0);
    navigator->setSpacing(1);
    // Each navigator button gets its tooltip and an object name from name, e.g. "navigatorPost".
    auto button = [&](const QString& caption, const QString& name, const std::function<void()>& run) {
        auto* b = new QToolButton(this);
        b->setText(caption);
        b->setToolTip(name);
        b->setObjectName(QStringLiteral("navigator") + name);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, run);
        navigator->addWidget(b);
    };
    // Keeps the current column, or column 0 with no current cell; a row outside the table, as for
    // Prior on the first row, does nothing.
    auto go = [this](int row) {
        if (row >= 0 && row < mModel->rowCount())
            mGrid->setCurrentIndex(mModel->index(row, std::max(mGrid->currentIndex().column(), 0)));
    };
    button(QStringLiteral("|<"), QStringLiteral("First"), [go] { go(0); });
    button(QStringLiteral("<"), QStringLiteral("Prior"), [this, go] { go(mGrid->currentIndex().row() - 1); });
    button(QStringLiteral(">"), QStringLiteral("Next"), [this, go] { go(mGrid->currentIndex().row() + 1); });
    button(QStringLiteral(">|"), QStringLiteral("Last"), [this, go] { go(mModel->rowCount() - 1); });
    button(QStringLiteral("+"), QStringLiteral("Append"), [this] { append(); });
    button(QStringLiteral("-"), QStringLiteral("Delete"), [this] { deleteCurrent(); });
    button(QStringLiteral("Edit"), QStringLiteral("Edit"), [this] { beginEdit(); });
    button(QStringLiteral("Post"), QStringLiteral("Post"), [this] { post(); });
    button(QStringLiteral("Cancel"), QStringLiteral("Cancel"), [this] { cancel(); });
    navigator->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(navigator);

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setFixedSize(75, 25);
    ok->setCursor(Qt::PointingHandCursor);
    // Not auto-default, and no button is made default, so Enter in the grid never presses Ok.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout()->addWidget(ok);
    layout()->setAlignment(ok, Qt::AlignHCenter);
}

void OptionsDialog::fitColumns()
{
    // SEQ, Type and Description as wide as their widest text, so that every key can be read;
    // Content takes the rest. Only when the keys would leave Content too little does Description
    // give way, and its tooltip still holds the whole text.
    const QFontMetrics metrics = mGrid->fontMetrics();
    // Padding is the focus frame on both sides plus 8 pixels.
    const int padding = 2 * mGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, mGrid) + 8;
    QHeaderView* header = mGrid->horizontalHeader();
    // The widest of the header's own hint, each row's display text and the extra strings given.
    auto widest = [&](int column, const QStringList& more) {
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < mModel->rowCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(mModel->index(row, column).data().toString()) + padding);
        for (const QString& text : more)
            width = std::max(width, metrics.horizontalAdvance(text) + padding);
        return width;
    };
    // The Type editor is a drop-down list: room for its widest choice and its arrow.
    const int arrow = mGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mGrid);
    const int seq = widest(OptionsDelegate::SeqColumn, {});
    const int type = widest(OptionsDelegate::TypeColumn, OptionsDelegate::types()) + arrow;
    const int width = mGrid->viewport()->width();
    // A 480-pixel viewport with SEQ 40 and TYPE 90 keeps Content at least 160 and leaves
    // Description at most 190, never under eight average characters; a 250-pixel description is
    // cut to 190, giving Content 160.
    const int leastContent = std::min(160, width / 3);
    const int keyRoom = std::max(width - seq - type - leastContent, metrics.averageCharWidth() * 8);
    const int description = std::min(widest(OptionsDelegate::DescriptionColumn, {}), keyRoom);
    mGrid->setColumnWidth(OptionsDelegate::SeqColumn, seq);
    mGrid->setColumnWidth(OptionsDelegate::TypeColumn, type);
    mGrid->setColumnWidth(OptionsDelegate::DescriptionColumn, description);
    // Content never drops below leastContent, so when the keys take more, the columns run past the
    // viewport.
    mGrid->setColumnWidth(OptionsDelegate::ContentColumn,
                          std::max(width - seq - type - description, leastContent));
}

void OptionsDialog::moveToNextCell(bool forward)
{
    // Along the row, then on to the next row's first cell (or back to the previous row's last).
    const QModelIndex current = mGrid->currentIndex();
    // No current cell or no rows: nothing moves.
    if (!current.isValid() || mModel->rowCount() == 0)
        return;
    const int columns = mModel->columnCount();
    int row = current.row();
    int column = current.column() + (forward ? 1 : -1);
    if (column >= columns) {
        column = 0;
        ++row;
    } else if (column < 0) {
        column = columns - 1;
        --row;
    }
    // Past the last cell or before the first, the current cell stays.
    if (row < 0 || row >= mModel->rowCount())
        return;
    mGrid->setCurrentIndex(mModel->index(row, column));
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mGrid->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // Enter on the grid itself, with no editor open, moves the current cell but writes nothing.
    if (watched == mGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            moveToNextCell(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool OptionsDialog::acceptContent(int row, const QString& type, const QString& content)
{
    // An empty problem text means the content suits the type.
    const QString problem = core::optionContentProblem(type, content);
    if (problem.isEmpty())
        return true;
    showError(this, QStringLiteral("%1 is of type %2, and %3; its content stays as it was")
                        .arg(rowName(mTable.recordOfRow(row)), type, problem));
    return false;
}

// Names a row by its Description when it has one, as "The option "Port" (SEQ 3)", else as "The
// option row SEQ 3".
QString OptionsDialog::rowName(int record) const
{
    const QString seq = mTable.at(record, mTable.requireField(core::kOptionSeq)).toText();
    const QString key = mTable.at(record, mTable.requireField(core::kOptionDescription)).toText();
    return key.isEmpty() ? QStringLiteral("The option row SEQ %1").arg(seq)
                         : QStringLiteral("The option \"%1\" (SEQ %2)").arg(key, seq);
}

int OptionsDialog::currentRecord() const
{
    const QModelIndex current = mGrid->currentIndex();
    // -1 when no cell is current or its row lies beyond the table.
    return current.isValid() && current.row() < mTable.rowCount() ? mTable.recordOfRow(current.row()) : -1;
}

void OptionsDialog::showRecord(int record, int column)
{
    // A record out of range or without a row does nothing; a negative column keeps the current
    // column, or 0 when none.
    const int row = record >= 0 && record < mTable.recordCount() ? mTable.rowOfRecord(record) : -1;
    if (row < 0)
        return;
    if (column < 0)
        column = std::max(mGrid->currentIndex().column(), 0);
    mGrid->setCurrentIndex(mModel->index(row, column));
}

void OptionsDialog::showRowNear(int row)
{
    // After rows went: the row that took its place, else the last one.
    if (mModel->rowCount() > 0)
        mGrid->setCurrentIndex(mModel->index(std::clamp(row, 0, mModel->rowCount() - 1), 0));
}

void OptionsDialog::currentRowChanged()
{
    // Leaving a row posts it, as in any grid over a data set; a row that cannot be posted keeps
    // the focus.
    if (!isEditing() || currentRecord() == mEditRecord)
        return;
    // Target and column are taken before posting, as posting re-sorts the table and may move both
    // rows; on refusal the cursor goes back to the edited row.
    const int target = currentRecord();
    const int column = mGrid->currentIndex().column();
    const int edited = mEditRecord;
    if (post())
        showRecord(target, column);
    else
        showRecord(edited, column);
}

// A copy of every field of the record, for the snapshot and the comparison in rowChanged.
std::vector<core::Value> OptionsDialog::rowValues(int record) const
{
    std::vector<core::Value> values;
    for (int f = 0; f < mTable.fieldCount(); ++f)
        values.push_back(mTable.at(record, f));
    return values;
}

// False outside edit mode; otherwise whether any field differs from the snapshot taken on entering
// edit mode.
bool OptionsDialog::rowChanged() const { return isEditing() && rowValues(mEditRecord) != mEditOriginal; }

void OptionsDialog::endEdit()
{
    mEditRecord = -1;
    mEditAppended = false;
    mEditOriginal.clear();
}

void OptionsDialog::beginEdit(int row)
{
    // A negative row means the current row; a row past the table gives no record, and nothing
    // happens.
    const int record = row < 0 ? currentRecord() : row < mTable.rowCount() ? mTable.recordOfRow(row) : -1;
    if (record < 0 || record == mEditRecord)
        return;
    // Only reached when an editor opens on another row before the move has posted the old one; the
    // order is left as it is, as the grid is about to edit a cell of it.
    if (isEditing() && !postRow(false))
        return;
    mEditRecord = record;
    mEditAppended = false;
    // The snapshot taken here is what cancel restores and rowChanged compares against.
    mEditOriginal = rowValues(record);
}

// Writes the whole table, rows deleted since the last save included; a failed save shows the error
// and leaves mUnsaved as it was.
bool OptionsDialog::save()
{
    try {
        core::saveOptionsFile(mTable, mFile);
    } catch (const core::Error& e) {
        showError(this, e.text());
        return false;
    }
    mUnsaved = false;
    return true;
}

bool OptionsDialog::post() { return postRow(true); }

bool OptionsDialog::postRow(bool reorder)
{
    // The open editor is committed first; a refused value stops the post and the row stays in
    // edit.
    if (!mDelegate->finishEditing(true))
        return false;
    if (!isEditing())
        return true;
    const int record = mEditRecord;
    const QString type = mTable.at(record, mTable.requireField(core::kOptionType)).toText();
    const QString content = mTable.at(record, mTable.requireField(core::kOptionContent)).toText();
    // Checked again for the whole row, as TYPE may change after CONTENT was accepted, e.g. content
    // "abc" kept while TYPE became Integer.
    const QString problem = core::optionContentProblem(type, content);
    if (!problem.isEmpty()) {
        showError(this, QStringLiteral("%1 cannot be saved: it is of type %2, and %3").arg(rowName(record), type, problem));
        return false;
    }
    // A row that fails to save stays in edit, so it can be posted again.
    if (!save())
        return false;
    endEdit();
    if (reorder) {
        // Its SEQ may have changed, or it is a new row: it takes its place in the order.
        mTable.refresh();
        showRecord(record);
    }
    return true;
}

void OptionsDialog::cancel()
{
    // The open editor is closed without writing.
    mDelegate->finishEditing(false);
    if (!isEditing())
        return;
    const int record = mEditRecord;
    const bool appended = mEditAppended;
    const std::vector<core::Value> original = mEditOriginal;
    endEdit();
    // An appended row is removed altogether; its old row number picks the row shown next.
    if (appended) {
        const int row = mTable.rowOfRecord(record);
        mTable.removeRecord(record);
        showRowNear(row);
        return;
    }
    // Only fields that differ are set back, so an untouched row sees no writes.
    for (int f = 0; f < mTable.fieldCount(); ++f)
        if (!(mTable.at(record, f) == original[size_t(f)]))
            mTable.set(record, f, original[size_t(f)]);
}

void OptionsDialog::append()
{
    // The row being edited is posted first; if that fails no row is added.
    if (!post())
        return;
    // With no free SEQ the new row's SEQ is left empty.
    const std::optional<int> seq = core::nextFreeSeq(mTable, core::kOptionSeq);
    int record = -1;
    {
        // Both fields are set within one guarded update of the table.
        const core::TableUpdateGuard once(mTable);
        record = mTable.appendRecord();
        mTable.set(record, mTable.requireField(core::kOptionSeq), seq ? core::Value(*seq) : core::Value());
        mTable.set(record, mTable.requireField(core::kOptionType), core::Value(QStringLiteral("String")));
    }
    // The new row goes straight into edit mode, marked appended so cancel removes it; its snapshot
    // already holds the SEQ and the String type.
    mEditRecord = record;
    mEditAppended = true;
    mEditOriginal = rowValues(record);
    showRecord(record, OptionsDelegate::SeqColumn);
    mGrid->setFocus();
}

void OptionsDialog::deleteCurrent()
{
    const int record = currentRecord();
    if (record < 0)
        return;
    // The edited row itself is cancelled first: an appended one is then already gone, any other is
    // restored and deleted below; another edited row is posted before anything is deleted.
    if (isEditing()) {
        if (record == mEditRecord) {
            const bool appended = mEditAppended;
            cancel();
            if (appended)
                return;
        } else if (!post()) {
            return;
        }
    }
    const int row = mTable.rowOfRecord(record);
    mTable.removeRecord(record);
    // Only marked: the deletion reaches the file with the next save, on a post or when the dialog
    // closes.
    mUnsaved = true;
    showRowNear(row);
}

void OptionsDialog::reload()
{
    // Loaded into a separate table first, so a failed load leaves the data and the edit as they
    // were.
    core::Table fresh;
    try {
        core::loadOptionsForEditing(fresh, mFile);
    } catch (const core::Error& e) {
        showError(this, e.text());
        return;
    }
    // The open editor and the edit are dropped unwritten, and so are deletions not yet saved.
    mDelegate->finishEditing(false);
    endEdit();
    mUnsaved = false;
    mTable.takeData(fresh);
    mTable.setOrder({core::kOptionSeq});
    showRowNear(0);
}

// Runs for Ok and for every other way of closing; returning before QDialog::done keeps the dialog
// open.
void OptionsDialog::done(int result)
{
    // What is still in edit is kept if it was changed, so closing never loses a typed value.
    if (!mDelegate->finishEditing(true))
        return;
    if (isEditing()) {
        // A changed row must post; a refusal keeps the dialog open.
        if (rowChanged()) {
            if (!post())
                return;
        } else {
            // An unchanged row is cancelled, which also removes an appended row nothing was typed
            // into.
            cancel();
        }
    }
    // Deletions not yet saved are saved now; a failed save keeps the dialog open.
    if (mUnsaved && !save())
        return;
    QDialog::done(result);
}

} // namespace brovan::ui
