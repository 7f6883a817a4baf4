/*
 * Builds the reader for a file kind. xlsx, ods and xls each get a reader of their own, while
 * delimited text is wrapped as a workbook of one sheet captioned with the file's base name.
 */
#include "intake/workbookreader.h"

#include "intake/delimitedreader.h"
#include "intake/inputcheck.h"
#include "intake/odsreader.h"
#include "intake/sheetsink.h"
#include "intake/xlsreader.h"
#include "intake/xlsxreader.h"

#include <QFileInfo>

namespace brovan::core {

namespace {

// Delimited text as a workbook of one sheet named after the file.
class DelimitedWorkbookReader final : public WorkbookReader {
public:
    explicit DelimitedWorkbookReader(QChar delimiter) : mDelimiter(delimiter) {}

    QStringList listSheets(const QString& file) const override
    {
        requireReadableFile(file);
        return {QFileInfo(file).completeBaseName()};
    }

    void load(const QString& file, int sheet, SheetSink& sink) const override
    {
        // Only sheet index 0 exists, matching the single caption that listSheets returns.
        if (sheet != 0)
            throw loadError(file, QStringLiteral("delimited text has one sheet only, not a sheet %1").arg(sheet));
        // The caption is set before reading so that errors the sink throws during the read name
        // this sheet; finish then settles the header and appends the trailing rows.
        sink.setSheet(QFileInfo(file).completeBaseName());
        DelimitedReader::read(file, mDelimiter, sink);
        sink.finish();
    }

private:
    QChar mDelimiter;
};

} // namespace

std::unique_ptr<WorkbookReader> makeWorkbookReader(const FileKind& kind, const Locale& locale)
{
    switch (kind.format) {
    case FileFormat::Delimited: return std::make_unique<DelimitedWorkbookReader>(kind.delimiter);
    case FileFormat::Xlsx: return std::make_unique<XlsxReader>(locale);
    case FileFormat::Ods: return std::make_unique<OdsReader>(locale);
    case FileFormat::Xls: return std::make_unique<XlsReader>(locale);
    }
    // Reached only for a format value that no case names, and the caller then gets a null reader.
    return nullptr;
}

} // namespace brovan::core
