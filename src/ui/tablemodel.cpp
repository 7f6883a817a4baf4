/*
 * Adapts a core Table to Qt's table model without copying it: mFields maps each column to a field
 * index and mRowCount is the row count taken at the last reset, both rebuilt together. data()
 * reads straight from the table and, per role, returns a check state, a typed edit value, a
 * display string formatted by the optional locale, or an alignment taken from mNumericColumns.
 * setData converts editor input through editedValue and stores it in the table, whose valueChanged
 * signal comes back to repaint only the matching cells, while viewReset rebuilds everything.
 */
#include "tablemodel.h"

#include "import/marking.h"
#include "table/table.h"

#include <QDate>

#include <optional>

namespace brovan::ui {

namespace {

// A value edited in a grid, converted to the field's type. Empty input is no value; input that
// does not read as the field's type gives nothing, so the old value stays.
std::optional<core::Value> editedValue(const core::Field& field, const QVariant& input)
{
    // An invalid or null variant, as from a cleared editor, clears the value whatever the field's
    // type.
    if (!input.isValid() || input.isNull())
        return core::Value();
    // Blob and Date editors may hand over their own types, which are taken directly; an invalid
    // date clears the field.
    if (field.type == core::FieldType::Blob && input.typeId() == QMetaType::QByteArray)
        return core::Value(input.toByteArray());
    if (field.type == core::FieldType::Date && input.typeId() == QMetaType::QDate)
        return input.toDate().isValid() ? core::Value(input.toDate()) : core::Value();
    const QString text = input.toString();
    // Empty text clears numbers, dates and blobs, while Text and Memo keep the empty string as a
    // value.
    if (text.isEmpty() && field.type != core::FieldType::Text && field.type != core::FieldType::Memo)
        return core::Value();
    bool ok = true;
    switch (field.type) {
    case core::FieldType::Integer: {
        // Surrounding blanks are ignored, so " 42 " gives 42, but "4 2" fails and returns nothing;
        // setData then reports false and the cell keeps its old value.
        const qint64 n = text.trimmed().toLongLong(&ok);
        return ok ? std::optional(core::Value(n)) : std::nullopt;
    }
    case core::FieldType::Float: {
        const double d = text.trimmed().toDouble(&ok);
        return ok ? std::optional(core::Value(d)) : std::nullopt;
    }
    case core::FieldType::Date: {
        // Text typed into a date field is read only in ISO form, not in the locale's display form.
        const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        return d.isValid() ? std::optional(core::Value(d)) : std::nullopt;
    }
    // Text typed into a blob field is stored as its UTF-8 bytes.
    case core::FieldType::Blob: return core::Value(text.toUtf8());
    case core::FieldType::Text:
    case core::FieldType::Memo: break;
    }
    return core::Value(text);
}

} // namespace

TableModel::TableModel(core::Table& table, QObject* parent) : QAbstractTableModel(parent), mTable(table)
{
    rebuildColumns();
    // A view reset also refreshes the row count snapshot and the numeric-column scan, since both
    // depend on the rows.
    connect(&mTable, &core::Table::viewReset, this, [this] {
        beginResetModel();
        rebuildColumns();
        endResetModel();
    });
    connect(&mTable, &core::Table::valueChanged, this, [this](int record, int field) {
        // Records outside the view, or past the row count taken at the last reset, are ignored. A
        // field shown in several columns updates each of them.
        const int row = mTable.rowOfRecord(record);
        if (row < 0 || row >= mRowCount)
            return;
        for (size_t c = 0; c < mFields.size(); ++c)
            if (mFields[c] == field)
                emit dataChanged(index(row, int(c)), index(row, int(c)));
    });
}

void TableModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    // Names the table does not have are dropped when the columns are rebuilt, so no column is left
    // without a field.
    mColumnNames = fieldNames;
    rebuildColumns();
    endResetModel();
}

void TableModel::setLocale(const core::Locale& locale)
{
    // The reset is needed because both display text and alignment depend on the locale.
    beginResetModel();
    mLocale = locale;
    findNumericColumns();
    endResetModel();
}

// No reset is emitted, so the check column only takes effect the next time data and flags are
// asked for.
void TableModel::setCheckColumn(const QString& fieldName) { mCheckField = fieldName; }

void TableModel::setCaption(const QString& fieldName, const QString& caption)
{
    // Keys are upper-cased here and in headerData, so caption lookup ignores the case of the field
    // name.
    mCaptions.insert(fieldName.toUpper(), caption);
}

void TableModel::rebuildColumns()
{
    mRowCount = mTable.rowCount();
    mFields.clear();
    if (mColumnNames.isEmpty()) {
        for (int f = 0; f < mTable.fieldCount(); ++f)
            mFields.push_back(f);
    } else {
        for (const QString& name : std::as_const(mColumnNames)) {
            const int f = mTable.fieldIndex(name);
            if (f >= 0)
                mFields.push_back(f);
        }
    }
    findNumericColumns();
}

void TableModel::findNumericColumns()
{
    // A column lines up on the right when its values are numbers: typed so, or texts that read
    // as numbers in every one of its first rows. One code among them ("FRZ-0314") keeps a column
    // of item codes, barcodes included, on the left.
    constexpr int kRowsLookedAt = 200;
    const core::Locale* locale = mLocale ? &*mLocale : nullptr;
    // Only the first 200 view rows are scanned, which keeps the cost bounded on large tables.
    const int rows = std::min(mRowCount, kRowsLookedAt);
    mNumericColumns.assign(mFields.size(), false);
    for (size_t c = 0; c < mFields.size(); ++c) {
        const core::FieldType type = mTable.field(mFields[c]).type;
        if (type == core::FieldType::Integer || type == core::FieldType::Float) {
            mNumericColumns[c] = true;
            continue;
        }
        // Dates, blobs and other non-text types never align right through this scan.
        if (type != core::FieldType::Text && type != core::FieldType::Memo)
            continue;
        bool any = false;
        bool all = true;
        // The scan stops at the first text that is not a number, and null cells are skipped. For
        // example, "12", null, "3.5" aligns right; "12", "A1" aligns left; a column that is all
        // null stays left because nothing was seen.
        for (int r = 0; r < rows && all; ++r) {
            const core::Value& v = mTable.value(r, mFields[c]);
            if (v.isNull())
                continue;
            any = true;
            all = isNumberText(v.toText(), locale);
        }
        mNumericColumns[c] = any && all;
    }
}

// The column must be in range, since it indexes mFields directly.
int TableModel::fieldOfColumn(int column) const { return mFields[size_t(column)]; }

int TableModel::columnOfField(const QString& fieldName) const
{
    // An unknown name yields -1, and mFields never holds -1, so the result is then -1 as well.
    const int f = mTable.fieldIndex(fieldName);
    for (size_t c = 0; c < mFields.size(); ++c)
        if (mFields[c] == f)
            return int(c);
    return -1;
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : mRowCount; }

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(mFields.size()); }

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mTable.rowCount() || index.column() >= int(mFields.size()))
        return {};
    const int field = mFields[size_t(index.column())];
    const core::Value& v = mTable.value(index.row(), field);
    // The field name is compared case-insensitively. For the check column only CheckStateRole
    // answers, and a cell is checked only when its text equals kMarked.
    const bool isCheck = !mCheckField.isEmpty() && mTable.field(field).name.compare(mCheckField, Qt::CaseInsensitive) == 0;
    if (isCheck) {
        if (role == Qt::CheckStateRole)
            return v.toText() == core::kMarked ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    // The edit value keeps its type so an editor can be chosen to match; a null value becomes an
    // invalid variant, which editedValue turns back into no value.
    if (role == Qt::EditRole) {
        if (v.isNull())
            return {};
        if (v.isInteger())
            return QVariant::fromValue(v.toInteger());
        if (v.isFloat())
            return v.toDouble();
        if (v.isDate())
            return v.toDate();
        return v.toText();
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole)
        return {};
    if (v.isNull())
        return role == Qt::TextAlignmentRole ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant();
    const core::Locale* locale = mLocale ? &*mLocale : nullptr;
    if (role == Qt::TextAlignmentRole) {
        if (v.isInteger() || v.isFloat())
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (v.isDate())
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (mNumericColumns[size_t(index.column())])
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // A text of several lines reads from the top of its row.
        return int(Qt::AlignLeft | (shownText(v.toText()).contains(QLatin1Char('\n')) ? Qt::AlignTop : Qt::AlignVCenter));
    }
    if (v.isInteger())
        return QString::number(v.toInteger());
    // Without a locale, floats use up to 15 significant digits, so 2.5 shows as "2.5" and 1e20 as
    // "1e+20".
    if (v.isFloat())
        return locale ? locale->formatNumber(v.toDouble()) : QString::number(v.toDouble(), 'g', 15);
    if (v.isDate())
        return locale ? locale->formatDate(v.toDate()) : v.toDate().toString(Qt::ISODate);
    return shownText(v.toText());
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= mTable.rowCount() || index.column() >= int(mFields.size()))
        return false;
    const int field = mFields[size_t(index.column())];
    // Ordinary edits need mEditable, but the CheckStateRole write below runs whatever mEditable is
    // and stores kMarked or kUnmarked.
    if (role == Qt::EditRole && mEditable) {
        std::optional<core::Value> edited = editedValue(mTable.field(field), value);
        if (!edited)
            return false;
        mTable.setValue(index.row(), field, std::move(*edited));
        return true;
    }
    if (role != Qt::CheckStateRole)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    mTable.setValue(index.row(), field, core::Value(on ? core::kMarked : core::kUnmarked));
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The check column becomes checkable and never editable, even when the model is editable.
    if (index.isValid() && !mCheckField.isEmpty() &&
        mTable.field(mFields[size_t(index.column())]).name.compare(mCheckField, Qt::CaseInsensitive) == 0)
        f |= Qt::ItemIsUserCheckable;
    else if (index.isValid() && mEditable)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1, matching view rows and not record numbers.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= int(mFields.size()))
        return {};
    const QString name = mTable.field(mFields[size_t(section)]).name;
    return mCaptions.value(name.toUpper(), name);
}

bool TableModel::isNumberText(const QString& text, const core::Locale* locale)
{
    // Texts over 40 characters, or starting with anything but a digit or '-', are refused, so "
    // 5", "+5" and ".5" are never numbers.
    if (text.isEmpty() || text.size() > 40)
        return false;
    const QChar first = text.front();
    if (!first.isDigit() && first != QLatin1Char('-'))
        return false;
    const qsizetype digits = first == QLatin1Char('-') ? 1 : 0;
    // A zero followed by another digit marks a code: "007" and "-007" are refused, while "0" and
    // "0.5" pass on to the parse.
    if (text.size() > digits + 1 && text.at(digits) == QLatin1Char('0') && text.at(digits + 1).isDigit())
        return false;
    double value = 0;
    if (locale)
        return locale->parseNumber(text, &value);
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// For example, "a\r\nb\r\n" becomes "a\nb", and a lone CR also becomes a line break.
QString TableModel::shownText(const QString& text)
{
    // Statuses end every problem with CR LF; a CR drawn as a glyph or a last empty line says nothing.
    if (!text.contains(QLatin1Char('\r')) && !text.endsWith(QLatin1Char('\n')))
        return text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    return shown;
}

} // namespace brovan::ui
