#pragma once

namespace brovan::ui {

// Caps Lock and Num Lock as the X keyboard indicators show them; false when the platform gives
// no way to read them (then the status items stay greyed).
bool readKeyIndicators(bool* caps, bool* num);

} // namespace brovan::ui
