/*
 * Reads and writes the saved From and To record positions as text values in the user settings.
 * Each loader opens its own settings store and parses one key through the shared helper, and the
 * load of a full range opens the store twice. The save writes both keys, syncs, and then checks
 * the store's status.
 */
#include "intake/savedrange.h"

#include "common/error.h"
#include "common/text.h"
#include "common/usersettings.h"

#include <QSettings>

namespace brovan::core {

namespace {

int positionOf(const QSettings& store, const QString& key)
{
    const QString text = store.value(key).toString();
    // A key that was never saved comes back as an empty string, so it reads as 1 rather than
    // failing.
    if (text.isEmpty())
        return 1;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        ErrorLocation where;
        where.option = key;
        throw Error(QStringLiteral("The saved record position %1 \"%2\" is not a whole number").arg(key, messageExcerpt(text)), where);
    }
    return value;
}

} // namespace

SavedRange SavedRange::load()
{
    SavedRange range;
    range.from = loadFrom();
    range.to = loadTo();
    return range;
}

int SavedRange::loadFrom() { return positionOf(*openUserSettings(), QStringLiteral("FromPosition")); }

int SavedRange::loadTo() { return positionOf(*openUserSettings(), QStringLiteral("ToPosition")); }

void SavedRange::save() const
{
    const std::unique_ptr<QSettings> store = openUserSettings();
    store->setValue(QStringLiteral("FromPosition"), QString::number(from));
    store->setValue(QStringLiteral("ToPosition"), QString::number(to));
    // Syncing before reading the status makes a failed write show up now rather than on a later
    // flush.
    store->sync();
    if (store->status() != QSettings::NoError)
        throw Error(QStringLiteral("The record positions cannot be saved to %1").arg(store->fileName()));
}

} // namespace brovan::core
