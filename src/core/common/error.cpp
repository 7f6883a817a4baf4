#include "common/error.h"

namespace brovan::core {

Error::Error(const QString& text, ErrorLocation where)
    : std::runtime_error(text.toStdString()), mText(text), mWhere(std::move(where))
{
}

} // namespace brovan::core
