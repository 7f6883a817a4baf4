/*
 * Finds the workbook part of an xlsx zip package and reads from it the sheet list, the 1904-date
 * flag and the names of the styles and shared-strings parts. All of this happens in the
 * constructor: findWorkbookPart picks the workbook part, then readWorkbook reads that part's
 * relationships and its sheet elements. The relationship parts are parsed with StartTags, and
 * every target is turned into a package-relative name by resolve. The ZipPackage is held by
 * reference, so it must outlive this object.
 */
#include "intake/xlsxpackage.h"

#include "intake/inputcheck.h"
#include "intake/zippackage.h"

#include <QUrl>

#include <functional>

namespace brovan::core {

namespace {

// Calls back for every start tag; enough for the small parts that only list things.
class StartTags final : public XmlHandler {
public:
    using Visit = std::function<void(std::string_view local, const XmlAttributes&)>;
    explicit StartTags(Visit visit) : mVisit(std::move(visit)) {}
    void startElement(std::string_view, std::string_view local, const XmlAttributes& a) override { mVisit(local, a); }
    void endElement(std::string_view, std::string_view) override {}

private:
    Visit mVisit;
};

// A missing attribute comes as a null pointer and becomes a null QString, so callers can test it
// with isEmpty.
QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// A type such as "a/b/worksheet" gives "worksheet"; a text without a slash is kept whole, because
// lastIndexOf gives -1 and the mid then starts at 0.
QString lastSegment(const QString& uri) { return uri.mid(uri.lastIndexOf(QLatin1Char('/')) + 1); }

QString relationshipsPartOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and a part at the root gets
    // "_rels/name.rels".
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

XlsxPackage::XlsxPackage(const ZipPackage& package) : mPackage(package)
{
    readWorkbook(findWorkbookPart());
}

QString XlsxPackage::resolve(const QString& source, const QString& target)
{
    // A target without a leading slash is relative to the folder of source: source
    // "xl/workbook.xml" with target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". An
    // absolute "/xl/styles.xml" loses its slash because empty segments are skipped, giving
    // "xl/styles.xml".
    QString path = target;
    if (!path.startsWith(QLatin1Char('/')))
        path = source.left(source.lastIndexOf(QLatin1Char('/')) + 1) + path;
    QStringList parts;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            parts.removeLast();
        else if (segment != QLatin1String("."))
            parts << segment;
    }
    return parts.join(QLatin1Char('/'));
}

std::vector<XlsxPackage::Relationship> XlsxPackage::relationships(const QString& source) const
{
    std::vector<Relationship> out;
    // An empty source stands for the package itself, whose relationships live in a fixed root
    // part.
    const QString part = source.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPartOf(source);
    if (!mPackage.contains(part))
        return out;
    StartTags visitor([&](std::string_view local, const XmlAttributes& a) {
        if (local != "Relationship")
            return;
        const char* mode = a.value("TargetMode");
        if (mode && std::string_view(mode) == "External")
            return;
        QString target = text(a.value("Target"));
        // Part names are URIs: a writer may escape a blank in a sheet's name as %20.
        QString resolved = resolve(source, target);
        // The escaped form is kept unless only the decoded one names an existing part.
        if (!mPackage.contains(resolved)) {
            const QString decoded = resolve(source, QUrl::fromPercentEncoding(target.toUtf8()));
            if (mPackage.contains(decoded))
                resolved = decoded;
        }
        out.push_back({text(a.value("Id")), lastSegment(text(a.value("Type"))), resolved});
    });
    mPackage.parse(part, visitor);
    return out;
}

QString XlsxPackage::findWorkbookPart() const
{
    // The first choice is the package's officeDocument relationship, used only if its target
    // exists.
    for (const Relationship& r : relationships(QString()))
        if (r.type == QLatin1String("officeDocument") && mPackage.contains(r.target))
            return r.target;
    // Without usable package relationships, the content types name the workbook part.
    QString fromTypes;
    StartTags overrides([&](std::string_view local, const XmlAttributes& a) {
        const char* type = a.value("ContentType");
        // Only the first Override whose content type contains this text counts. Its PartName is
        // absolute, so resolving it with an empty source drops the leading slash.
        if (local == "Override" && fromTypes.isEmpty() && type &&
            std::string_view(type).find("sheet.main+xml") != std::string_view::npos)
            fromTypes = resolve(QString(), text(a.value("PartName")));
    });
    mPackage.parse(QStringLiteral("[Content_Types].xml"), overrides);
    if (!fromTypes.isEmpty() && mPackage.contains(fromTypes))
        return fromTypes;
    if (mPackage.contains(QStringLiteral("xl/workbook.xml")))
        return QStringLiteral("xl/workbook.xml");
    throw loadError(mPackage.file(), QStringLiteral("it holds no workbook part, so it is no xlsx workbook"));
}

void XlsxPackage::readWorkbook(const QString& part)
{
    const std::vector<Relationship> rels = relationships(part);
    for (const Relationship& r : rels) {
        // When several relationships give the same type, the first one wins.
        if (r.type == QLatin1String("styles") && mStyles.isEmpty())
            mStyles = r.target;
        else if (r.type == QLatin1String("sharedStrings") && mSharedStrings.isEmpty())
            mSharedStrings = r.target;
    }
    StartTags visitor([&](std::string_view local, const XmlAttributes& a) {
        if (local == "sheet") {
            Sheet sheet;
            sheet.name = text(a.value("name"));
            // The relationship id is r:id in either namespace; "id" is the only attribute of that name.
            const QString id = text(a.value("id"));
            for (const Relationship& r : rels)
                if (r.id == id) {
                    // A target missing from the package leaves part empty, while the kind is still
                    // set from the type.
                    if (mPackage.contains(r.target))
                        sheet.part = r.target;
                    if (r.type == QLatin1String("chartsheet"))
                        sheet.kind = SheetKind::Chart;
                    else if (r.type == QLatin1String("dialogsheet"))
                        sheet.kind = SheetKind::Dialog;
                    break;
                }
            // Every sheet element is kept, even one whose id matches no relationship; it then has
            // an empty part and counts as a worksheet, so sheet indices stay in workbook order.
            mSheets.push_back(sheet);
        } else if (local == "workbookPr") {
            const char* date1904 = a.value("date1904");
            // Any other value, or a missing attribute, leaves mDate1904 false.
            mDate1904 = date1904 && (std::string_view(date1904) == "1" || std::string_view(date1904) == "true");
        }
    });
    mPackage.parse(part, visitor);
}

QStringList XlsxPackage::sheetNames() const
{
    QStringList names;
    for (const Sheet& s : mSheets)
        names << s.name;
    return names;
}

} // namespace brovan::core
