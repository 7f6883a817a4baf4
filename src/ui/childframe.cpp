#include "childframe.h"

#include "appicon.h"

#include <QEvent>
#include <QMdiArea>
#include <QTimer>

namespace brovan::ui {

ChildFrame::ChildFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A child window has a caption bar of its own, which would show the toolkit's logo.
    setWindowIcon(appIcon());
}

void ChildFrame::fitArea()
{
    QMdiArea* area = mdiArea();
    if (!area)
        return;
    const QRect target = area->viewport()->rect();
    if (geometry() != target)
        setGeometry(target);
}

void ChildFrame::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || mFitting || !(windowState() & Qt::WindowMaximized))
        return;
    // Leave the maximised state at once and take the area's whole size instead, so the child
    // keeps its own frame and caption like every other child.
    mFitting = true;
    setWindowState(windowState() & ~Qt::WindowMaximized);
    fitArea();
    mFitting = false;
    // The area's size may still change when its scroll bars come or go; fit once more after that.
    QTimer::singleShot(0, this, [this] { fitArea(); });
}

} // namespace brovan::ui
