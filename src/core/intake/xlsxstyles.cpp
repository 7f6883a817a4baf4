#include "intake/xlsxstyles.h"

#include "intake/zippackage.h"

#include <QHash>

namespace brovan::core {

namespace {

class StylesHandler final : public XmlHandler {
public:
    void startElement(std::string_view, std::string_view local, const XmlAttributes& a) override
    {
        if (local == "numFmt") {
            const char* id = a.value("numFmtId");
            const char* code = a.value("formatCode");
            if (id && code)
                mCodes.insert(QByteArray(id).toInt(), QString::fromUtf8(code));
        } else if (local == "cellXfs") {
            mInCellXfs = true;
        } else if (local == "xf" && mInCellXfs) {
            const char* id = a.value("numFmtId");
            mFormatIds.push_back(id ? QByteArray(id).toInt() : 0);
        }
    }
    void endElement(std::string_view, std::string_view local) override
    {
        if (local == "cellXfs")
            mInCellXfs = false;
    }

    std::vector<NumberKind> kinds() const
    {
        std::vector<NumberKind> out;
        out.reserve(mFormatIds.size());
        for (int id : mFormatIds) {
            // A workbook may redefine a built-in identifier; its own code then counts.
            const auto code = mCodes.constFind(id);
            out.push_back(code != mCodes.constEnd() ? numberKindOfCode(*code) : builtinNumberKind(id));
        }
        return out;
    }

private:
    QHash<int, QString> mCodes;
    std::vector<int> mFormatIds;
    bool mInCellXfs = false;
};

} // namespace

XlsxStyles::XlsxStyles(const ZipPackage& package, const QString& part)
{
    if (part.isEmpty())
        return;
    StylesHandler handler;
    package.parse(part, handler);
    mKinds = handler.kinds();
}

} // namespace brovan::core
