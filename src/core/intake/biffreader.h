#pragma once

#include "common/locale.h"
#include "intake/codepage.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace brovan::core {

class SheetSink;

// The workbook stream of an xls file, BIFF8 (Excel 97 and later) and BIFF5/BIFF7 (Excel 5 and 95):
// sheets, shared strings, number formats, and every cell kind with formula results and booleans.
// The two versions differ in how strings are stored (BIFF8 in
// UTF-16 or Latin-1 with an option byte, BIFF5 in the workbook's code page), and only there.
class BiffReader {
public:
    explicit BiffReader(Locale locale);

    // Reads the compound file and the workbook globals. Throws Error naming the file when it is
    // damaged or of a version that cannot be read.
    // Without strings, only the sheet list is read (enough to list the sheets).
    void open(const QString& file, bool withStrings = true);

    const QStringList& sheetNames() const { return mSheetNames; }
    // Feeds the sheet's cells to the sink and finishes it. Throws Error naming the file.
    void load(int sheet, SheetSink& sink) const;

private:
    struct Sheet {
        QString name;
        quint32 offset;
    };
    template <typename Visit> void eachRecord(quint32 offset, Visit visit) const;
    // The code page of 8-bit strings (BIFF5); none for BIFF8, whose strings say their own width.
    const CodePage* byteStrings() const { return mBiff8 ? nullptr : &mCodePage; }
    QString numberText(double value, int xf) const;
    QString readSharedStrings(qsizetype position);

    Locale mLocale;
    QString mFile;
    QByteArray mStream;
    bool mBiff8 = true;
    CodePage mCodePage;
    std::vector<Sheet> mSheets;
    QStringList mSheetNames;
    QDate mOrigin = QDate(1899, 12, 30);
    std::vector<QString> mStrings;
    std::vector<int> mXfFormat;     // cell format -> number format id
    std::vector<std::pair<int, QString>> mFormats; // id -> code
};

} // namespace brovan::core
