#include "intake/xlsxstyles.h"

#include "intake/zippackage.h"

#include <QHash>

namespace brovan::core {

namespace {

class StylesHandler final : public XmlHandler {
public:
    void startElement(std::string_view, std::string_view local, const XmlAttributes& a) override
    {
        // Only the number formats and cell formats of the style sheet itself count: a
        // conditional format's <dxf> holds a <numFmt> too, which must not redefine an identifier
        // (14, a date) for every cell of the workbook.
        if (mDepth == 1 && local == "numFmts") {
            mIn = Section::NumberFormats;
        } else if (mDepth == 1 && local == "cellXfs") {
            mIn = Section::CellFormats;
        } else if (mDepth == 2 && mIn == Section::NumberFormats && local == "numFmt") {
            const char* id = a.value("numFmtId");
            const char* code = a.value("formatCode");
            if (id && code)
                mCodes.insert(QByteArray(id).toInt(), QString::fromUtf8(code));
        } else if (mDepth == 2 && mIn == Section::CellFormats && local == "xf") {
            const char* id = a.value("numFmtId");
            mFormatIds.push_back(id ? QByteArray(id).toInt() : 0);
        }
        ++mDepth;
    }
    void endElement(std::string_view, std::string_view) override
    {
        if (--mDepth == 1)
            mIn = Section::Other;
    }

    std::vector<NumberFormat> formats() const
    {
        std::vector<NumberFormat> out;
        out.reserve(mFormatIds.size());
        for (int id : mFormatIds) {
            // A workbook may redefine a built-in identifier; its own code then counts.
            const auto code = mCodes.constFind(id);
            out.push_back(code != mCodes.constEnd() ? numberFormatOfCode(*code) : builtinNumberFormat(id));
        }
        return out;
    }

private:
    enum class Section { Other, NumberFormats, CellFormats };
    int mDepth = 0; // 0 outside the root element, 1 inside it
    Section mIn = Section::Other;
    QHash<int, QString> mCodes;
    std::vector<int> mFormatIds;
};

} // namespace

XlsxStyles::XlsxStyles(const ZipPackage& package, const QString& part)
{
    if (part.isEmpty())
        return;
    StylesHandler handler;
    package.parse(part, handler);
    mFormats = handler.formats();
}

} // namespace brovan::core
