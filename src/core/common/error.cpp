/*
 * Builds the program's one error type. It passes the text to std::runtime_error as UTF-8 so that
 * what() carries the same words. The short constructor leaves the kind General and the database
 * code 0.
 */
#include "common/error.h"

namespace brovan::core {

Error::Error(const QString& text, ErrorLocation where)
    : std::runtime_error(text.toStdString()), mText(text), mWhere(std::move(where))
{
}

Error::Error(const QString& text, ErrorLocation where, ErrorKind kind, int databaseCode, QString databaseMessage)
    : std::runtime_error(text.toStdString()),
      mText(text),
      mWhere(std::move(where)),
      mKind(kind),
      mDatabaseCode(databaseCode),
      mDatabaseMessage(std::move(databaseMessage))
{
}

} // namespace brovan::core
