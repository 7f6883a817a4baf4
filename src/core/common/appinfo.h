#pragma once

#include <QString>

namespace brovan::core {

// The application title: main window caption prefix, idle status text, About command, error boxes.
inline QString applicationTitle() { return QStringLiteral("Ledrix Acc Brovan Import"); }

} // namespace brovan::core
