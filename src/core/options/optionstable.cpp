/*
 * Builds, opens and checks the options file as an editable Table, and judges CONTENT against a
 * row's TYPE. loadOptionsForEditing either creates a new file through createOptionsFile, or loads
 * the existing one and runs requireOptionsFields. requireOptionsFields checks each of the four
 * fields through requireField before any edit could be saved over the file. optionContentProblem
 * does not touch the table and looks only at the text it is given.
 */
#include "options/optionstable.h"

#include "common/error.h"
#include "options/optionsstore.h"
#include "table/table.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace brovan::core {

namespace {

// Plain words for a field type, used only in the refusal message of requireField.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Memo: return QStringLiteral("memo text");
    case FieldType::Integer: return QStringLiteral("whole numbers");
    case FieldType::Float: return QStringLiteral("numbers");
    case FieldType::Date: return QStringLiteral("dates");
    case FieldType::Blob: return QStringLiteral("binary data");
    }
    return {};
}

// The table is edited in place and written back whole, so a file whose table cannot be edited as
// an options table is refused before anything could overwrite it.
void requireField(const Table& table, const QString& file, const QString& name,
                  std::initializer_list<FieldType> allowed)
{
    ErrorLocation where = ErrorLocation::ofFile(file);
    where.column = name;
    const int index = table.fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Cannot edit the options file %1: it has no field %2").arg(file, name), where);
    const FieldType type = table.field(index).type;
    // The message names only the first allowed type, so each list puts the expected type first: a
    // SEQ holding dates reads "holds dates, not whole numbers".
    if (std::find(allowed.begin(), allowed.end(), type) == allowed.end())
        throw Error(QStringLiteral("Cannot edit the options file %1: its field %2 holds %3, not %4")
                        .arg(file, name, typeName(type), typeName(*allowed.begin())),
                    where);
}

} // namespace

void createOptionsFile(Table& table, const QString& file)
{
    table.addField(kOptionSeq, FieldType::Integer);
    table.addField(kOptionType, FieldType::Text, 10);
    table.addField(kOptionDescription, FieldType::Text, 200);
    // The widths of TYPE and DESCRIPTION go into the packet as WIDTH. CONTENT starts as binary
    // data, which requireOptionsFields also accepts as memo or text.
    table.addField(kOptionContent, FieldType::Blob);
    // The folders must exist before saveOptionsFile writes. mkpath's result is not checked, so a
    // folder that cannot be made shows up as saveOptionsFile's error naming the file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    saveOptionsFile(table, file);
}

void requireOptionsFields(const Table& table, const QString& file)
{
    requireField(table, file, kOptionSeq, {FieldType::Integer});
    requireField(table, file, kOptionType, {FieldType::Text, FieldType::Memo});
    requireField(table, file, kOptionDescription, {FieldType::Text, FieldType::Memo});
    requireField(table, file, kOptionContent, {FieldType::Blob, FieldType::Memo, FieldType::Text});
}

void loadOptionsForEditing(Table& table, const QString& file)
{
    // A missing file is not an error here: the table gets the four fields and an empty file is
    // written at once.
    if (!QFileInfo::exists(file)) {
        createOptionsFile(table, file);
        return;
    }
    loadOptionsFile(table, file);
    requireOptionsFields(table, file);
}

QString optionContentProblem(const QString& type, const QString& content)
{
    // Blank content fits any type, so a row can always be cleared.
    const QString text = content.trimmed();
    if (text.isEmpty())
        return {};
    if (type.compare(QLatin1String("Integer"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        text.toLongLong(&ok);
        if (!ok)
            return QStringLiteral("'%1' is not a whole number").arg(content);
    } else if (type.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0) {
        // The written form is checked first, so text in another layout gets the message about
        // dd/mm/yyyy. A day 31 in February passes the form and then fails as a calendar date.
        static const QRegularExpression kDateForm(QStringLiteral(R"(^\d{1,2}/\d{1,2}/\d{4}$)"));
        if (!kDateForm.match(text).hasMatch())
            return QStringLiteral("'%1' is not a date written dd/mm/yyyy").arg(content);
        if (!QDate::fromString(text, kOptionDateFormat).isValid())
            return QStringLiteral("'%1' is not a date of the calendar").arg(content);
    }
    // TYPEs other than Integer and Date accept any content.
    return {};
}

} // namespace brovan::core
