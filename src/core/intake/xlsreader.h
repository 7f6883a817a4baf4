#pragma once

#include "common/locale.h"
#include "intake/workbookreader.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// xls workbooks of Excel 5 and later (BIFF5, BIFF7 and BIFF8), read by BiffReader with formula
// results and booleans.
class XlsReader final : public WorkbookReader {
public:
    explicit XlsReader(Locale locale);

    // Throws Error naming the file when it is not an xls workbook that can be read.
    QStringList listSheets(const QString& file) const override;
    // Feeds sheet `sheet` to the sink and finishes it. Throws Error naming the file.
    void load(const QString& file, int sheet, SheetSink& sink) const override;

private:
    Locale mLocale;
};

} // namespace brovan::core
