#pragma once

#include "common/locale.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// xlsx workbooks through liborcus's import interfaces: the cells of the chosen sheet go straight
// into a SheetSink, without building orcus's own document model.
class OrcusReader {
public:
    explicit OrcusReader(Locale locale);

    // The sheet captions in workbook order, read from the workbook's sheet list alone. Throws
    // Error naming the file when it is not an xlsx workbook.
    QStringList listSheets(const QString& file) const;

    struct Result {
        int sheetCount = 0;
        QString sheetName;          // of the chosen sheet, empty when there is none
        bool activeSheetHasColumns = false;
    };
    // Streams sheet `sheet` into the sink and finishes it. Throws Error naming the file when the
    // file cannot be read; the sink may then hold part of the sheet.
    Result load(const QString& file, int sheet, SheetSink& sink) const;

private:
    void checkArchive(const QString& file) const;
    // Throws Error when an entry does not unpack to what its checksum says, or the part holding
    // the sheet breaks off.
    void checkEntries(const QString& file, int sheet) const;
    QString formatName() const;

    Locale mLocale;
};

} // namespace brovan::core
