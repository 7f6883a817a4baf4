#pragma once

#include "table/field.h"

#include <QString>

namespace brovan::core {

// A field made from one filled header cell. The column is kept so that values land in the field of
// their own column even when the header row has gaps.
struct SheetField {
    QString name;       // the normalised header text
    FieldType type = FieldType::Text;
    int column = 0;     // 0-based sheet column
    QString header;     // the header text as the sheet holds it
};

} // namespace brovan::core
