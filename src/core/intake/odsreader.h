#pragma once

#include "common/locale.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// ods workbooks, read straight from the package: content.xml is unpacked and parsed piece by piece
// and never held whole, and the cells of the chosen sheet go to the sink as they come. Each cell
// gives its value, not its shown text: numbers in plain decimal form, dates and times as the
// locale's short forms, formula cells by their result. settings.xml says which sheet is active.
class OdsReader {
public:
    explicit OdsReader(Locale locale);

    // The sheet names in workbook order. Throws Error naming the file when it is not an ods
    // workbook or holds no sheet.
    QStringList listSheets(const QString& file) const;
    // Feeds sheet `sheet` to the sink and finishes it. Returns whether the sheet the file marks
    // active has any column. Throws Error naming the file; the sink may then hold part of the sheet.
    bool load(const QString& file, int sheet, SheetSink& sink) const;

private:
    Locale mLocale;
};

} // namespace brovan::core
