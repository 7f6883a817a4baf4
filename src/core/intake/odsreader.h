#pragma once

#include "common/locale.h"
#include "intake/workbookreader.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// ods workbooks, read straight from the package: content.xml is unpacked and parsed piece by piece
// and never held whole, and the cells of the chosen sheet go to the sink as they come. Each cell
// gives its value, not its shown text: numbers in plain decimal form, dates and times as the
// locale's short forms, durations whose style does not wrap at a day as that style lays them out,
// formula cells by their result, or by the error's text when the result is an error.
class OdsReader final : public WorkbookReader {
public:
    explicit OdsReader(Locale locale);

    // The sheet names in workbook order. Throws Error naming the file when it is not an ods
    // workbook or holds no sheet.
    QStringList listSheets(const QString& file) const override;
    // Feeds sheet `sheet` to the sink and finishes it. Throws Error naming the file; the sink may
    // then hold part of the sheet.
    void load(const QString& file, int sheet, SheetSink& sink) const override;

private:
    Locale mLocale;
};

} // namespace brovan::core
