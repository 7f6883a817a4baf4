#pragma once

#include <QChar>
#include <QString>

namespace brovan::core {

// The readers there are, one for each format.
enum class FileFormat { Delimited, Xlsx, Ods, Xls };

// How a file is read: its format, and for delimited text the character that splits its values.
struct FileKind {
    FileFormat format = FileFormat::Delimited;
    QChar delimiter;
};

// A given separator makes any file delimited text split at the separator's first character, a tab
// or a blank too. An empty one reads the file by its extension: .xlsx and .xlsm, .ods, .xls, and .csv
// split at commas. Throws Error "Unsupported document format" naming the file for any other extension.
FileKind fileKindOf(const QString& file, const QString& separator);

// Whether the file's name marks it as delimited text (.csv, .txt) whose separator, unless one is
// given, is the option "CSVChar".
bool takesSeparatorOption(const QString& file);

} // namespace brovan::core
