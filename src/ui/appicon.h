#pragma once

#include <QIcon>

namespace brovan::ui {

// The program's own icon, drawn from its SVG at the usual icon sizes. Null only if the SVG
// compiled in cannot be read, which a test catches.
QIcon appIcon();

} // namespace brovan::ui
