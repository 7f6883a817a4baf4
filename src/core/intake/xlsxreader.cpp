#include "intake/xlsxreader.h"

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
    if (sheet < 0 || size_t(sheet) >= sheets.size())
        throw loadError(package.file(), QStringLiteral("the workbook has no sheet %1: it has %2, numbered from 0")
                                            .arg(sheet)
                                            .arg(sheets.size()));
    const XlsxPackage::Sheet& s = sheets[size_t(sheet)];
    if (s.part.isEmpty())
        throw loadError(package.file(), QStringLiteral("the workbook names sheet '%1' but does not contain it").arg(s.name),
                        s.name);
    return s;
}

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
    const ZipPackage package(file, QStringLiteral("xlsx"));
    package.requireWorkbook();
    const XlsxPackage xlsx(package);
    requireSheets(package, xlsx);
    const XlsxPackage::Sheet& target = requireSheet(package, xlsx, sheet);
    sink.setSheet(target.name);

    const XlsxStyles styles(package, xlsx.stylesPart());
    const XlsxSharedStrings strings(package, xlsx.sharedStringsPart());
    const QDate origin = xlsx.uses1904Dates() ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const ZipDirectory::Entry* entry = package.directory().find(target.part);
    XlsxSheetParser parser(sink, strings, styles, mLocale, origin, entry ? entry->unpackedSize : 0);
    if (target.worksheet)
        package.parse(target.part, parser);
    if (!parser.problem().isEmpty())
        throw package.damaged(parser.problem());
    sink.finish();
}

} // namespace brovan::core
