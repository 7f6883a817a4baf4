#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace brovan::core {

// A statement's text read as PostgreSQL reads it (string and dollar-quoted literals, quoted
// identifiers, comments), for what the server needs to know before or after running it: how many
// statements it holds, its first word, and how it spells the names that PostgreSQL folds to lower
// case.
class StatementText {
public:
    explicit StatementText(const QString& sql);

    // Nothing but blanks and comments.
    bool isEmpty() const { return mStatements == 0; }
    // Statements with anything in them, between semicolons outside literals and comments.
    int statementCount() const { return mStatements; }
    // The first word in upper case ("SELECT", "WITH"), or the first character when the text
    // starts with something else; empty for an empty text.
    const QString& firstWord() const { return mFirstWord; }
    // How the statement writes a name that PostgreSQL gives folded to lower case: the alias after
    // AS, else the first unquoted identifier of that name; empty when it writes none.
    QString spellingOf(const QString& foldedName) const;
    // Every unquoted identifier of the text, by its folded name, in its first spelling.
    const QHash<QString, QString>& identifiers() const { return mIdentifiers; }

    // ASCII letters to lower case, as PostgreSQL folds an unquoted identifier.
    static QString folded(const QString& identifier);

private:
    int mStatements = 0;
    QString mFirstWord;
    QHash<QString, QString> mIdentifiers;
    QHash<QString, QString> mAliases;
};

} // namespace brovan::core
