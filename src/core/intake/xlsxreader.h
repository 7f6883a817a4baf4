#pragma once

#include "common/locale.h"
#include "intake/workbookreader.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// xlsx workbooks (transitional and strict), read by streaming: the workbook, styles and shared
// strings first, then the chosen sheet's part, unpacked and parsed piece by piece straight into
// the sink, so memory does not grow with the sheet's XML.
class XlsxReader final : public WorkbookReader {
public:
    explicit XlsxReader(Locale locale);

    // The sheet captions in workbook order, from the workbook part alone. Throws Error naming the
    // file when it is not an xlsx workbook, is damaged, or holds no sheet.
    QStringList listSheets(const QString& file) const override;
    // Feeds sheet `sheet` to the sink and finishes it. Throws Error naming the file when the file
    // cannot be read, the sheet does not exist, or the workbook names a sheet whose part it lacks.
    void load(const QString& file, int sheet, SheetSink& sink) const override;

private:
    Locale mLocale;
};

} // namespace brovan::core
