#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace brovan::ui {

class OptionsDialog;

// The editors of the options grid. CONTENT is edited by what the row's TYPE says it holds, decided
// afresh each time an editor opens, so changing a row's TYPE changes the editor of its CONTENT.
// Every editor that opens puts its row into edit mode, and CONTENT is written only once the dialog
// has accepted it for the row's TYPE.
class OptionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The grid's columns, in the order the dialog shows them.
    enum Column { SeqColumn, TypeColumn, DescriptionColumn, ContentColumn };

    explicit OptionsDelegate(OptionsDialog& dialog);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Closes the editor that is open, if any, writing what it holds when `commit` is set. False
    // when what it held was refused (the message has been shown).
    bool finishEditing(bool commit);
    QWidget* openEditor() const { return mOpenEditor; }

    static const QStringList& types();

protected:
    // Enter writes the open editor and moves to the next cell (Shift+Enter: the previous one);
    // only the memo editor keeps Enter for its line breaks.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QWidget* createContentEditor(QWidget* parent, const QString& type) const;
    void loadFile(QWidget* editor) const;

    OptionsDialog& mDialog;
    mutable QPointer<QWidget> mOpenEditor;
    mutable bool mRefused = false;
};

} // namespace brovan::ui
