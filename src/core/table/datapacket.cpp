/*
 * Converts between a Table and the XML data packet. Reading walks the XML once and requires the
 * DATAPACKET root first. Each FIELD directly inside the outer FIELDS becomes a PacketField, which
 * pairs a column with how its attribute text is encoded. Each ROW inside ROWDATA becomes a vector
 * of parsed Values, matched to fields by attribute name. Only after the whole document has parsed
 * are fields and rows put into a fresh Table, with values normalised to their field kinds, and
 * copied into the caller's table, so a throw leaves that table untouched. Writing goes the other
 * way through fieldTypeName and valueText, leaving out null cells.
 */
#include "table/datapacket.h"

#include "common/error.h"
#include "common/text.h"
#include "table/table.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace brovan::core {

namespace {

// One packet field: the column it becomes and how its attribute text is decoded. Several packet
// types share a FieldType but not an encoding, such as date versus datetime and the three Base64
// forms.
struct PacketField {
    Field field;
    enum class Encoding { Plain, Integer, Float, Date, DateTime, Base64Text, Base64WideText, Base64Bytes } encoding;
};

// The type name is compared in lower case and SUBTYPE without regard to case. A missing WIDTH
// gives 0. An unknown type throws naming the field, so a packet is never half read.
PacketField packetField(const QXmlStreamAttributes& attrs, const QString& source)
{
    const QString name = attrs.value(QLatin1String("attrname")).toString();
    const QString type = attrs.value(QLatin1String("fieldtype")).toString().toLower();
    const QString subtype = attrs.value(QLatin1String("SUBTYPE")).toString();
    const int width = attrs.value(QLatin1String("WIDTH")).toInt();
    using E = PacketField::Encoding;
    // Booleans and times are kept as the text they hold, not converted.
    if (type == QLatin1String("string") || type == QLatin1String("boolean") || type == QLatin1String("time"))
        return {{name, FieldType::Text, width}, E::Plain};
    // For example, WIDTH 40 on a string.uni field gives a text field of size 20.
    if (type == QLatin1String("string.uni"))
        return {{name, FieldType::Text, width / 2}, E::Plain};   // width counts bytes of UTF-16
    // Every integer width, signed or not, becomes one Integer field read with toLongLong, so a
    // value outside the qlonglong range fails in parseValue.
    if (type == QLatin1String("i1") || type == QLatin1String("i2") || type == QLatin1String("i4") ||
        type == QLatin1String("i8") || type == QLatin1String("ui1") || type == QLatin1String("ui2") ||
        type == QLatin1String("ui4") || type == QLatin1String("ui8"))
        return {{name, FieldType::Integer, 0}, E::Integer};
    if (type == QLatin1String("r8") || type == QLatin1String("r4") || type == QLatin1String("fixed") ||
        type == QLatin1String("fixedfmt"))
        return {{name, FieldType::Float, 0}, E::Float};
    if (type == QLatin1String("date"))
        return {{name, FieldType::Date, 0}, E::Date};
    if (type == QLatin1String("datetime") || type == QLatin1String("sqldatetime"))
        return {{name, FieldType::Date, 0}, E::DateTime};
    if (type == QLatin1String("bin.hex")) {
        // SUBTYPE decides how the decoded bytes are read: Text as 8-bit text, WideText as UTF-16,
        // and anything else, Binary included, stays bytes.
        if (subtype.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
            return {{name, FieldType::Memo, 0}, E::Base64Text};
        if (subtype.compare(QLatin1String("WideText"), Qt::CaseInsensitive) == 0)
            return {{name, FieldType::Memo, 0}, E::Base64WideText};
        return {{name, FieldType::Blob, 0}, E::Base64Bytes};
    }
    throw Error(QStringLiteral("%1: field '%2' has the type '%3', which this program cannot read")
                    .arg(source, name, type));
}

// Turns one attribute's text into a Value for its field and throws, naming the value and the
// field, when the text does not decode. Plain text is returned as it stands, so an empty attribute
// gives empty text, not null.
Value parseValue(const PacketField& pf, QStringView text, const QString& source)
{
    using E = PacketField::Encoding;
    bool ok = true;
    Value value;
    switch (pf.encoding) {
    case E::Plain: return Value(text.toString());
    case E::Integer: value = Value(text.toLongLong(&ok)); break;
    case E::Float: value = Value(text.toDouble(&ok)); break;
    case E::Date:
    case E::DateTime: {
        // Only the first eight characters are read as yyyyMMdd, so a datetime keeps its date and
        // drops its time. Fewer than eight digits, or an impossible day, fails.
        const QDate date = QDate::fromString(text.left(8).toString(), QStringLiteral("yyyyMMdd"));
        ok = date.isValid();
        value = Value(date);
        break;
    }
    case E::Base64Text:
    case E::Base64WideText:
    case E::Base64Bytes: {
        // AbortOnBase64DecodingErrors makes stray characters a failure rather than skipping them,
        // so bad data is reported instead of being loaded as other bytes.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(decoded);
        if (!ok)
            break;
        // WideText bytes are read as UTF-16 code units of two bytes each; an odd trailing byte is
        // dropped by the division.
        if (pf.encoding == E::Base64Bytes)
            value = Value(*decoded);
        else if (pf.encoding == E::Base64Text)
            value = Value(decodeUtf8OrWindows1252(*decoded));
        else
            value = Value(QString::fromUtf16(reinterpret_cast<const char16_t*>(decoded.decoded.constData()),
                                             decoded.decoded.size() / 2));
        break;
    }
    }
    if (!ok)
        throw Error(QStringLiteral("%1: '%2' is not a valid value for field '%3'")
                        .arg(source, text.toString(), pf.field.name));
    return value;
}

// The packet type written for each field type. Memo and blob both go out as bin.hex and are told
// apart by the SUBTYPE that write adds.
QString fieldTypeName(const Field& f)
{
    switch (f.type) {
    case FieldType::Text: return QStringLiteral("string");
    case FieldType::Integer: return QStringLiteral("i4");
    case FieldType::Float: return QStringLiteral("r8");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::Memo:
    case FieldType::Blob: return QStringLiteral("bin.hex");
    }
    return {};
}

// The attribute text of a value, the inverse of parseValue for the types this program writes.
QString valueText(const Field& f, const Value& v)
{
    switch (f.type) {
    case FieldType::Text: return v.toText();
    case FieldType::Integer: return QString::number(v.toInteger());
    // Seventeen significant digits let a double read back as the same value.
    case FieldType::Float: return QString::number(v.toDouble(), 'g', 17);
    case FieldType::Date: return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    // Memo goes out as UTF-8 in Base64 with SUBTYPE Text, so read takes it back through the
    // Base64Text path as memo text.
    case FieldType::Memo: return QString::fromLatin1(v.toText().toUtf8().toBase64());
    case FieldType::Blob: return QString::fromLatin1(v.toBytes().toBase64());
    }
    return {};
}

// A Value of the kind the field holds, whatever kind was stored in it.
Value normalised(const Field& f, const Value& v)
{
    // Null stays null whatever the field type, so an absent attribute is never turned into 0 or
    // empty text.
    if (v.isNull())
        return v;
    switch (f.type) {
    case FieldType::Integer: return v.isInteger() ? v : Value(v.toInteger());
    case FieldType::Float: return v.isFloat() ? v : Value(v.toDouble());
    case FieldType::Date: return v.isDate() ? v : Value(v.toDate());
    case FieldType::Blob: return v.isBytes() ? v : Value(v.toBytes());
    // Text and memo fields take text. The conversions matter only when a parsed value is of
    // another kind than its field holds.
    default: return v.isText() ? v : Value(v.toText());
    }
}

} // namespace

// Builds the packet in memory with two-space indentation, a standalone declaration and Version
// 2.0. Each field gets one FIELD element: text fields record WIDTH from Field::size, while memo
// and blob fields record SUBTYPE. Each record becomes one ROW, so a record whose cells are all
// null is an empty ROW, which read turns back into a record of nulls.
QByteArray DataPacket::write(const Table& table)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("DATAPACKET"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("METADATA"));
    xml.writeStartElement(QStringLiteral("FIELDS"));
    for (int i = 0; i < table.fieldCount(); ++i) {
        const Field& f = table.field(i);
        xml.writeEmptyElement(QStringLiteral("FIELD"));
        xml.writeAttribute(QStringLiteral("attrname"), f.name);
        xml.writeAttribute(QStringLiteral("fieldtype"), fieldTypeName(f));
        if (f.type == FieldType::Text)
            xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size));
        else if (f.type == FieldType::Memo)
            xml.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Text"));
        else if (f.type == FieldType::Blob)
            xml.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));
    }
    xml.writeEndElement(); // FIELDS
    xml.writeEmptyElement(QStringLiteral("PARAMS"));
    xml.writeEndElement(); // METADATA
    xml.writeStartElement(QStringLiteral("ROWDATA"));
    for (int r = 0; r < table.recordCount(); ++r) {
        xml.writeEmptyElement(QStringLiteral("ROW"));
        for (int i = 0; i < table.fieldCount(); ++i) {
            const Value& v = table.at(r, i);
            // Null cells get no attribute, and read leaves missing attributes null, so nulls
            // survive a write and read.
            if (!v.isNull())
                xml.writeAttribute(table.field(i).name, valueText(table.field(i), v));
        }
    }
    xml.writeEndElement(); // ROWDATA
    xml.writeEndElement(); // DATAPACKET
    xml.writeEndDocument();
    return out;
}

void DataPacket::read(const QByteArray& bytes, Table& table, const QString& source)
{
    // Only the start of the bytes is inspected. After an optional UTF-8 byte-order mark and
    // leading whitespace, the first character must be '<', which turns away the binary packet form
    // before the XML reader sees it.
    QByteArray head = bytes.left(64);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    if (!head.trimmed().startsWith('<'))
        throw Error(QStringLiteral("%1 is not an XML data packet (the binary packet form cannot be read; "
                                   "save it as XML)").arg(source));

    QXmlStreamReader xml;
    // Packets written by other programs may hold ANSI text without declaring it.
    const bool hasBom = bytes.startsWith("\xEF\xBB\xBF");
    // Bytes with a byte-order mark, or bytes that are valid UTF-8, go to the reader as they are.
    // Anything else becomes text through decodeWindows1252 first, so 8-bit ANSI characters do not
    // stop the reader with an encoding error.
    if (hasBom || isValidUtf8(bytes))
        xml.addData(bytes);
    else
        xml.addData(decodeWindows1252(bytes));

    std::vector<PacketField> fields;
    std::vector<std::vector<Value>> rows;
    // sawPacket gates on the root element. depthFields counts open FIELDS elements, so only a
    // FIELD at depth 1 defines a column. inRowData admits ROW only inside ROWDATA.
    bool sawPacket = false, sawFields = false, inRowData = false;
    int depthFields = 0;

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            // The first start element decides: anything but DATAPACKET throws at once.
            if (!sawPacket) {
                if (name != QLatin1String("DATAPACKET"))
                    throw Error(QStringLiteral("%1 is not a data packet: its root element is <%2>")
                                    .arg(source, name.toString()));
                sawPacket = true;
            } else if (name == QLatin1String("FIELDS")) {
                ++depthFields;
                sawFields = true;
            } else if (name == QLatin1String("FIELD") && depthFields == 1) {
                fields.push_back(packetField(xml.attributes(), source));
                if (fields.back().field.name.isEmpty())
                    throw Error(QStringLiteral("%1: a FIELD has no attrname").arg(source));
            } else if (name == QLatin1String("ROWDATA")) {
                inRowData = true;
            } else if (name == QLatin1String("ROW") && inRowData) {
                // Each ROW gets one null slot per field seen so far. Attributes are matched to
                // fields ignoring letter case, the first match wins, and attributes that name no
                // field are skipped.
                std::vector<Value> values(fields.size());
                const QXmlStreamAttributes attrs = xml.attributes();
                for (const QXmlStreamAttribute& a : attrs) {
                    for (size_t i = 0; i < fields.size(); ++i) {
                        if (fields[i].field.name.compare(a.name(), Qt::CaseInsensitive) == 0) {
                            values[i] = parseValue(fields[i], a.value(), source);
                            break;
                        }
                    }
                }
                rows.push_back(std::move(values));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("FIELDS"))
                --depthFields;
            else if (xml.name() == QLatin1String("ROWDATA"))
                inRowData = false;
        }
    }
    // Malformed XML ends the loop with an error, which is reported with the reader's line number.
    if (xml.hasError())
        throw Error(QStringLiteral("%1 is not a valid XML data packet: %2 (line %3)")
                        .arg(source, xml.errorString())
                        .arg(xml.lineNumber()));
    // A packet without FIELDS is refused, even when it holds rows.
    if (!sawPacket || !sawFields)
        throw Error(QStringLiteral("%1 is not a data packet: it has no field list").arg(source));

    // Built in a separate table, so a duplicate field or any earlier throw leaves the caller's
    // table as it was. assignData then also drops the caller's ordering, filter and master link.
    Table loaded;
    for (const PacketField& pf : fields) {
        if (loaded.hasField(pf.field.name))
            throw Error(QStringLiteral("%1: the field '%2' is defined twice").arg(source, pf.field.name));
        loaded.addField(pf.field.name, pf.field.type, pf.field.size);
    }
    for (auto& values : rows) {
        const int r = loaded.appendRecord();
        for (size_t i = 0; i < values.size(); ++i)
            if (!values[i].isNull())
                loaded.set(r, int(i), normalised(fields[i].field, values[i]));
    }
    table.assignData(loaded);
}

} // namespace brovan::core
