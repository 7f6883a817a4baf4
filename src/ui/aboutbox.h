#pragma once

#include "common/locale.h"

#include <QDialog>

namespace brovan::ui {

// The About box: the program's name, icon, version and change history, the options file in use,
// and the machine it runs on (address, system, memory). A pop-up without a title bar, closed by
// its Ok button.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    // Throws Error when the history file cannot be read: no box is made then, so none is shown.
    AboutBox(const QString& title, const QString& historyFile, const QString& optionsFile, const core::Locale& locale,
             QWidget* parent = nullptr);
};

} // namespace brovan::ui
