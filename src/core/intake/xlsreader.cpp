/*
 * Reads xls workbooks through BiffReader, first refusing a file that is unreadable or whose head
 * starts with the zip marker tested below.
 */
#include "intake/xlsreader.h"

#include "intake/biffreader.h"
#include "intake/inputcheck.h"
#include "intake/sheetsink.h"

#include <QFile>

namespace brovan::core {

namespace {

void checkXlsFile(const QString& file)
{
    requireReadableFile(file);
    QFile f(file);
    QByteArray head;
    // When opening fails, head stays empty and nothing is refused here; requireReadableFile has
    // already run.
    if (f.open(QIODevice::ReadOnly))
        head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        throw loadError(file, QStringLiteral("it is an xlsx or ods workbook (a zip archive) named .xls"));
}

} // namespace

XlsReader::XlsReader(Locale locale) : mLocale(std::move(locale)) {}

QStringList XlsReader::listSheets(const QString& file) const
{
    checkXlsFile(file);
    BiffReader biff(mLocale);
    biff.open(file, false);
    return biff.sheetNames();
}

void XlsReader::load(const QString& file, int sheet, SheetSink& sink) const
{
    // Each call checks and opens the file anew, so nothing is kept between listSheets and load.
    checkXlsFile(file);
    BiffReader biff(mLocale);
    biff.open(file);
    biff.load(sheet, sink);
}

} // namespace brovan::core
