/*
 * Starts the desktop program. It builds a MainWindow whose server factory connects to the company
 * that is logged in, using the system locale and the default options file. It then registers which
 * window each document type opens before showing the main window maximised.
 */
#include "application.h"
#include "creditnotewindow.h"
#include "importwindow.h"
#include "mainwindow.h"

#include "accounting/companytarget.h"
#include "options/optionsstore.h"

#include <QScreen>

using namespace brovan;

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    ui::MainWindow::Setup setup;
    setup.locale = core::Locale(QLocale::system());
    // The lambda holds its own copy of the locale, so the factory still has it after setup is
    // moved into the window.
    setup.createServer = [locale = setup.locale] { return core::connectLoggedInCompany(locale); };
    setup.optionsFile = core::defaultOptionsFile();
    ui::MainWindow window(std::move(setup));
    // All four import types use ImportWindow and pass it their type. Credit notes get their own
    // window, which ignores the type it is given.
    for (core::DocType type : {core::DocType::SalesOrder, core::DocType::SalesInvoice, core::DocType::PurchaseOrder,
                               core::DocType::PurchaseInvoice})
        window.setChildFactory(type, [](ui::MainWindow& main, const QString& caption, core::DocType t) {
            return new ui::ImportWindow(main, caption, t);
        });
    window.setChildFactory(core::DocType::CreditNote, [](ui::MainWindow& main, const QString& caption, core::DocType) {
        return new ui::CreditNoteWindow(main, caption);
    });
    // Without a window manager a maximise request is not honoured; start at the screen's size.
    if (QScreen* screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}
