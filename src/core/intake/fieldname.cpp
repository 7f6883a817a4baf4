/*
 * Turns header texts into field names by upper-casing ASCII letters and dropping the listed
 * characters, and decides by substring match which field names are memo fields.
 */
#include "intake/fieldname.h"

#include "common/text.h"

namespace brovan::core {

QString fieldNameOf(const QString& headerText)
{
    const QString upper = upperAscii(headerText);
    QString name;
    name.reserve(upper.size());
    for (QChar c : upper) {
        switch (c.unicode()) {
        // Code units 10 and 13 are line feed and carriage return; each listed unit is dropped, not
        // replaced, so "A B" becomes "AB". A tab is kept.
        case 10: case 13: case ' ': case '"': case '(': case ')': case '*': case '/':
        case ':': case '<': case '>': case '?': case '\\': case '|':
            break;
        default:
            name.append(c);
        }
    }
    return name;
}

bool isMemoFieldName(const QString& fieldName)
{
    // DESCRIPTION3 contains neither DESC3 nor NOTE, so all four are needed.
    for (const char* part : {"ATTACH", "NOTE", "DESCRIPTION3", "DESC3"})
        if (fieldName.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace brovan::core
