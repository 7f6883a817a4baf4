#include "intake/odsreader.h"

#include "common/text.h"
#include "intake/inputcheck.h"
#include "intake/odscontentparser.h"
#include "intake/odstimestyles.h"
#include "intake/sheetsink.h"
#include "intake/xmlparser.h"
#include "intake/zippackage.h"

#include <QByteArray>

namespace brovan::core {

namespace {

QString contentPart() { return QStringLiteral("content.xml"); }
QString stylesPart() { return QStringLiteral("styles.xml"); }
QString manifestPart() { return QStringLiteral("META-INF/manifest.xml"); }

// Finds whether the manifest says that a part is encrypted.
class EncryptionMark final : public XmlHandler {
public:
    void startElement(std::string_view, std::string_view local, const XmlAttributes&) override
    {
        if (local == "encryption-data")
            enough();
    }
    void endElement(std::string_view, std::string_view) override {}
};

// Throws Error when the file is no ods workbook that can be read, in the user's words.
void requireOds(const ZipPackage& package)
{
    const QString mimetype = QStringLiteral("mimetype");
    const ZipDirectory::Entry* entry = package.isZip() && package.directory().problem().isEmpty()
                                           ? package.directory().find(mimetype)
                                           : nullptr;
    if (entry && entry->unpackedSize < 256) {
        const QByteArray type = package.read(mimetype).trimmed();
        const QByteArray prefix("application/vnd.oasis.opendocument.");
        if (type.startsWith(prefix)) {
            // "text", "presentation", "spreadsheet-template" and so on.
            const QString kind = QString::fromLatin1(type.mid(prefix.size())).section(QLatin1Char('-'), 0, 0);
            if (kind != QLatin1String("spreadsheet"))
                throw loadError(package.file(), QStringLiteral("it is an OpenDocument %1 document, not an ods workbook")
                                                    .arg(messageExcerpt(kind)));
        }
    }
    package.requireWorkbook();
    // An encrypted part is stored as if packed, and would read as XML that is not well-formed.
    if (package.contains(manifestPart())) {
        EncryptionMark mark;
        try {
            package.parse(manifestPart(), mark);
        } catch (const Error&) {
            return; // a damaged manifest says nothing of encryption; the parts will speak for themselves
        }
        if (mark.hasEnough())
            throw passwordError(package.file());
    }
}

} // namespace

OdsReader::OdsReader(Locale locale) : mLocale(std::move(locale)) {}

QStringList OdsReader::listSheets(const QString& file) const
{
    const ZipPackage package(file, QStringLiteral("ods"));
    requireOds(package);
    OdsContentParser content(-1, mLocale, nullptr);
    package.parse(contentPart(), content, XmlParser::Names::Namespaced);
    if (content.sheetNames().isEmpty())
        throw loadError(file, QStringLiteral("the workbook holds no sheet"));
    return content.sheetNames();
}

void OdsReader::load(const QString& file, int sheet, SheetSink& sink) const
{
    ZipPackage package(file, QStringLiteral("ods"));
    requireOds(package);
    qint64 total = 0;
    for (const QString& part : {stylesPart(), contentPart()})
        if (const ZipDirectory::Entry* entry = package.directory().find(part))
            total += entry->unpackedSize;
    qint64 done = 0;
    package.onUnpacked([&](qint64 bytes) { sink.readAt(done += bytes, total); });
    // The data styles that tell a duration from a time of day live in both parts.
    OdsTimeStyles timeStyles;
    if (package.contains(stylesPart()))
        package.parse(stylesPart(), timeStyles, XmlParser::Names::Namespaced);
    OdsContentParser content(sheet, mLocale, &sink, &timeStyles);
    package.parse(contentPart(), content, XmlParser::Names::Namespaced);
    const qsizetype count = content.sheetNames().size();
    if (count == 0)
        throw loadError(file, QStringLiteral("the workbook holds no sheet"));
    if (!content.hasTarget())
        throw loadError(file, QStringLiteral("the workbook has no sheet %1 (it has %2)").arg(sheet).arg(count));
    sink.finish();
}

} // namespace brovan::core
