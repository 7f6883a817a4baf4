#pragma once

#include "common/locale.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace brovan::core {

class SheetSink;

// The BIFF8 workbook stream of an xls file (Excel 97 and later): sheets, shared strings, number
// formats, and every cell kind with formula results, booleans and the sheet the file marks
// active, none of which FreeXL passes on. Older BIFF versions are left to FreeXL.
class BiffReader {
public:
    explicit BiffReader(Locale locale);

    enum class Opened { Biff8, OtherVersion };
    // Reads the compound file and the workbook globals. Throws Error naming the file when it is
    // damaged; OtherVersion when the workbook is older than BIFF8.
    // Without strings, only the sheet list is read (enough to list the sheets).
    Opened open(const QString& file, bool withStrings = true);

    const QStringList& sheetNames() const { return mSheetNames; }
    // The sheet the file marks active (0 when it marks none).
    int activeSheet() const { return mActive; }
    bool sheetHasColumns(int sheet) const;
    // Feeds the sheet's cells to the sink and finishes it. Throws Error naming the file.
    void load(int sheet, SheetSink& sink) const;

private:
    struct Sheet {
        QString name;
        quint32 offset;
    };
    template <typename Visit> void eachRecord(quint32 offset, Visit visit) const;
    QString numberText(double value, int xf) const;
    QString readSharedStrings(qsizetype position);
    // Throws Error when a record of an older workbook would lead FreeXL past its end.
    void checkOlderVersion() const;

    Locale mLocale;
    QString mFile;
    QByteArray mStream;
    std::vector<Sheet> mSheets;
    QStringList mSheetNames;
    int mActive = 0;
    QDate mOrigin = QDate(1899, 12, 30);
    std::vector<QString> mStrings;
    std::vector<int> mXfFormat;     // cell format -> number format id
    std::vector<std::pair<int, QString>> mFormats; // id -> code
};

} // namespace brovan::core
