/*
 * Shows the program's error and information boxes, or passes them to the sink tests install, and
 * runs commands so that an escaping error ends in the error box.
 */
#include "messages.h"

#include "common/appinfo.h"
#include "common/error.h"

#include <QMessageBox>

namespace brovan::ui {

namespace {
MessageSink* gSink = nullptr;
}

void setMessageSink(MessageSink* sink) { gSink = sink; }

void showError(QWidget* parent, const QString& text)
{
    // Trimmed first: "Disk full " becomes "Disk full.", while "Done." stays as it is.
    QString shown = text.trimmed();
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    if (gSink) {
        gSink->error(parent, shown);
        return;
    }
    QMessageBox box(QMessageBox::Critical, core::applicationTitle(), shown, QMessageBox::Ok, parent);
    box.exec();
}

void showInformation(QWidget* parent, const QString& text)
{
    if (gSink) {
        gSink->information(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, core::applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

void guarded(QWidget* parent, const std::function<void()>& command)
{
    try {
        command();
    } catch (const core::Error& e) {
        showError(parent, e.text());
    } catch (const std::exception& e) {
        showError(parent, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace brovan::ui
