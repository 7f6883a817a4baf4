#pragma once

#include <QApplication>

namespace brovan::ui {

// The application object: its notify() is the last resort that turns an escaped error into the
// error box instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace brovan::ui
