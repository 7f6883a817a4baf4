#include "intake/xlsreader.h"

#include "intake/biffreader.h"
#include "intake/inputcheck.h"
#include "intake/sheetsink.h"

#include <freexl.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace brovan::core {

namespace {

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("the file does not exist");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("there is not enough memory to read it");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return QStringLiteral("it is not an xls workbook");
    case FREEXL_BIFF_PASSWORD: return QStringLiteral("it is protected by a password");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("it holds no workbook");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return QStringLiteral("the sheet does not exist");
    default: return QStringLiteral("it is damaged or not a valid xls workbook (FreeXL error %1)").arg(code);
    }
}

// Closes the FreeXL handle on every way out.
class XlsHandle {
public:
    XlsHandle() = default;
    XlsHandle(const XlsHandle&) = delete;
    XlsHandle& operator=(const XlsHandle&) = delete;
    ~XlsHandle()
    {
        if (mHandle)
            freexl_close(mHandle);
    }
    const void** out() { return &mHandle; }
    const void* get() const { return mHandle; }

private:
    const void* mHandle = nullptr;
};

void checkXlsFile(const QString& file)
{
    requireReadableFile(file);
    QFile f(file);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly))
        head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        throw loadError(file, QStringLiteral("it is an xlsx or ods workbook (a zip archive) named .xls"));
    if (!head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw loadError(file, QStringLiteral("it is not an xls workbook"));
    // FreeXL keeps every cell of the workbook in memory while it is open.
    requireMemoryFor(file, QFileInfo(file).size() * 12);
}

void open(const QString& file, XlsHandle& handle, bool infoOnly)
{
    const QByteArray path = QFile::encodeName(file);
    const int rc = infoOnly ? freexl_open_info(path.constData(), handle.out())
                            : freexl_open(path.constData(), handle.out());
    if (rc != FREEXL_OK)
        throw loadError(file, freexlError(rc));
}

QStringList sheetNames(const QString& file, const XlsHandle& handle)
{
    unsigned int count = 0;
    int rc = freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK)
        throw loadError(file, freexlError(rc));
    QStringList names;
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        rc = freexl_get_worksheet_name(handle.get(), static_cast<unsigned short>(i), &name);
        if (rc != FREEXL_OK)
            throw loadError(file, freexlError(rc));
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
}

} // namespace

XlsReader::XlsReader(Locale locale) : mLocale(std::move(locale)) {}

QStringList XlsReader::listSheets(const QString& file) const
{
    checkXlsFile(file);
    BiffReader biff(mLocale);
    if (biff.open(file, false) == BiffReader::Opened::Biff8)
        return biff.sheetNames();
    XlsHandle handle;
    open(file, handle, true);
    return sheetNames(file, handle);
}

bool XlsReader::load(const QString& file, int sheet, SheetSink& sink) const
{
    checkXlsFile(file);
    BiffReader biff(mLocale);
    if (biff.open(file) == BiffReader::Opened::Biff8) {
        biff.load(sheet, sink);
        return biff.sheetHasColumns(biff.activeSheet());
    }
    XlsHandle handle;
    open(file, handle, false);
    const QStringList names = sheetNames(file, handle);
    if (sheet < 0 || sheet >= names.size())
        throw loadError(file, QStringLiteral("the workbook has no sheet %1 (it has %2)").arg(sheet).arg(names.size()));

    // FreeXL does not tell which sheet the file marks active; the first one stands for it.
    bool firstHasColumns = false;
    {
        int rc = freexl_select_active_worksheet(handle.get(), 0);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle.get(), &rows, &columns);
        if (rc != FREEXL_OK)
            throw loadError(file, freexlError(rc), names.value(0));
        firstHasColumns = rows > 0 && columns > 0;
    }

    sink.setSheet(names.at(sheet));
    int rc = freexl_select_active_worksheet(handle.get(), static_cast<unsigned short>(sheet));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle.get(), &rows, &columns);
    if (rc != FREEXL_OK)
        throw loadError(file, freexlError(rc), names.at(sheet));

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            rc = freexl_get_cell_value(handle.get(), r, c, &cell);
            if (rc != FREEXL_OK)
                throw loadError(file, freexlError(rc), names.at(sheet));
            const int row = int(r);
            const int col = int(c);
            switch (cell.type) {
            case FREEXL_CELL_INT:
                sink.text(row, col, QString::number(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                sink.text(row, col, mLocale.formatNumber(cell.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                sink.text(row, col, QString::fromUtf8(cell.value.text_value ? cell.value.text_value : ""));
                break;
            case FREEXL_CELL_DATE:
                sink.text(row, col, mLocale.formatDate(QDate::fromString(QLatin1String(cell.value.text_value), Qt::ISODate)));
                break;
            case FREEXL_CELL_DATETIME: {
                const QDateTime dt = QDateTime::fromString(QLatin1String(cell.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                sink.text(row, col, mLocale.formatDate(dt.date()) + QLatin1Char(' ') + mLocale.formatTime(dt.time()));
                break;
            }
            case FREEXL_CELL_TIME:
                sink.text(row, col, mLocale.formatTime(QTime::fromString(QLatin1String(cell.value.text_value), QStringLiteral("HH:mm:ss"))));
                break;
            default:
                break;
            }
        }
    }
    // The sheet's dimensions count rows that carry only formatting.
    if (rows > 0)
        sink.rowExists(int(rows) - 1);
    if (columns > 0)
        sink.columnExists(int(columns) - 1);
    sink.finish([this](double value, int) { return mLocale.formatNumber(value); });
    return firstHasColumns;
}

} // namespace brovan::core
