#pragma once

#include "common/locale.h"
#include "intake/numberformat.h"
#include "intake/xmlparser.h"

#include <QDate>

#include <array>
#include <string>
#include <vector>

namespace brovan::core {

class SheetSink;
class XlsxSharedStrings;
class XlsxStyles;

// The cells of one worksheet part, event by event, turned into the sink's texts: numbers in plain
// form or as dates and times by their cell format, shared and inline strings, booleans, error
// results by their text, ISO dates, formula results; rows and column widths that exist without
// a value.
class XlsxSheetParser final : public XmlHandler {
public:
    XlsxSheetParser(SheetSink& sink, const XlsxSharedStrings& strings, const XlsxStyles& styles, const Locale& locale,
                    QDate origin, qint64 partSize);

    void startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes) override;
    void endElement(std::string_view ns, std::string_view local) override;
    void characters(std::string_view text) override;

    // What makes the part unreadable as a sheet (not a worksheet, a shared string the workbook
    // lacks); empty when nothing did.
    const QString& problem() const { return mProblem; }

private:
    enum class CellType { Number, Shared, Inline, Formula, Boolean, Error, Date };
    void startCell(const XmlAttributes& attributes);
    void endCell();
    void textCell();
    void numberCell();
    void dateCell();

    SheetSink& mSink;
    const XlsxSharedStrings& mStrings;
    const XlsxStyles& mStyles;
    const Locale& mLocale;
    QDate mOrigin;
    qint64 mPartSize;
    int mRow = -1;
    int mCol = -1;
    CellType mType = CellType::Number;
    int mFormat = 0;
    bool mSawRoot = false;
    bool mInCell = false;
    // Where the characters go: a cell holds its value in <v> or, as an inline string, in <is>; a
    // writer may give both, and the cell's type says which one counts.
    enum class Collect { None, Value, Inline };
    Collect mCollect = Collect::None;
    bool mHasValue = false;    // a <v>
    bool mHasInline = false;   // an <is>
    bool mInInline = false;
    int mInPhonetic = 0;
    std::string mValue;
    std::string mInline;
    std::u16string mNumber;    // a cell's text, built without an allocation per cell
    struct DateText {
        double serial = 0;
        const NumberFormat* format = nullptr;
        QString text;
    };
    std::array<DateText, 256> mDateTexts;
    QString mProblem;
};

} // namespace brovan::core
