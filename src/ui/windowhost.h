#pragma once

#include "common/locale.h"

#include <QString>

class QWidget;

#include <functional>
#include <memory>

namespace brovan::core {
class AccountingServer;
}

namespace brovan::ui {

// What a child window needs of the program around it: the accounting connection, the options
// file, the user's conventions and the busy-cursor runner. The main window is one; a test or a
// benchmark can be another.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Runs a procedure under the busy cursor and reports its duration; an error goes on to the caller.
    virtual void showWait(const std::function<void()>& procedure) = 0;
    // The open connection, or null when there is none.
    virtual std::shared_ptr<core::AccountingServer> server() const = 0;
    virtual const QString& optionsFile() const = 0;
    virtual const core::Locale& locale() const = 0;
    // Says something in the status bar's message: what a finished command did.
    virtual void setApplicationMessage(const QString& text) = 0;
    virtual QString applicationMessage() const = 0;
    // Gives the window showing `content` a new entry in the window list, so that windows of one
    // type can be told apart once each has its file.
    virtual void renameWindow(QWidget* content, const QString& entry) = 0;

    // The open connection. Throws Error when there is none or it is not logged in, saying what
    // cannot be done: "The accounting system is not connected, so <consequence>. Log in ...".
    std::shared_ptr<core::AccountingServer> connectedServer(const QString& consequence) const;
};

} // namespace brovan::ui
