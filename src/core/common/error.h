#pragma once

#include <QString>
#include <stdexcept>

namespace brovan::core {

// What an error points at, for callers that want to show or log it apart from the text.
struct ErrorLocation {
    QString file;
    QString sheet;
    int row = -1;       // sheet row or table row, -1 when none
    QString column;     // column letter or field name
    QString option;     // option key
    QString document;   // the document number being checked or stored

    // Where an error about a whole file points.
    static ErrorLocation ofFile(const QString& file)
    {
        ErrorLocation where;
        where.file = file;
        return where;
    }
};

// The failures a caller acts on rather than only shows.
enum class ErrorKind {
    General,
    // The accounting system already holds the document: another run stored it.
    AlreadyStored,
};

// The one error type of the program: its text is what the user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text, ErrorLocation where = {});
    // databaseCode and databaseMessage: the database's own result code and message, 0 and empty
    // when the error did not come from it.
    Error(const QString& text, ErrorLocation where, ErrorKind kind, int databaseCode = 0,
          QString databaseMessage = {});

    const QString& text() const { return mText; }
    const ErrorLocation& where() const { return mWhere; }
    ErrorKind kind() const { return mKind; }
    int databaseCode() const { return mDatabaseCode; }
    const QString& databaseMessage() const { return mDatabaseMessage; }

private:
    QString mText;
    ErrorLocation mWhere;
    ErrorKind mKind = ErrorKind::General;
    int mDatabaseCode = 0;
    QString mDatabaseMessage;
};

} // namespace brovan::core
