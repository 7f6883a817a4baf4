#include "application.h"

#include "appicon.h"
#include "common/appinfo.h"
#include "common/error.h"
#include "messages.h"

namespace brovan::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(core::applicationTitle());
    setOrganizationName(QStringLiteral("Nimbrel"));
    setWindowIcon(appIcon());
    // The desktop entry's name, so that a task bar groups the windows under the entry's icon.
    setDesktopFileName(QStringLiteral("brovan-import"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const core::Error& e) {
        showError(activeWindow(), e.text());
    } catch (const std::exception& e) {
        showError(activeWindow(), QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace brovan::ui
