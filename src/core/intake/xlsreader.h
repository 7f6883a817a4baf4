#pragma once

#include "common/locale.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// xls workbooks. BIFF8 (Excel 97 and later) goes through BiffReader, which gives formula results,
// booleans and the active sheet, and reads large files in a fraction of FreeXL's time (FreeXL turns
// each date cell into a date one day at a time). Older versions go through FreeXL, whose formula
// cells come back empty and whose first sheet stands for the active one.
class XlsReader {
public:
    explicit XlsReader(Locale locale);

    // Throws Error naming the file when it is not an xls workbook.
    QStringList listSheets(const QString& file) const;
    // Feeds sheet `sheet` to the sink and finishes it. Returns whether the active sheet has any
    // column. Throws Error naming the file.
    bool load(const QString& file, int sheet, SheetSink& sink) const;

private:
    Locale mLocale;
};

} // namespace brovan::core
