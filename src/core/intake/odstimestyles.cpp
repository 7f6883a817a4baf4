/*
 * Builds two maps from streamed style XML and joins them only at lookup time. The first map links
 * each table-cell style to its data style. The second links each time style to an elapsed format
 * code. startElement either opens a number:time-style, which resets the name, code and overflow
 * flag, or records a cell style's data style. Inside a time style, unit children append letters
 * and text children switch on literal capture. endElement closes the style and keeps it only if
 * one unit came out bracketed, so styles.xml and content.xml may arrive in either order.
 */
#include "intake/odstimestyles.h"

#include <algorithm>

namespace brovan::core {

namespace {

constexpr std::string_view kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kNumberNs = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";

// Copies the view's characters into the QByteArray key type that both maps use.
QByteArray bytes(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

} // namespace

void OdsTimeStyles::startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes)
{
    // Every start inside a time style deepens mDepth, unit or not, so endElement can tell when the
    // time-style element itself closes.
    if (mDepth > 0) {
        ++mDepth;
        if (ns != kNumberNs)
            return;
        bool longStyle = false;
        int decimals = 0;
        // A decimal-places value that toInt cannot read gives 0, and other values are clamped to
        // 0..3. For example, 5 becomes 3, so long seconds read "ss.000".
        attributes.each([&](std::string_view attrNs, std::string_view name, std::string_view value) {
            if (attrNs == kNumberNs && name == "style")
                longStyle = value == "long";
            else if (attrNs == kNumberNs && name == "decimal-places")
                decimals = std::clamp(QByteArray(bytes(value)).toInt(), 0, 3);
        });
        // Long hours give "hh", short minutes give "m", and long seconds with 2 decimals give
        // "ss.00". Other element names leave unit empty and add nothing.
        QString unit;
        if (local == "hours")
            unit = longStyle ? QStringLiteral("hh") : QStringLiteral("h");
        else if (local == "minutes")
            unit = longStyle ? QStringLiteral("mm") : QStringLiteral("m");
        else if (local == "seconds")
            unit = (longStyle ? QStringLiteral("ss") : QStringLiteral("s")) +
                   (decimals > 0 ? QLatin1Char('.') + QString(decimals, QLatin1Char('0')) : QString());
        else if (local == "text")
            mInText = true;
        if (unit.isEmpty())
            return;
        // The largest unit, the first one written, is the one that does not wrap.
        if (mTotal) {
            // Only the letters are bracketed, so decimals stay outside: "ss.00" becomes "[ss].00"
            // and "hh" becomes "[hh]". Clearing mTotal keeps later units plain.
            const qsizetype letters = unit.indexOf(QLatin1Char('.')) < 0 ? unit.size() : unit.indexOf(QLatin1Char('.'));
            unit = QLatin1Char('[') + unit.left(letters) + QLatin1Char(']') + unit.mid(letters);
            mTotal = false;
        }
        mCode += unit;
        return;
    }
    if (ns == kNumberNs && local == "time-style") {
        mDepth = 1;
        mName.clear();
        mCode.clear();
        mTotal = false;
        attributes.each([&](std::string_view attrNs, std::string_view name, std::string_view value) {
            if (attrNs == kStyleNs && name == "name")
                mName = bytes(value);
            else if (attrNs == kNumberNs && name == "truncate-on-overflow")
                mTotal = value == "false";
        });
    } else if (ns == kStyleNs && local == "style") {
        QByteArray name;
        QByteArray dataStyle;
        bool cell = false;
        attributes.each([&](std::string_view attrNs, std::string_view attr, std::string_view value) {
            if (attrNs != kStyleNs)
                return;
            if (attr == "name")
                name = bytes(value);
            else if (attr == "data-style-name")
                dataStyle = bytes(value);
            else if (attr == "family")
                cell = value == "table-cell";
        });
        // Only table-cell styles with both a name and a data style are kept. A later style of the
        // same name replaces the earlier one.
        if (cell && !name.isEmpty() && !dataStyle.isEmpty())
            mDataStyleOfCellStyle.insert(name, dataStyle);
    }
}

void OdsTimeStyles::endElement(std::string_view, std::string_view)
{
    if (mDepth == 0)
        return;
    // Any end inside the time style ends literal capture.
    mInText = false;
    if (--mDepth > 0)
        return;
    // A style whose units all wrap shows a time of day, as any other time style.
    if (!mName.isEmpty() && mCode.contains(QLatin1Char('['))) {
        NumberFormat format(NumberKind::Elapsed);
        format.elapsed = mCode;
        mElapsed.insert(mName, format);
    }
}

void OdsTimeStyles::characters(std::string_view text)
{
    // Once the code passes 256 characters, further literal text is dropped, while units are still
    // appended.
    if (!mInText || mCode.size() > 256)
        return;
    // Literal text, each character escaped so that no letter of it reads as a unit.
    for (const QChar c : QString::fromUtf8(text.data(), qsizetype(text.size())))
        mCode += QLatin1Char('\\') + c;
}

const NumberFormat* OdsTimeStyles::elapsedFormat(std::string_view cellStyle) const
{
    if (mElapsed.isEmpty() || cellStyle.empty())
        return nullptr;
    // fromRawData wraps the view without copying, which is enough for a lookup that ends inside
    // this call.
    const auto dataStyle = mDataStyleOfCellStyle.constFind(QByteArray::fromRawData(cellStyle.data(), qsizetype(cellStyle.size())));
    if (dataStyle == mDataStyleOfCellStyle.constEnd())
        return nullptr;
    const auto format = mElapsed.constFind(*dataStyle);
    // The pointer points into mElapsed, so it stays good only while no further time style is
    // stored.
    return format == mElapsed.constEnd() ? nullptr : &*format;
}

} // namespace brovan::core
