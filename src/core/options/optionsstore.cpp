#include "options/optionsstore.h"

#include "options/optionssnapshot.h"

#include "common/appinfo.h"
#include "common/error.h"
#include "common/platform.h"
#include "common/text.h"
#include "table/datapacket.h"
#include "table/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace brovan::core {

namespace {

ErrorLocation at(const QString& file, const QString& option = {})
{
    ErrorLocation where;
    where.file = file;
    where.option = option;
    return where;
}

// The first record, in file order, whose description matches the key.
int findKey(const Table& table, int description, const QString& key)
{
    const QString wanted = upperAscii(key);
    for (int r = 0; r < table.recordCount(); ++r)
        if (upperAscii(table.at(r, description).toText()) == wanted)
            return r;
    return -1;
}

Value contentValue(const Field& field, const QString& text)
{
    switch (field.type) {
    case FieldType::Blob: return Value(text.toUtf8());
    case FieldType::Integer: return Value(text.toLongLong());
    case FieldType::Float: return Value(text.toDouble());
    default: return Value(text);
    }
}

} // namespace

int requireOptionField(const Table& table, const QString& name, const QString& file)
{
    const int index = table.fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("The options file %1 has no field %2").arg(file, name), at(file));
    return index;
}

QString defaultOptionsFile()
{
    const FileLayout layout = currentFileLayout();
    if (layout.installed) {
        const QString defaults = QDir(layout.sharedFolder).filePath(QStringLiteral("ProjectOptions.default"));
        provideOptionsFile(layout.optionsFile, defaults);
    }
    return layout.optionsFile;
}

bool provideOptionsFile(const QString& file, const QString& defaults)
{
    if (QFileInfo::exists(file))
        return true;
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    // QFile::copy never replaces a file: when two first runs race, the one that lost finds the
    // winner's copy in place, which is as good as its own.
    if (!QFile::copy(defaults, file))
        return QFileInfo::exists(file);
    // The copy takes the permissions of the shipped file, which may be read-only.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void loadOptionsFile(Table& table, const QString& file)
{
    QFile f(file);
    if (!f.exists())
        throw Error(QStringLiteral("Cannot open the options file %1: it does not exist").arg(file), at(file));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open the options file %1: %2").arg(file, f.errorString()), at(file));
    DataPacket::read(f.readAll(), table, file);
}

QString readOption(const QString& file, const QString& key)
{
    return OptionsSnapshot::read(file).text(key);
}

void writeOption(const QString& file, const QString& key, const QString& value, const QString& type)
{
    Table table;
    loadOptionsFile(table, file);
    const int seq = requireOptionField(table, kOptionSeq, file);
    const int typeField = requireOptionField(table, kOptionType, file);
    const int description = requireOptionField(table, kOptionDescription, file);
    const int content = requireOptionField(table, kOptionContent, file);
    int record = findKey(table, description, key);
    if (record < 0) {
        const int number = nextFreeSeq(table, table.field(seq).name).value_or(0);
        record = table.appendRecord();
        table.set(record, seq, Value(number));
        table.set(record, typeField, Value(type));
        table.set(record, description, Value(key));
    }
    table.set(record, content, contentValue(table.field(content), value));
    saveOptionsFile(table, file);
}

std::optional<int> nextFreeSeq(const Table& table, const QString& field)
{
    const int index = table.requireField(field);
    std::vector<bool> taken(100000, false);
    for (int r = 0; r < table.recordCount(); ++r) {
        bool ok = false;
        const QString text = table.at(r, index).toText();
        const int n = text.toInt(&ok);
        // Only the plain decimal text of a number takes it, as "007" does not take 7.
        if (ok && n > 0 && n < 100000 && QString::number(n) == text)
            taken[size_t(n)] = true;
    }
    for (int i = 1; i <= 99999; ++i)
        if (!taken[size_t(i)])
            return i;
    return std::nullopt;
}

void saveOptionsFile(Table& table, const QString& file)
{
    const QByteArray bytes = DataPacket::write(table);
    // A crash or a full disk must never leave a truncated options file: every later step would
    // fail on it.
    if (const auto failure = replaceFile(file, bytes))
        throw Error(QStringLiteral("Cannot write the options file %1: %2").arg(file, *failure), at(file));
}

QString separatorFromOption(const QString& content)
{
    // The memo editor easily adds a line break after what was typed.
    QString typed = content;
    typed.remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    if (typed == QLatin1String("\t") || typed == QLatin1String("\\t"))
        return QStringLiteral("\t");
    return trimBlanks(content).left(1);
}

int readIntegerOption(const QString& file, const QString& key)
{
    return OptionsSnapshot::read(file).integer(key);
}

bool readSwitchOption(const QString& file, const QString& key)
{
    return OptionsSnapshot::read(file).isOn(key);
}

} // namespace brovan::core
