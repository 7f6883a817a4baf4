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
};

// The one error type of the program: its text is what the user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text, ErrorLocation where = {});

    const QString& text() const { return mText; }
    const ErrorLocation& where() const { return mWhere; }

private:
    QString mText;
    ErrorLocation mWhere;
};

} // namespace brovan::core
