/*
 * Builds and runs the editors of the options grid. createEditor first puts the row into edit mode
 * with the dialog, then picks the editor by column and, for CONTENT, by the row's current TYPE.
 * setEditorData fills the editor and records what it showed in a property, and setModelData writes
 * back only text that differs from that record and that the dialog accepts. A refusal sets
 * mRefused, which finishEditing and the Enter handling in eventFilter read right after emitting
 * commitData to learn whether the editor may close. File contents live in the editor's properties
 * as bytes and reach the model only after a file was loaded.
 */
#include "optionsdelegate.h"

#include "dateedit.h"
#include "integeredit.h"
#include "messages.h"
#include "optionsdialog.h"
#include "tablemodel.h"

#include "options/optionstable.h"
#include "table/table.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace brovan::ui {

namespace {

// What an editor held when it opened, so that opening and leaving an editor changes nothing.
const char* const kInitialTextProperty = "initialText";
// The bytes a file editor holds, and whether a file has been loaded into it.
const char* const kBytesProperty = "bytes";
// Set only by loadFile, so a file editor that was opened and left without loading writes nothing
// back.
const char* const kLoadedProperty = "loaded";

// Bitmap, JPG and GIF, though offered by types(), match no kind here and fall to Plain, as does
// any unknown TYPE.
enum class ContentKind { Integer, Date, String, Memo, File, Plain };

// Compared without case, so "blob" and "ICON" both give File.
ContentKind contentKind(const QString& type)
{
    auto is = [&](const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("Integer"))
        return ContentKind::Integer;
    if (is("Date"))
        return ContentKind::Date;
    if (is("String"))
        return ContentKind::String;
    if (is("Memo"))
        return ContentKind::Memo;
    if (is("Icon") || is("Blob"))
        return ContentKind::File;
    return ContentKind::Plain;
}

// The TYPE of the index's row as stored, whatever column the index is in.
QString rowType(const QModelIndex& index)
{
    return index.siblingAtColumn(OptionsDelegate::TypeColumn).data(Qt::EditRole).toString();
}

// The stored value behind a cell rather than its display text; the index must come from a
// TableModel, as it is cast without a check.
const core::Value& cell(const QModelIndex& index)
{
    const auto* model = static_cast<const TableModel*>(index.model());
    return model->table().value(index.row(), model->fieldOfColumn(index.column()));
}

// Empty for no bytes, so an empty file cell shows blank; 2048 bytes give "(2048 bytes)".
QString bytesCaption(qsizetype size) { return size == 0 ? QString() : QStringLiteral("(%1 bytes)").arg(size); }

} // namespace

// Parented to the dialog and holding a reference to it, so it lives no longer than the dialog.
OptionsDelegate::OptionsDelegate(OptionsDialog& dialog) : QStyledItemDelegate(&dialog), mDialog(dialog) {}

const QStringList& OptionsDelegate::types()
{
    // The order here is the order of the TYPE drop-down list, and fitColumns sizes the TYPE column
    // for its widest entry.
    static const QStringList kTypes{QStringLiteral("String"), QStringLiteral("Integer"), QStringLiteral("Date"),
                                  QStringLiteral("Memo"),   QStringLiteral("Icon"),    QStringLiteral("Bitmap"),
                                  QStringLiteral("JPG"),    QStringLiteral("GIF"),     QStringLiteral("Blob")};
    return kTypes;
}

QWidget* OptionsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // Every editor, in any column, first makes its row the dialog's edited row, which snapshots
    // the row's values for cancelling and for the check on closing.
    mDialog.beginEdit(index.row());
    QWidget* editor = nullptr;
    switch (index.column()) {
    case SeqColumn: {
        auto* spin = new QSpinBox(parent);
        // SEQ from 1 to 99999; the spin box cannot hold a value outside that range.
        spin->setRange(1, 99999);
        editor = spin;
        break;
    }
    case TypeColumn: {
        auto* combo = new QComboBox(parent);
        combo->addItems(types());
        // A choice takes effect at once, so that the CONTENT editor opened next is the new type's.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // createEditor is const, but emitting the signals needs a non-const delegate.
            auto* self = const_cast<OptionsDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        editor = combo;
        break;
    }
    case DescriptionColumn: {
        auto* line = new QLineEdit(parent);
        // Descriptions longer than 200 characters cannot be typed here.
        line->setMaxLength(200);
        editor = line;
        break;
    }
    // Chosen from the TYPE as it is now, so after TYPE goes from String to Date the next CONTENT
    // editor is a date edit.
    case ContentColumn: editor = createContentEditor(parent, rowType(index)); break;
    default: editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    // Remembered for finishEditing; the guarded pointer turns null if the editor is deleted
    // elsewhere.
    mOpenEditor = editor;
    return editor;
}

QWidget* OptionsDelegate::createContentEditor(QWidget* parent, const QString& type) const
{
    switch (contentKind(type)) {
    case ContentKind::Integer: {
        auto* edit = new IntegerEdit(parent);
        edit->setObjectName(QStringLiteral("integerEditor"));
        return edit;
    }
    case ContentKind::Date: {
        auto* edit = new DateEdit(parent);
        edit->setObjectName(QStringLiteral("dateEditor"));
        edit->setDisplayFormat(core::kOptionDateFormat);
        return edit;
    }
    case ContentKind::String: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setObjectName(QStringLiteral("stringEditor"));
        // Tab moves on instead of being typed into the text.
        edit->setTabChangesFocus(true);
        return edit;
    }
    case ContentKind::Memo: {
        // Drops over the grid, larger than its cell, so that a long text can be read and edited.
        auto* edit = new QPlainTextEdit(parent);
        edit->setObjectName(QStringLiteral("memoEditor"));
        edit->setTabChangesFocus(true);
        // Long lines stay whole and are scrolled sideways rather than wrapped.
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setFrameShape(QFrame::Box);
        return edit;
    }
    case ContentKind::File: {
        // A file's content is not typed: the editor shows its size in a label and loads new bytes
        // through the button.
        auto* box = new QWidget(parent);
        box->setObjectName(QStringLiteral("fileEditor"));
        box->setAutoFillBackground(true);
        // Takes the focus itself, as a plain widget would not, so the grid can give it to the
        // editor.
        box->setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(2, 0, 0, 0);
        row->setSpacing(2);
        auto* label = new QLabel(box);
        label->setObjectName(QStringLiteral("fileSize"));
        auto* button = new QToolButton(box);
        button->setObjectName(QStringLiteral("loadFileButton"));
        button->setText(QStringLiteral("..."));
        button->setToolTip(QStringLiteral("Load the content from a file"));
        row->addWidget(label, 1);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, box] { loadFile(box); });
        return box;
    }
    case ContentKind::Plain: break;
    }
    auto* line = new QLineEdit(parent);
    line->setObjectName(QStringLiteral("plainEditor"));
    return line;
}

void OptionsDelegate::loadFile(QWidget* editor) const
{
    const QString path = QFileDialog::getOpenFileName(editor, QStringLiteral("Save As..."), QStringLiteral("."),
                                                      QStringLiteral("All File (*)"));
    // Cancelling the file dialog leaves the editor as it was.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file leaves the bytes and the loaded flag untouched.
        showError(editor, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    editor->setProperty(kBytesProperty, bytes);
    editor->setProperty(kLoadedProperty, true);
    editor->findChild<QLabel*>(QStringLiteral("fileSize"))->setText(bytesCaption(bytes.size()));
    // Committed at once, so the loaded bytes reach the model even if the editor is then closed
    // without a commit.
    emit const_cast<OptionsDelegate*>(this)->commitData(editor);
}

void OptionsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Other columns: the TYPE drop-down finds its entry without case, so "string" selects String,
    // and text that matches no entry leaves none selected.
    if (index.column() != ContentColumn) {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchFixedString));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const core::Value& value = cell(index);
    const QString text = value.toText();
    if (auto* edit = qobject_cast<DateEdit*>(editor)) {
        // The date is parsed in the option format after trimming; the initial text is read back
        // from the edit, so the later comparison uses the edit's own rendering.
        edit->setValue(QDate::fromString(text.trimmed(), core::kOptionDateFormat));
        edit->setProperty(kInitialTextProperty, edit->text());
    } else if (auto* edit = qobject_cast<IntegerEdit*>(editor)) {
        bool ok = false;
        // Text that is not a whole number, such as "12a", leaves the edit empty.
        const int n = text.trimmed().toInt(&ok);
        if (ok)
            edit->setValue(n);
        else
            edit->clear();
        edit->setProperty(kInitialTextProperty, edit->text().trimmed());
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        edit->setPlainText(text);
        edit->setProperty(kInitialTextProperty, edit->toPlainText());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        edit->setProperty(kInitialTextProperty, edit->text());
    } else if (editor->objectName() == QLatin1String("fileEditor")) {
        // Only the size is shown; the loaded flag stays unset, so these bytes are never written
        // back unchanged.
        const QByteArray bytes = value.toBytes();
        editor->setProperty(kBytesProperty, bytes);
        editor->findChild<QLabel*>(QStringLiteral("fileSize"))->setText(bytesCaption(bytes.size()));
    }
}

void OptionsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (index.column() != ContentColumn) {
        // A drop-down with nothing selected writes nothing, so a TYPE outside the list is kept.
        if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->currentIndex() < 0)
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (editor->objectName() == QLatin1String("fileEditor")) {
        // Bytes are written only after a file was loaded in this editor.
        if (editor->property(kLoadedProperty).toBool())
            model->setData(index, editor->property(kBytesProperty).toByteArray());
        return;
    }
    QString text;
    auto* date = qobject_cast<DateEdit*>(editor);
    if (date) {
        // A whole date in the stored form, however it was typed; anything else as typed, for the check.
        const core::TypedDate typed = date->typed();
        text = typed.written.isEmpty() ? date->text().trimmed() : typed.written;
    } else if (auto* edit = qobject_cast<QAbstractSpinBox*>(editor))
        text = edit->text().trimmed();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(editor))
        text = edit->toPlainText();
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
        text = edit->text();
    // Unchanged text is neither checked nor written, so leaving an editor untouched never raises
    // an error, even on content the check would refuse.
    if (text == editor->property(kInitialTextProperty).toString())
        return;
    // acceptContent shows its own error; mRefused tells finishEditing and eventFilter, which
    // emitted commitData, that the value was refused.
    if (!mDialog.acceptContent(index.row(), rowType(index), text)) {
        mRefused = true;
        // The dialog has said why; the edit must not say it again when it is left.
        if (date)
            date->revert();
        return;
    }
    // Content is stored as text whatever its TYPE.
    model->setData(index, text);
}

void OptionsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    // Only the string and memo editors get a size of their own; every other editor fills its cell.
    if (editor->objectName() != QLatin1String("memoEditor") && editor->objectName() != QLatin1String("stringEditor")) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    QRect rect = option.rect;
    if (editor->objectName() == QLatin1String("memoEditor")) {
        // The memo is at least 320 wide and exactly 160 high, the string editor at least 60 high,
        // both grown from the cell's top left.
        rect.setWidth(std::max(rect.width(), 320));
        rect.setHeight(160);
    } else {
        rect.setHeight(std::max(rect.height(), 60));
    }
    // Kept inside the grid, which clips its editors.
    if (const QWidget* area = editor->parentWidget()) {
        // Moved back rather than shrunk: a 320-wide memo at x 300 in a 500-wide area has its right
        // edge moved from 619 to 499, so it starts at 180; when it is wider than the area, the
        // left edge at 0 wins.
        rect.moveRight(std::min(rect.right(), area->rect().right()));
        rect.moveBottom(std::min(rect.bottom(), area->rect().bottom()));
        rect.moveLeft(std::max(rect.left(), 0));
        rect.moveTop(std::max(rect.top(), 0));
    }
    editor->setGeometry(rect);
}

void OptionsDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Forgets the editor before it is destroyed, so finishEditing does not act on a closing
    // editor.
    if (mOpenEditor == editor)
        mOpenEditor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool OptionsDelegate::finishEditing(bool commit)
{
    // Emitting commitData has the view call setModelData at once, which sets mRefused on a
    // refusal; the editor is closed either way and the result reports the refusal.
    mRefused = false;
    QWidget* editor = mOpenEditor;
    if (!editor)
        return true;
    if (commit)
        emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !mRefused;
}

bool OptionsDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(watched);
    // Enter is taken only on key presses in editors other than the memo, where it makes line
    // breaks; with Ctrl or Alt it goes on as usual.
    if (editor && event->type() == QEvent::KeyPress && editor->objectName() != QLatin1String("memoEditor")) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool forward = !(key->modifiers() & Qt::ShiftModifier);
            // Cleared first, so only a refusal from this commit keeps the editor open.
            mRefused = false;
            emit commitData(editor);
            if (mRefused)
                return true;   // the editor stays open on what was refused
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // After the editor closes the dialog moves the current cell, which may change the row
            // and so post the edited row through currentRowChanged.
            mDialog.moveToNextCell(forward);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// Only the displayed text changes; the stored bytes are read through cell just for their size.
void OptionsDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A file's bytes say nothing as text.
    if (index.column() == ContentColumn && contentKind(rowType(index)) == ContentKind::File)
        option->text = bytesCaption(cell(index).toBytes().size());
}

} // namespace brovan::ui
