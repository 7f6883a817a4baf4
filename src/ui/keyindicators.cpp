#include "keyindicators.h"

// Kept apart from the windows: X11's headers define macros (KeyPress, Status, ...) that clash with Qt.
#ifdef BROVAN_HAVE_X11
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

namespace brovan::ui {

bool readKeyIndicators(bool* caps, bool* num)
{
#ifdef BROVAN_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    unsigned int state = 0;
    if (!display || XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    *caps = state & 0x1;
    *num = state & 0x2;
    return true;
#else
    (void)caps;
    (void)num;
    return false;
#endif
}

} // namespace brovan::ui
