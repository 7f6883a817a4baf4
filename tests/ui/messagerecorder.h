#pragma once

#include "messages.h"

#include <QStringList>

// Records the program's message boxes instead of showing them, for the lifetime of the object.
class MessageRecorder : public brovan::ui::MessageSink {
public:
    MessageRecorder() { brovan::ui::setMessageSink(this); }
    ~MessageRecorder() override { brovan::ui::setMessageSink(nullptr); }
    void error(QWidget*, const QString& text) override { errors << text; }
    void information(QWidget*, const QString& text) override { informations << text; }
    QStringList errors;
    QStringList informations;
};
