#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace brovan::ui {

// The program's message boxes. Tests install a sink that records instead of showing.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void error(QWidget* parent, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& text) = 0;
};

// nullptr restores the real boxes.
void setMessageSink(MessageSink* sink);

// The one error box: application title, critical icon, OK; a full stop added when the text lacks one.
void showError(QWidget* parent, const QString& text);
// An information box with one OK button ("Record(s) successfully posted to database", ...).
void showInformation(QWidget* parent, const QString& text);

// Runs a user command at the edge of the interface: whatever error escapes it is shown in the
// error box, and the program runs on.
void guarded(QWidget* parent, const std::function<void()>& command);

} // namespace brovan::ui
