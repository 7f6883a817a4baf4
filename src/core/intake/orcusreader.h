#pragma once

#include "common/locale.h"

#include <QString>
#include <QStringList>

namespace brovan::core {

class SheetSink;

// xlsx and ods workbooks through liborcus's import interfaces: the cells of the chosen sheet go
// straight into a SheetSink, without building orcus's own document model.
//
// What orcus 0.17 leaves out of ods files: it marks no sheet active (the first sheet stands for
// the active one), passes no text result of a formula (such cells stay empty), and passes time,
// percentage and currency cells only as their shown text, from which the value is read back.
class OrcusReader {
public:
    enum class Format { Xlsx, Ods };

    OrcusReader(Format format, Locale locale);

    // The sheet captions in workbook order, read from the workbook's sheet list alone (xlsx) or
    // without keeping any cell (ods). Throws Error naming the file when it is not such a workbook.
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

    Format mFormat;
    Locale mLocale;
};

} // namespace brovan::core
