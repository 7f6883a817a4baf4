#pragma once

#include "common/locale.h"
#include "intake/codepage.h"
#include "intake/numberformat.h"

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
    // damaged, encrypted or of a version that cannot be read.
    // Without strings, only the sheet list is read (enough to list the sheets).
    void open(const QString& file, bool withStrings = true);

    // Every sheet of the workbook, charts and macro sheets too, as the application shows them.
    const QStringList& sheetNames() const { return mSheetNames; }
    // Feeds the sheet's cells to the sink and finishes it. Throws Error naming the file, also when
    // the sheet is a chart or a module, which hold no table.
    void load(int sheet, SheetSink& sink) const;

private:
    struct Sheet {
        QString name;
        quint32 offset;
        uchar type;         // 0 worksheet or dialog, 1 macro sheet, 2 chart, 6 Visual Basic module
    };
    template <typename Visit> void eachRecord(quint32 offset, Visit visit) const;
    // The code page of 8-bit strings (BIFF5); none for BIFF8, whose strings say their own width.
    const CodePage* byteStrings() const { return mBiff8 ? nullptr : &mCodePage; }
    bool isBiff8(quint16 version) const;
    void readGlobals(bool withStrings);
    void settleFormats();
    QString numberText(double value, int xf) const;
    void readSharedStrings(qsizetype position);
    // Where the sheet's records end: where the next sheet begins, or the stream's end.
    qsizetype sheetEnd(const Sheet& sheet) const;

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
    std::vector<NumberFormat> mXfNumberFormat;     // cell format -> what it makes of a number
};

} // namespace brovan::core
