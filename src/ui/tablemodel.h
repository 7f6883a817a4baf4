#pragma once

#include "common/locale.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <optional>
#include <vector>

namespace brovan::core {
class Table;
}

namespace brovan::ui {

// The one grid model: a live view of a core Table, never a copy. Rows are the table's view rows
// (its order, filter and master link); columns are fields, in the order given. Only the rows a
// grid shows are asked for, so a 100,000-row table costs nothing until it is scrolled.
//
// The row count is the one the table had at its last reset: while a step holds the table's
// signals back and the window still repaints, the grid and the model agree on the rows, and a
// row the table no longer has shows empty.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(core::Table& table, QObject* parent = nullptr);

    // The fields shown, by name; empty shows every field in table order.
    void setColumns(const QStringList& fieldNames);
    // Columns whose values are edited as check boxes holding "T" and "F".
    void setCheckColumn(const QString& fieldName);
    // The conventions numbers and dates are shown in: those the core read the file with, never
    // the system's. Without one they show in the plain forms "2.5" and "2026-12-09".
    void setLocale(const core::Locale& locale);
    // Column captions that differ from the field name.
    void setCaption(const QString& fieldName, const QString& caption);
    // Lets a grid edit the values (the check column stays a check box). Off by default: most
    // grids only show what a step produced.
    void setEditable(bool editable) { mEditable = editable; }
    core::Table& table() const { return mTable; }
    int fieldOfColumn(int column) const;
    int columnOfField(const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A text as a cell shows it: each line break (CR LF, CR or LF) one line, none at the end.
    static QString shownText(const QString& text);
    // True for a text that reads as a number in the locale. A leading zero ("007") marks a code.
    static bool isNumberText(const QString& text, const core::Locale* locale);

private:
    void rebuildColumns();
    void findNumericColumns();

    core::Table& mTable;
    QStringList mColumnNames;
    std::vector<int> mFields;
    QString mCheckField;
    QHash<QString, QString> mCaptions;
    std::optional<core::Locale> mLocale;
    std::vector<bool> mNumericColumns;  // per column: its values line up on the right
    int mRowCount = 0;
    bool mEditable = false;
};

} // namespace brovan::ui
