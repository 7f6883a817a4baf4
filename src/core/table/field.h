#pragma once

#include <QString>

namespace brovan::core {

enum class FieldType { Text, Memo, Integer, Float, Date, Blob };

// A column of a Table. The size of a text field is what the data packet records as its width;
// it never cuts a value.
struct Field {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;
};

} // namespace brovan::core
