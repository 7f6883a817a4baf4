/*
 * Picks the reader for a file: a given separator forces delimited text, otherwise the lower-cased
 * suffix of the file name chooses the format. takesSeparatorOption uses the same suffix test.
 */
#include "intake/filekind.h"

#include "intake/inputcheck.h"

#include <QFileInfo>

namespace brovan::core {

namespace {

enum class Extension { Xlsx, Ods, Xls, Csv, Txt, Other };

Extension extensionOf(const QString& file)
{
    // QFileInfo::suffix is the text after the last dot, lower-cased here, so "Book.XLSX" counts as
    // xlsx, and a name without a dot gives Other.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return Extension::Xlsx;
    if (suffix == QLatin1String("ods"))
        return Extension::Ods;
    if (suffix == QLatin1String("xls"))
        return Extension::Xls;
    if (suffix == QLatin1String("csv"))
        return Extension::Csv;
    if (suffix == QLatin1String("txt"))
        return Extension::Txt;
    return Extension::Other;
}

} // namespace

FileKind fileKindOf(const QString& file, const QString& separator)
{
    // Only an empty separator means "by the extension": a tab or a blank is a separator like any other.
    if (!separator.isEmpty())
        return {FileFormat::Delimited, separator.at(0)};
    switch (extensionOf(file)) {
    case Extension::Xlsx: return {FileFormat::Xlsx, QChar()};
    case Extension::Ods: return {FileFormat::Ods, QChar()};
    case Extension::Xls: return {FileFormat::Xls, QChar()};
    case Extension::Csv: return {FileFormat::Delimited, QLatin1Char(',')};
    // A .txt file has no default separator: without one given, it falls through to the same error
    // as an unknown extension.
    case Extension::Txt:
    case Extension::Other: break;
    }
    throw loadError(file, QStringLiteral("Unsupported document format"));
}

bool takesSeparatorOption(const QString& file)
{
    const Extension extension = extensionOf(file);
    return extension == Extension::Csv || extension == Extension::Txt;
}

} // namespace brovan::core
