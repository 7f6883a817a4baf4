#pragma once

class QMenu;
class QWidget;

namespace brovan::ui {

// Sends the hint of the command under the mouse in a pop-up menu to `receiver`, from where it
// travels up to the main window's status message, and the empty hint when the menu closes. A
// pop-up menu is a window of its own, so its hints would otherwise stop at it.
void forwardMenuHints(QMenu* menu, QWidget* receiver);

} // namespace brovan::ui
