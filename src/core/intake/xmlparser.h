#pragma once

#include <QString>

#include <exception>
#include <string_view>

struct XML_ParserStruct;

namespace brovan::core {

// The attributes of one start tag, as the parser passes them: name and value pairs.
class XmlAttributes {
public:
    XmlAttributes(const char** pairs, char separator) : mPairs(pairs), mSeparator(separator) {}
    // The value of the attribute with this local name, whatever its prefix or namespace; null when
    // the tag has none.
    const char* value(std::string_view localName) const;
    // Every attribute: f(namespace, local name, value).
    template <typename F> void each(F&& f) const
    {
        for (const char** p = mPairs; p && *p; p += 2) {
            const auto [ns, local] = split(p[0]);
            f(ns, local, std::string_view(p[1]));
        }
    }

    // A qualified name as the parser gives it, split into namespace (may be empty) and local name.
    std::pair<std::string_view, std::string_view> split(const char* name) const;

private:
    const char** mPairs;
    char mSeparator;
};

// What a part's XML is turned into, event by event.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(std::string_view ns, std::string_view local, const XmlAttributes& attributes) = 0;
    virtual void endElement(std::string_view ns, std::string_view local) = 0;
    // Text, possibly in several pieces for one run of text.
    virtual void characters(std::string_view) {}
    // The parser has taken XmlParser::kMaxQuietBytes without an event: a tag, with its attributes,
    // or a comment larger than any workbook writes. A handler that knows where it is (in a row,
    // before a cell) may throw an error of its own; otherwise the part counts as damaged.
    virtual void tokenTooLarge() {}

    // True once the handler has what it wants: the parser then stops.
    bool hasEnough() const { return mEnough; }

protected:
    void enough() { mEnough = true; }

private:
    bool mEnough = false;
};

// Malformed XML: what is wrong and where.
struct XmlError {
    QString message;
    qint64 line = 0;
};

// A streaming XML parser (expat) for the parts of a workbook package: fed piece by piece as a part
// is unpacked, so no part is ever held whole. Documents that declare entities are refused, which
// keeps entity expansion out of reach; no external resource is ever loaded. Elements nested deeper
// than kMaxDepth are refused too: the parser keeps every open element, so a few kilobytes of
// packed XML could otherwise ask for gigabytes.
//
// A tag is held whole until it ends, and expat scans what it holds of it again with each piece
// fed: a tag of 64 MB costs minutes. No workbook writes a tag of megabytes (a cell's value of
// 32,767 characters in an attribute takes a third of one at most; a drawing's path a little more),
// so a part that goes kMaxQuietBytes without an event is refused, after a fraction of a second.
class XmlParser {
public:
    static constexpr int kMaxDepth = 1000;
    static constexpr qint64 kMaxQuietBytes = qint64(4) << 20;

    // Namespaced: the handler gets each name's namespace URI (strict and transitional xlsx differ
    // only there). Local: prefixes are cut off and no namespace is resolved, which is faster.
    enum class Names { Namespaced, Local };

    XmlParser(XmlHandler& handler, Names names);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Parses the next piece. Throws XmlError for malformed XML, or rethrows what a handler threw.
    void feed(const char* data, qsizetype size);
    // After the last piece: throws XmlError when the document is not complete.
    void finish();
    // From a handler: no further events after this one; feed() then returns at once.
    void stop();
    bool stopped() const { return mStopped; }

private:
    void parse(const char* data, qsizetype size, bool last);
    // Runs one event's work for the handler, carrying out what it throws.
    template <typename Event> static void deliver(void* self, Event&& event);
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onEntity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                         const char*);

    XmlHandler& mHandler;
    XML_ParserStruct* mParser;
    char mSeparator;
    bool mStopped = false;
    int mDepth = 0;
    quint64 mEvents = 0;
    qint64 mQuiet = 0;          // bytes fed since the last event, to within a piece
    std::exception_ptr mFailure;  // thrown by a handler; carried past the C parser and rethrown
    QString mRefusal;
};

} // namespace brovan::core
