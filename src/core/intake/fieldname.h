#pragma once

#include <QString>

namespace brovan::core {

// The field name of a header text: ASCII upper case, every space removed, and the 13 characters
// that field names cannot hold (line feed, carriage return, " ( ) * / : < > ? \ |) removed.
// The text is not trimmed otherwise, so a header of only such characters gives an empty name.
QString fieldNameOf(const QString& headerText);

// Names containing ATTACH, NOTE, DESCRIPTION3 or DESC3 hold long texts.
bool isMemoFieldName(const QString& fieldName);

} // namespace brovan::core
