#include "options/optionsstore.h"

#include "common/appinfo.h"
#include "common/error.h"
#include "common/platform.h"
#include "common/text.h"
#include "table/datapacket.h"
#include "table/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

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

int fieldOf(const Table& table, const QString& name, const QString& file)
{
    const int index = table.fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("The options file %1 has no field %2").arg(file, name), at(file));
    return index;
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

namespace {

// The options of the file as last parsed. A verification run reads a switch for every line, so the
// file is parsed again only when its size or time stamps say it has changed since. The stamps come
// from the file system itself: QFileInfo's times go through the time zone on every call.
struct ParsedOptions {
    QString file;
    FileStamp stamp;
    QHash<QString, QString> contentByKey; // upper-case key -> content of its first row
};

QMutex gParsedMutex;
ParsedOptions gParsed;

// File time stamps move in clock ticks of several milliseconds, so a write of ours within one tick
// would go unseen; our own writes therefore drop the parse outright.
void forgetParsedOptions()
{
    const QMutexLocker lock(&gParsedMutex);
    gParsed = {};
}

} // namespace

QString readOption(const QString& file, const QString& key)
{
    const FileStamp stamp = fileStamp(file);
    const QMutexLocker lock(&gParsedMutex);
    ParsedOptions& parsed = gParsed;
    if (!(parsed.file == file && parsed.stamp == stamp)) {
        parsed = {};
        Table table;
        loadOptionsFile(table, file);
        const int description = fieldOf(table, kOptionDescription, file);
        const int content = fieldOf(table, kOptionContent, file);
        ParsedOptions fresh;
        // Backwards, so that of two rows with one key the first one counts.
        for (int r = table.recordCount() - 1; r >= 0; --r)
            fresh.contentByKey[upperAscii(table.at(r, description).toText())] = table.at(r, content).toText();
        fresh.file = file;
        fresh.stamp = stamp;
        parsed = std::move(fresh);
    }
    return parsed.contentByKey.value(upperAscii(key));
}

void writeOption(const QString& file, const QString& key, const QString& value, const QString& type)
{
    Table table;
    loadOptionsFile(table, file);
    const int seq = fieldOf(table, kOptionSeq, file);
    const int typeField = fieldOf(table, kOptionType, file);
    const int description = fieldOf(table, kOptionDescription, file);
    const int content = fieldOf(table, kOptionContent, file);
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
    table.mergeChangeLog();
    const QByteArray bytes = DataPacket::write(table);
    // The new content goes to a temporary file beside the old one and replaces it only when
    // complete, so a crash or a full disk never leaves a truncated options file.
    forgetParsedOptions();
    struct Forget {
        ~Forget() { forgetParsedOptions(); }
    } forgetAfter;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write the options file %1: %2").arg(file, out.errorString()), at(file));
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw Error(QStringLiteral("Cannot write the options file %1: %2").arg(file, out.errorString()), at(file));
}

namespace {

Error notANumber(const QString& file, const QString& key, const QString& text, const QString& expected)
{
    return Error(QStringLiteral("The option \"%1\" in %2 must be %3, but it is '%4'%5")
                     .arg(key, file, expected, text, text.isEmpty() ? QStringLiteral(" (missing or empty)") : QString()),
                 at(file, key));
}

} // namespace

int readIntegerOption(const QString& file, const QString& key)
{
    const QString text = readOption(file, key);
    bool ok = false;
    const int n = trimBlanks(text).toInt(&ok);
    if (!ok)
        throw notANumber(file, key, text, QStringLiteral("a whole number"));
    return n;
}

bool readSwitchOption(const QString& file, const QString& key)
{
    const QString text = readOption(file, key);
    bool ok = false;
    const double n = trimBlanks(text).toDouble(&ok);
    if (!ok)
        throw notANumber(file, key, text, QStringLiteral("a number (1 for on)"));
    return n == 1;
}

} // namespace brovan::core
