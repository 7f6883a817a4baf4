#pragma once

#include "table/field.h"

#include <QString>

#include <functional>
#include <vector>

namespace brovan::core {

class Table;

// A field made from one filled header cell. The column is kept so that values land in the field of
// their own column even when the header row has gaps.
struct SheetField {
    QString name;       // the normalised header text
    FieldType type = FieldType::Text;
    int column = 0;     // 0-based sheet column
    QString header;     // the header text as the sheet holds it
};

// Called once the header fields are in the table and before any record is read, so a caller can
// refuse the sheet or append fields of its own.
using BeforeRecords = std::function<void(Table&, const std::vector<SheetField>&)>;

} // namespace brovan::core
