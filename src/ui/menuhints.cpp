/*
 * Relays the status tips of a pop-up menu's commands to another widget as status-tip events while
 * the menu is open, and clears them when it closes.
 */
#include "menuhints.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QStatusTipEvent>

namespace brovan::ui {

void forwardMenuHints(QMenu* menu, QWidget* receiver)
{
    // Guarded, so a hint arriving after the receiver is gone is dropped.
    QPointer<QWidget> to(receiver);
    auto send = [to](const QString& hint) {
        if (!to)
            return;
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(to, &tip);
    };
    QObject::connect(menu, &QMenu::hovered, receiver, [send](QAction* action) { send(action->statusTip()); });
    QObject::connect(menu, &QMenu::aboutToHide, receiver, [send] { send(QString()); });
}

} // namespace brovan::ui
