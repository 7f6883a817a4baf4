/*
 * Loads the options table once and keeps a map from upper-cased DESCRIPTION to CONTENT text, from
 * which text, whole-number and switch readings are taken; a content that does not parse gives an
 * error naming the option and the file.
 */
#include "options/optionssnapshot.h"

#include "common/error.h"
#include "common/text.h"
#include "options/optionsstore.h"
#include "table/table.h"

namespace brovan::core {

namespace {

// Empty text, which is also what a missing row gives, gets a note appended to the message.
Error notANumber(const QString& file, const QString& key, const QString& text, const QString& expected)
{
    ErrorLocation where;
    where.file = file;
    where.option = key;
    return Error(QStringLiteral("The option \"%1\" in %2 must be %3, but it is '%4'%5")
                     .arg(key, file, expected, messageExcerpt(text),
                          text.isEmpty() ? QStringLiteral(" (missing or empty)") : QString()),
                 where);
}

} // namespace

OptionsSnapshot OptionsSnapshot::read(const QString& file)
{
    Table table;
    loadOptionsFile(table, file);
    const int description = requireOptionField(table, kOptionDescription, file);
    const int content = requireOptionField(table, kOptionContent, file);
    OptionsSnapshot snapshot;
    snapshot.mFile = file;
    // Backwards, so that of two rows with one key the first one counts.
    for (int r = table.recordCount() - 1; r >= 0; --r)
        snapshot.mContentByKey[upperAscii(table.at(r, description).toText())] = table.at(r, content).toText();
    return snapshot;
}

QString OptionsSnapshot::text(const QString& key) const
{
    return mContentByKey.value(upperAscii(key));
}

int OptionsSnapshot::integer(const QString& key) const
{
    const QString content = text(key);
    bool ok = false;
    // Blanks around the content are trimmed first, so " 12 " reads as 12, while "12.0" fails
    // toInt.
    const int n = trimBlanks(content).toInt(&ok);
    if (!ok)
        throw notANumber(mFile, key, content, QStringLiteral("a whole number"));
    return n;
}

bool OptionsSnapshot::isOn(const QString& key) const
{
    const QString content = text(key);
    bool ok = false;
    const double n = trimBlanks(content).toDouble(&ok);
    if (!ok)
        throw notANumber(mFile, key, content, QStringLiteral("a number (1 for on)"));
    // Any decimal spelling of one counts, so "1.0" is on, while "0" or "2" is off without an
    // error.
    return n == 1;
}

} // namespace brovan::core
