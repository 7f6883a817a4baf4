/*
 * Args consumes a command's words as they are read. option and flag remove the words they match,
 * positional takes the next bare word, and finish refuses anything left over. A command must
 * therefore read every option and positional before it calls finish.
 */
#include "cli.h"

namespace brovan::cli {

// Only the first match is taken. For ["--to","5"] both words are removed, and for "--to=5" the
// single word is removed. A "--to" with nothing after it throws.
std::optional<QString> Args::option(const QString& name)
{
    for (int i = 0; i < mArgs.size(); ++i) {
        if (mArgs[i] == name) {
            if (i + 1 >= mArgs.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(name));
            const QString value = mArgs[i + 1];
            mArgs.remove(i, 2);
            return value;
        }
        if (mArgs[i].startsWith(name + QLatin1Char('='))) {
            const QString value = mArgs[i].mid(name.size() + 1);
            mArgs.remove(i);
            return value;
        }
    }
    return std::nullopt;
}

bool Args::flag(const QString& name)
{
    return mArgs.removeOne(name);
}

QString Args::positional(const QString& what)
{
    for (int i = 0; i < mArgs.size(); ++i) {
        // The word right after "--" is positional even if it starts with "--". Only that word is
        // removed, so "--" stays for the next call, and finish ignores it.
        if (mArgs[i] == QLatin1String("--")) {
            if (i + 1 < mArgs.size()) {
                const QString value = mArgs[i + 1];
                mArgs.remove(i + 1);
                return value;
            }
            break;
        }
        if (!mArgs[i].startsWith(QLatin1String("--")) || mArgs[i] == QLatin1String("-")) {
            const QString value = mArgs[i];
            mArgs.remove(i);
            return value;
        }
    }
    throw UsageError(QStringLiteral("missing %1").arg(what));
}

// An absent option gives the fallback. Text such as "3.5" or "x" throws.
int Args::integerOption(const QString& name, int fallback)
{
    const auto text = option(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int n = text->toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 needs a whole number, not '%2'").arg(name, *text));
    return n;
}

void Args::finish() const
{
    QStringList rest = mArgs;
    rest.removeAll(QStringLiteral("--"));
    if (!rest.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument '%1'").arg(rest.first()));
}

} // namespace brovan::cli
