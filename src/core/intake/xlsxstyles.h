#pragma once

#include "intake/numberformat.h"

#include <vector>

namespace brovan::core {

class ZipPackage;

// What the cell formats of an xlsx workbook make of numbers: for each cell format (the s of a
// cell) whether it shows a date, a time, an elapsed time or a plain number. Fonts, fills and
// borders say nothing about a value and are passed over.
class XlsxStyles {
public:
    XlsxStyles() = default;
    // Reads the styles part; an empty part name gives plain numbers everywhere.
    XlsxStyles(const ZipPackage& package, const QString& part);

    // The format lives as long as the styles do, so its address tells formats apart.
    const NumberFormat& formatOf(int cellFormat) const
    {
        return cellFormat >= 0 && size_t(cellFormat) < mFormats.size() ? mFormats[size_t(cellFormat)] : mPlain;
    }

private:
    std::vector<NumberFormat> mFormats;
    NumberFormat mPlain;
};

} // namespace brovan::core
