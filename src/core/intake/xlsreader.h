#pragma once

#include "common/locale.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// xls workbooks (BIFF) through FreeXL. FreeXL tells dates and times from the cells' formats; it
// reads no formula results, so formula cells come back empty.
class XlsReader {
public:
    explicit XlsReader(Locale locale);

    // Throws Error naming the file when it is not an xls workbook.
    QStringList listSheets(const QString& file) const;
    // Feeds sheet `sheet` to the sink and finishes it. Returns whether the first sheet, the one
    // that stands for the active sheet, has any column. Throws Error naming the file.
    bool load(const QString& file, int sheet, SheetSink& sink) const;

private:
    Locale mLocale;
};

} // namespace brovan::core
