/*
 * Turns rich-text bytes into paragraphs of formatted runs in a single pass. The parser reads one
 * token at a time and keeps a stack of formatting states: an opening brace pushes a copy of the
 * current state and a closing brace pops it. Plain bytes are held back and decoded with the
 * current code page only when a format change, a brace or a literal character forces a flush.
 * Decoded text joins the paragraph's last run when the format matches. Problems in the input are
 * thrown as Damage, and read() turns them into an Error that names the file.
 */
#include "about/rtfreader.h"

#include "common/text.h"
#include "common/error.h"
#include "intake/codepage.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <utility>

namespace brovan::core {

namespace {

// Groups whose text is not part of the document: tables, metadata, pictures, page furniture.
// Groups that start with \* are passed over too, whatever their word.
constexpr std::array kHiddenDestinations = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "listtable", "listoverridetable",
    "revtbl", "rsidtbl", "filetbl", "header", "headerl", "headerr", "headerf", "footer", "footerl",
    "footerr", "footerf", "footnote", "nonshppict", "xmlnstbl", "themedata", "colorschememapping",
    "latentstyles", "datastore", "generator",
};

// Every kind of underline a word processor writes; \ulc (its colour) and \ulnone are not among them.
constexpr std::array kUnderlines = {
    "ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
    "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave",
};

// Compares a control word exactly, letter case included, against a fixed list.
template <std::size_t N>
bool listed(const std::array<const char*, N>& words, const QByteArray& word)
{
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a group sets; a closing brace brings back the enclosing group's.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool hidden = false;
    int fallbackLength = 1;   // \ucN: characters after \uN that stand in for it in older readers
};

// Thrown inside the parser and turned into an Error that names the file.
struct Damage {
    QString what;
};

class Parser {
public:
    explicit Parser(QByteArrayView bytes) : mIn(bytes) {}

    // The stack starts with one base entry beneath the document's own group. The document ends
    // when a closing brace brings the stack back to that single entry, and whatever follows is
    // left to checkTail.
    RichText parse()
    {
        skipLeadingBlanks();
        if (!mIn.sliced(mPos).startsWith(QByteArrayView("{\\rtf")))
            throw Damage{QStringLiteral("it does not start with {\\rtf")};
        mStack.append(GroupState());
        while (mPos < mIn.size() && !mEnded)
            step();
        if (!mEnded)
            throw Damage{QStringLiteral("it ends before all its groups are closed")};
        checkTail();
        flushBytes();
        if (!mParagraph.isEmpty())
            mOut.paragraphs.append(mParagraph);
        return mOut;
    }

private:
    GroupState& state() { return mStack.last(); }

    void skipLeadingBlanks()
    {
        // Passes over a three-byte marker some writers put at the very start, then any blanks,
        // before {\rtf is required.
        if (mIn.startsWith(QByteArrayView("\xEF\xBB\xBF")))
            mPos = 3;
        while (mPos < mIn.size() && (mIn[mPos] == ' ' || mIn[mPos] == '\t' || mIn[mPos] == '\r' || mIn[mPos] == '\n'))
            ++mPos;
    }

    // Writers may end the file with a line end or a NUL after the last brace, nothing more.
    void checkTail() const
    {
        for (qsizetype i = mPos; i < mIn.size(); ++i) {
            const char c = mIn[i];
            if (c == '}')
                throw Damage{QStringLiteral("a brace closes a group that was never opened")};
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0')
                throw Damage{QStringLiteral("text follows its closing brace")};
        }
    }

    void step()
    {
        const char c = mIn[mPos];
        if (c == '{') {
            ++mPos;
            flushBytes();
            mStack.append(state());
            mAtGroupStart = true;
            mFallbackLeft = 0;
            return;
        }
        if (c == '}') {
            ++mPos;
            flushBytes();
            // Only the base entry is left, so this brace has no opening partner.
            if (mStack.size() == 1)
                throw Damage{QStringLiteral("a brace closes a group that was never opened")};
            mStack.removeLast();
            // Closing the document's outermost group ends the parse, and parse() stops calling
            // step().
            mEnded = mStack.size() == 1;
            mAtGroupStart = false;
            mFallbackLeft = 0;
            return;
        }
        if (c == '\\') {
            controlSequence();
            return;
        }
        ++mPos;
        mAtGroupStart = false;
        // Line ends in the file only wrap it; paragraphs are marked by \par.
        if (c == '\r' || c == '\n' || c == '\0')
            return;
        if (consumeFallback())
            return;
        if (c == '\t') {
            appendText(QStringLiteral("\t"));
            return;
        }
        // Kept as a raw byte and decoded later together with its neighbours.
        mBytes.append(c);
    }

    void controlSequence()
    {
        ++mPos;   // the backslash
        if (mPos >= mIn.size())
            return;
        const char c = mIn[mPos];
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++mPos;
        // Any control symbol ends the group start, so \* counts only when it is the first token of
        // a group.
        const bool atGroupStart = std::exchange(mAtGroupStart, false);
        if (c == '*') {
            if (atGroupStart)
                state().hidden = true;
            return;
        }
        if (c == '\'') {
            hexEscape();
            return;
        }
        // Escaped braces and backslashes, and the other control symbols, each count as one
        // fallback character.
        if (consumeFallback())
            return;
        switch (c) {
        case '\\': case '{': case '}':
            mBytes.append(c);
            break;
        case '~':
            appendText(QString(QChar(0x00A0)));
            break;
        case '_':
            appendText(QString(QChar(0x2011)));
            break;
        // A backslash in front of a raw line end is read as a paragraph end.
        case '\r': case '\n':
            paragraphEnd();
            break;
        default:   // \- optional hyphen, \| \: index marks
            break;
        }
    }

    void hexEscape()
    {
        // Both hex digits must be present and valid; otherwise only the \' is consumed and what
        // follows is read as ordinary input.
        const int high = mPos < mIn.size() ? hexDigitValue(mIn[mPos]) : -1;
        const int low = mPos + 1 < mIn.size() ? hexDigitValue(mIn[mPos + 1]) : -1;
        if (high < 0 || low < 0)
            return;
        mPos += 2;
        if (consumeFallback())
            return;
        // Example: \'e9 gives high 14 and low 9, which makes the byte 14*16+9 = 233; the code page
        // decodes it at the next flush.
        mBytes.append(char(high * 16 + low));
    }

    void controlWord()
    {
        const qsizetype start = mPos;
        // A word is at most 32 letters long, and any letters beyond the 32nd are read as ordinary
        // text.
        while (mPos < mIn.size() && isLetter(mIn[mPos]) && mPos - start < 32)
            ++mPos;
        const QByteArray word = mIn.sliced(start, mPos - start).toByteArray();
        bool hasParameter = false;
        qint64 parameter = 0;
        // A minus counts as the sign only when a digit follows it.
        const bool negative = mPos + 1 < mIn.size() && mIn[mPos] == '-' && isDigit(mIn[mPos + 1]);
        if (negative)
            ++mPos;
        while (mPos < mIn.size() && isDigit(mIn[mPos])) {
            hasParameter = true;
            parameter = std::min<qint64>(parameter * 10 + (mIn[mPos] - '0'), 1LL << 40);
            ++mPos;
        }
        if (negative)
            parameter = -parameter;
        // A single space after a control word only ends the word and is not text.
        if (mPos < mIn.size() && mIn[mPos] == ' ')
            ++mPos;

        const bool atGroupStart = std::exchange(mAtGroupStart, false);
        // \bin is acted on even while fallback characters are being counted, because its parameter
        // says how many bytes to skip unread.
        if (word == "bin") {
            // Raw bytes that may hold braces and backslashes of their own.
            mPos = std::min<qint64>(mIn.size(), mPos + std::max<qint64>(parameter, 0));
            return;
        }
        // A hidden destination is recognised only as the first word of its group; the same word
        // later in a group goes through apply like any other.
        if (atGroupStart && listed(kHiddenDestinations, word))
            state().hidden = true;
        // The word itself counts as one fallback character, and it is then not applied.
        if (consumeFallback())
            return;
        apply(word, hasParameter, parameter);
    }

    void apply(const QByteArray& word, bool hasParameter, qint64 parameter)
    {
        GroupState& s = state();
        // A parameter of zero turns a format off: \b and \b1 set bold, and \b0 clears it.
        const bool on = !hasParameter || parameter != 0;
        if (word == "par" || word == "row" || word == "sect" || word == "page")
            paragraphEnd();
        else if (word == "line")
            appendText(QString(QChar(QChar::LineSeparator)));
        else if (word == "tab" || word == "cell")
            appendText(QStringLiteral("\t"));
        else if (word == "b")
            setFormat(&GroupState::bold, on);
        else if (word == "i")
            setFormat(&GroupState::italic, on);
        else if (word == "ulnone")
            setFormat(&GroupState::underline, false);
        else if (listed(kUnderlines, word))
            setFormat(&GroupState::underline, on);
        else if (word == "plain") {
            setFormat(&GroupState::bold, false);
            setFormat(&GroupState::italic, false);
            setFormat(&GroupState::underline, false);
        } else if (word == "u")
            unicodeCharacter(parameter);
        else if (word == "uc")
            s.fallbackLength = int(std::clamp<qint64>(parameter, 0, 16));
        else if (word == "ansicpg")
            setCodePage(int(parameter));
        else if (word == "mac")
            setCodePage(10000);
        else if (word == "pc")
            setCodePage(437);
        else if (word == "pca")
            setCodePage(850);
        else
            appendSymbol(word);
    }

    // Words that stand for one typographic character.
    void appendSymbol(const QByteArray& word)
    {
        static constexpr std::pair<const char*, char16_t> kSymbols[] = {
            {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
        };
        for (const auto& [name, character] : kSymbols)
            if (word == name)
                appendText(QString(QChar(character)));
    }

    void unicodeCharacter(qint64 parameter)
    {
        // Values above 32767 are written as negative 16-bit numbers; characters beyond the
        // basic plane come as two \u, a surrogate pair, which QString joins by itself.
        if (parameter < 0)
            parameter += 65536;
        if (parameter > 0 && parameter < 65536)
            appendText(QString(QChar(char16_t(parameter))));
        mFallbackLeft = state().fallbackLength;
    }

    // True when this character is one of those that stand in for the \uN just read.
    bool consumeFallback()
    {
        if (mFallbackLeft <= 0)
            return false;
        --mFallbackLeft;
        return true;
    }

    void setFormat(bool GroupState::*flag, bool on)
    {
        // Text gathered under the old format is flushed first, so it keeps the format it was
        // written in.
        flushBytes();
        state().*flag = on;
    }

    void setCodePage(int id)
    {
        // Bytes already gathered are decoded with the old code page before the new one takes
        // effect.
        flushBytes();
        // A two-byte code page cannot be what the file's own single bytes are written in.
        if (id > 0 && id != 1200 && id != 1201)
            mCodePage = CodePage(id);
    }

    void paragraphEnd()
    {
        flushBytes();
        // A paragraph end inside a hidden group neither closes nor clears the visible paragraph.
        if (state().hidden)
            return;
        mOut.paragraphs.append(mParagraph);
        mParagraph.clear();
    }

    // Bytes are gathered until the text changes course, so that a character that a code page
    // writes in two bytes (two \'hh in a row) decodes whole.
    void flushBytes()
    {
        if (mBytes.isEmpty())
            return;
        const QString text = mCodePage.decode(mBytes);
        mBytes.clear();
        appendText(text);
    }

    void appendText(const QString& text)
    {
        // Pending bytes are decoded and appended before this text, so the paragraph keeps the
        // file's order.
        if (!mBytes.isEmpty())
            flushBytes();
        const GroupState& s = state();
        if (s.hidden || text.isEmpty())
            return;
        if (!mParagraph.isEmpty()) {
            TextRun& last = mParagraph.last();
            // Runs with the same three formats are merged, so turning a format off and on again
            // does not split the text.
            if (last.bold == s.bold && last.italic == s.italic && last.underline == s.underline) {
                last.text += text;
                return;
            }
        }
        mParagraph.append(TextRun{text, s.bold, s.italic, s.underline});
    }

    QByteArrayView mIn;
    qsizetype mPos = 0;
    QList<GroupState> mStack;
    bool mAtGroupStart = false;
    bool mEnded = false;
    int mFallbackLeft = 0;
    QByteArray mBytes;
    // Used until \ansicpg, \mac, \pc or \pca names another code page.
    CodePage mCodePage{1252};
    QList<TextRun> mParagraph;
    RichText mOut;
};

} // namespace

// Reads the whole file into memory before parsing; a failure to open or read it becomes an Error
// that names the kind and the file.
RichText RtfReader::readFile(const QString& fileName, const QString& kind)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open the %1 \"%2\": %3").arg(kind, fileName, file.errorString()),
                    ErrorLocation::ofFile(fileName));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read the %1 \"%2\": %3").arg(kind, fileName, file.errorString()),
                    ErrorLocation::ofFile(fileName));
    return read(bytes, fileName, kind);
}

RichText RtfReader::read(QByteArrayView bytes, const QString& fileName, const QString& kind)
{
    try {
        // Each call uses a fresh Parser, so no state carries over from one file to the next.
        return Parser(bytes).parse();
    } catch (const Damage& damage) {
        throw Error(QStringLiteral("The %1 \"%2\" is not readable rich text: %3").arg(kind, fileName, damage.what),
                    ErrorLocation::ofFile(fileName));
    }
}

} // namespace brovan::core
