#pragma once

#include "intake/numberformat.h"
#include "intake/xmlparser.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace brovan::core {

// Which cell styles of an ods workbook show a time cell as elapsed hours ("30:00:00") rather than
// as a time of day: those whose data style is a time style that does not truncate on overflow.
// Fed the events of styles.xml and of content.xml's automatic styles, in any order; other
// elements pass by.
class OdsTimeStyles final : public XmlHandler {
public:
    void startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes) override;
    void endElement(std::string_view ns, std::string_view local) override;
    void characters(std::string_view text) override;

    // The elapsed format of a time cell of this cell style; null when its hours wrap at a day.
    const NumberFormat* elapsedFormat(std::string_view cellStyle) const;

private:
    QHash<QByteArray, QByteArray> mDataStyleOfCellStyle;
    QHash<QByteArray, NumberFormat> mElapsed; // time style name -> its layout as a format code
    // The time style being read
    int mDepth = 0;          // 0 outside a time style
    QByteArray mName;
    bool mTotal = false;     // hours (or its largest unit) counted in full
    bool mInText = false;
    QString mCode;
};

} // namespace brovan::core
