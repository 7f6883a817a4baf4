#pragma once
// The text of the brovan Error a call throws, for tests that compare what the user is told.

#include "common/error.h"

#include <QString>

#include <functional>

namespace brovan::test {

// "<no error>" when the call throws nothing.
inline QString errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const brovan::core::Error& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace brovan::test
