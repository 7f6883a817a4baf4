/*
 * Opens an xlsx file as a zip package and reads its workbook part to find the sheets, then either
 * lists their names or streams one chosen sheet into a SheetSink. Loading checks the sheet's index
 * and kind before any other part is unpacked. It then reads the styles and shared strings in full
 * and parses the sheet part with XlsxSheetParser. Progress is reported against the unpacked sizes
 * of those three parts. A problem the parser noted is thrown as damage only after the whole part
 * is parsed, so the sink is finished only when nothing failed.
 */
#include "intake/xlsxreader.h"

#include "common/text.h"
#include "intake/inputcheck.h"
#include "intake/sheetsink.h"
#include "intake/xlsxpackage.h"
#include "intake/xlsxsheetparser.h"
#include "intake/xlsxstrings.h"
#include "intake/xlsxstyles.h"
#include "intake/zippackage.h"

namespace brovan::core {

namespace {

const XlsxPackage::Sheet& requireSheet(const ZipPackage& package, const XlsxPackage& xlsx, int sheet)
{
    const auto& sheets = xlsx.sheets();
    // The sign is checked before the size_t conversion, so -1 never wraps to a huge index; in a
    // workbook of 3 sheets, 3 fails as well because numbering starts at 0.
    if (sheet < 0 || size_t(sheet) >= sheets.size())
        throw loadError(package.file(), QStringLiteral("the workbook has no sheet %1: it has %2, numbered from 0")
                                            .arg(sheet)
                                            .arg(sheets.size()));
    const XlsxPackage::Sheet& s = sheets[size_t(sheet)];
    if (s.part.isEmpty())
        throw loadError(package.file(),
                        QStringLiteral("the workbook names sheet '%1' but does not contain it").arg(messageExcerpt(s.name)),
                        s.name);
    // An empty table would say nothing of what the sheet is.
    if (s.kind == XlsxPackage::SheetKind::Chart)
        throw loadError(package.file(), QStringLiteral("sheet '%1' is a chart, not a table").arg(messageExcerpt(s.name)),
                        s.name);
    if (s.kind == XlsxPackage::SheetKind::Dialog)
        throw loadError(package.file(), QStringLiteral("sheet '%1' is a dialog, not a table").arg(messageExcerpt(s.name)),
                        s.name);
    return s;
}

// Runs before requireSheet, so a workbook without sheets gets its own message rather than one
// saying sheet 0 is missing.
void requireSheets(const ZipPackage& package, const XlsxPackage& xlsx)
{
    if (xlsx.sheets().empty())
        throw loadError(package.file(), QStringLiteral("the workbook holds no sheet"));
}

} // namespace

XlsxReader::XlsxReader(Locale locale) : mLocale(std::move(locale)) {}

QStringList XlsxReader::listSheets(const QString& file) const
{
    const ZipPackage package(file, QStringLiteral("xlsx"));
    package.requireWorkbook();
    const XlsxPackage xlsx(package);
    requireSheets(package, xlsx);
    return xlsx.sheetNames();
}

void XlsxReader::load(const QString& file, int sheet, SheetSink& sink) const
{
    ZipPackage package(file, QStringLiteral("xlsx"));
    package.requireWorkbook();
    const XlsxPackage xlsx(package);
    requireSheets(package, xlsx);
    const XlsxPackage::Sheet& target = requireSheet(package, xlsx, sheet);
    sink.setSheet(target.name);

    // The parts read from here on, styles and shared strings included: a table of strings can
    // be as large as the sheet.
    qint64 total = 0;
    // A part name that is empty or not found in the directory adds nothing, so the total counts
    // only parts that will actually be unpacked.
    for (const QString& part : {xlsx.stylesPart(), xlsx.sharedStringsPart(), target.part})
        if (const ZipDirectory::Entry* entry = part.isEmpty() ? nullptr : package.directory().find(part))
            total += entry->unpackedSize;
    qint64 done = 0;
    package.onUnpacked([&](qint64 bytes) { sink.readAt(done += bytes, total); });

    const XlsxStyles styles(package, xlsx.stylesPart());
    const XlsxSharedStrings strings(package, xlsx.sharedStringsPart());
    const QDate origin = xlsx.uses1904Dates() ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const ZipDirectory::Entry* entry = package.directory().find(target.part);
    // The part's unpacked size lets the parser cap the rows it reserves for a dimension element;
    // it is 0 when the entry is missing.
    XlsxSheetParser parser(sink, strings, styles, mLocale, origin, entry ? entry->unpackedSize : 0);
    package.parse(target.part, parser);
    // The parser notes a problem instead of throwing, so the rest of the part is still parsed; the
    // note turns into a damage error here, and sink.finish is never reached.
    if (!parser.problem().isEmpty())
        throw package.damaged(parser.problem());
    sink.finish();
}

} // namespace brovan::core
