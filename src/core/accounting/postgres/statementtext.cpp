/*
 * Scans a statement's text once, left to right, skipping blanks, line comments and nested block
 * comments and stepping over string literals, quoted names and dollar-quoted bodies as whole
 * tokens. Each token goes through one lambda, which keeps the first token as the first word and
 * counts a statement at the first token after the start or after a semicolon. Unquoted words are
 * also recorded by their folded name in their first spelling, and separately when they come
 * straight after AS. spellingOf then prefers the alias spelling over the plain one.
 */
#include "accounting/postgres/statementtext.h"

namespace brovan::core {

namespace {

// Every character from 0x80 up counts as a letter here, whatever it is.
bool isIdentifierStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool isIdentifierPart(QChar c) { return isIdentifierStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// Where a literal or quoted name that opens at `open` ends: past the closing quote, a doubled
// quote standing for itself (and, with escapes, a quote after a backslash).
qsizetype pastQuoted(const QChar* t, qsizetype n, qsizetype open, bool escapes)
{
    // An unterminated literal runs to the end of the text: the loop ends and n is returned.
    const QChar quote = t[open];
    for (qsizetype i = open + 1; i < n; ++i) {
        if (escapes && t[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (t[i] == quote) {
            // 'it''s' holds two quotes that stand for one and does not end there.
            if (i + 1 < n && t[i + 1] == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return n;
}

} // namespace

QString StatementText::folded(const QString& identifier)
{
    QString out = identifier;
    // Only A to Z change: "ÄB" becomes "Äb".
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

StatementText::StatementText(const QString& sql)
{
    const qsizetype n = sql.size();
    const QChar* const t = sql.constData();
    bool statementHasTokens = false;
    bool afterAs = false;
    const auto token = [&](const QString& first) {
        // Only the first token of the whole text sets the first word.
        if (mFirstWord.isEmpty())
            mFirstWord = first;
        // "SELECT 1; ; SELECT 2" counts 2: the empty part between semicolons has no token.
        if (!statementHasTokens)
            ++mStatements;
        statementHasTokens = true;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = t[i];
        const QChar next = i + 1 < n ? t[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && t[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // Block comments nest.
            int depth = 0;
            while (i < n) {
                if (t[i] == QLatin1Char('/') && i + 1 < n && t[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (t[i] == QLatin1Char('*') && i + 1 < n && t[i + 1] == QLatin1Char('/')) {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (c == QLatin1Char(';')) {
            statementHasTokens = false;
            afterAs = false;
            ++i;
            continue;
        }
        bool wasAs = false;
        if (c == QLatin1Char('\'')) {
            // An E'...' literal takes backslash escapes; any other doubles its quotes.
            const bool escapes = i > 0 && (t[i - 1] == QLatin1Char('E') || t[i - 1] == QLatin1Char('e')) &&
                                 (i < 2 || !isIdentifierPart(t[i - 2]));
            token(QStringLiteral("'"));
            i = pastQuoted(t, n, i, escapes);
        } else if (c == QLatin1Char('"')) {
            token(QStringLiteral("\""));
            i = pastQuoted(t, n, i, false);
        } else if (c == QLatin1Char('$') && (next == QLatin1Char('$') || (!next.isNull() && isIdentifierStart(next)))) {
            // $tag$ ... $tag$, unless it is no tag after all.
            qsizetype end = i + 1;
            while (end < n && t[end] != QLatin1Char('$') && isIdentifierPart(t[end]))
                ++end;
            // "$body$ ... $body$" is skipped whole, up to the next copy of the same tag or to the
            // end. "$1" never comes here, since a digit cannot start a tag; it becomes a "$"
            // token.
            if (end < n && t[end] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, end - i + 1);
                token(QStringLiteral("$"));
                const qsizetype close = sql.indexOf(tag, end + 1);
                i = close < 0 ? n : close + tag.size();
            } else {
                // A "$a" not closed by "$" yields a "$" token, and the letters after it are read
                // as a word.
                token(QStringLiteral("$"));
                ++i;
            }
        } else if (isIdentifierStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdentifierPart(t[i]))
                ++i;
            const QString word = sql.mid(start, i - start);
            const QString name = folded(word);
            token(word.toUpper());
            if (!mIdentifiers.contains(name))
                mIdentifiers.insert(name, word);
            // Only the word right after AS is an alias; a quoted name after AS is not recorded.
            if (afterAs && !mAliases.contains(name))
                mAliases.insert(name, word);
            wasAs = name == QLatin1String("as");
        } else {
            token(QString(c));
            ++i;
        }
        // wasAs is false for every token but the word AS, so afterAs lasts just one token.
        afterAs = wasAs;
    }
}

QString StatementText::spellingOf(const QString& foldedName) const
{
    // In "SELECT code AS Code FROM t", "code" gives "Code" from the alias, though the plain "code"
    // came first.
    const auto alias = mAliases.constFind(foldedName);
    if (alias != mAliases.constEnd())
        return *alias;
    // value() gives an empty string for a name the text never writes.
    return mIdentifiers.value(foldedName);
}

} // namespace brovan::core
