/*
 * Wraps expat so that an XmlHandler receives element starts, element ends and text as string
 * views, with each name split into namespace and local part. Every callback goes through deliver.
 * deliver stops the parse once the handler has enough, and it carries a handler's exception back
 * across expat so that parse can rethrow it. parse refuses documents that nest too deeply, declare
 * entities, or run on for more than kMaxQuietBytes without an event. It turns expat's errors into
 * XmlError with the line number. Data comes in through repeated feed calls followed by one finish.
 */
#include "intake/xmlparser.h"

#include <expat.h>

#include <cstring>
#include <new>

namespace brovan::core {

namespace {

// Separates namespace URI and local name in the names expat reports; no URI contains it.
constexpr char kNamespaceSeparator = '\x01';

} // namespace

// The last separator splits the name: in namespaced mode "uri\x01c" gives ("uri", "c"), and with
// ':' "x:c" gives ("x", "c"); a name with no separator has an empty namespace.
std::pair<std::string_view, std::string_view> XmlAttributes::split(const char* name) const
{
    // Runs for every tag of a sheet: the end and the last separator are found in one pass.
    const char* local = name;
    const char* end = name;
    for (; *end; ++end)
        if (*end == mSeparator)
            local = end + 1;
    if (local == name)
        return {std::string_view(), std::string_view(name, size_t(end - name))};
    // local - 1 leaves the separator itself out of the namespace.
    return {std::string_view(name, size_t(local - 1 - name)), std::string_view(local, size_t(end - local))};
}

// The attributes come as name/value pairs ending in a null name. The namespace is ignored, so the
// first attribute with that local name wins; without one the result is null.
const char* XmlAttributes::value(std::string_view localName) const
{
    // Called for every cell of a sheet: the local name is matched in place, without measuring or
    // splitting each attribute's name first.
    for (const char** p = mPairs; p && *p; p += 2) {
        const char* name = *p;
        const char* local = name;
        for (const char* c = name; *c; ++c)
            if (*c == mSeparator)
                local = c + 1;
        size_t i = 0;
        while (i < localName.size() && local[i] == localName[i])
            ++i;
        // The local name must end right there, so looking up "r" does not match "ref".
        if (i == localName.size() && local[i] == '\0')
            return p[1];
    }
    return nullptr;
}

XmlParser::XmlParser(XmlHandler& handler, Names names)
    : mHandler(handler),
      mParser(names == Names::Namespaced ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr)),
      mSeparator(names == Names::Namespaced ? kNamespaceSeparator : ':')
{
    if (!mParser)
        throw std::bad_alloc();
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, &XmlParser::onStart, &XmlParser::onEnd);
    XML_SetCharacterDataHandler(mParser, &XmlParser::onText);
    XML_SetEntityDeclHandler(mParser, &XmlParser::onEntity);
}

XmlParser::~XmlParser() { XML_ParserFree(mParser); }

// stop is idempotent, and mStopped also makes deliver drop the events expat still reports after
// XML_StopParser.
void XmlParser::stop()
{
    if (!mStopped) {
        mStopped = true;
        XML_StopParser(mParser, XML_FALSE);
    }
}

template <typename Event>
void XmlParser::deliver(void* self, Event&& event)
{
    auto* p = static_cast<XmlParser*>(self);
    if (p->mStopped)
        return;
    try {
        event(p);
        // Checked after each event, so a handler that has what it wants ends the parse at once,
        // even in the middle of a chunk.
        if (p->mHandler.hasEnough())
            p->stop();
    } catch (...) {
        // An exception must not unwind through the C parser: it is carried out and rethrown.
        p->mFailure = std::current_exception();
        p->stop();
    }
}

void XmlParser::onStart(void* self, const char* name, const char** attributes)
{
    auto* parser = static_cast<XmlParser*>(self);
    ++parser->mEvents;
    // Depth still counts up when a refused element is dropped, so onEnd's decrement stays
    // balanced.
    if (++parser->mDepth > kMaxDepth && !parser->mStopped) {
        parser->mRefusal = QStringLiteral("its elements are nested more than 1,000 deep, which no workbook does");
        parser->stop();
        return;
    }
    deliver(self, [&](XmlParser* p) {
        const XmlAttributes attrs(attributes, p->mSeparator);
        const auto [ns, local] = attrs.split(name);
        p->mHandler.startElement(ns, local, attrs);
    });
}

void XmlParser::onEnd(void* self, const char* name)
{
    --static_cast<XmlParser*>(self)->mDepth;
    ++static_cast<XmlParser*>(self)->mEvents;
    deliver(self, [&](XmlParser* p) {
        const auto [ns, local] = XmlAttributes(nullptr, p->mSeparator).split(name);
        p->mHandler.endElement(ns, local);
    });
}

void XmlParser::onText(void* self, const char* text, int length)
{
    ++static_cast<XmlParser*>(self)->mEvents;
    deliver(self, [&](XmlParser* p) { p->mHandler.characters(std::string_view(text, size_t(length))); });
}

// Any entity declaration refuses the document; the refusal is thrown from parse after XML_Parse
// returns.
void XmlParser::onEntity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                         const char*)
{
    auto* p = static_cast<XmlParser*>(self);
    p->mRefusal = QStringLiteral("it declares entities, which no workbook does");
    p->stop();
}

void XmlParser::parse(const char* data, qsizetype size, bool last)
{
    // expat takes an int length: larger pieces go in parts.
    while (!mStopped) {
        // Each pass hands expat at most 2^30 bytes, and only the last piece of a final call is
        // marked final; for 3·2^30 bytes that is three passes, final on the third.
        const int chunk = int(std::min<qsizetype>(size, 1 << 30));
        const bool final = last && chunk == size;
        const quint64 events = mEvents;
        const XML_Status status = XML_Parse(mParser, data, chunk, final);
        // A handler's exception wins over a refusal, and both win over a stop; a stop makes expat
        // return an error status, so the mStopped check must come before the status is read.
        if (mFailure)
            std::rethrow_exception(mFailure);
        if (!mRefusal.isEmpty())
            throw XmlError{mRefusal, qint64(XML_GetCurrentLineNumber(mParser))};
        if (mStopped)
            return; // a handler has all it wanted
        // Bytes are summed over consecutive chunks, across feed calls, that produced no event; any
        // event resets the count to 0.
        mQuiet = mEvents == events ? mQuiet + chunk : 0;
        if (mQuiet > kMaxQuietBytes) {
            mHandler.tokenTooLarge();
            throw XmlError{QStringLiteral("it holds a tag of more than 4 MB, which no workbook does"),
                           qint64(XML_GetCurrentLineNumber(mParser))};
        }
        if (status == XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(mParser);
            if (code == XML_ERROR_NO_MEMORY)
                throw std::bad_alloc();
            throw XmlError{QString::fromUtf8(XML_ErrorString(code)), qint64(XML_GetCurrentLineNumber(mParser))};
        }
        data += chunk;
        size -= chunk;
        if (size == 0)
            return;
    }
}

// feed never marks the input final; finish sends an empty final piece, which returns after one
// pass because size is already 0.
void XmlParser::feed(const char* data, qsizetype size) { parse(data, size, false); }

void XmlParser::finish() { parse(nullptr, 0, true); }

} // namespace brovan::core
