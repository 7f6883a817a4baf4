#include "application.h"
#include "mainwindow.h"

#include "accounting/sqlite/sqliteaccountingserver.h"
#include "options/optionsstore.h"

int main(int argc, char** argv)
{
    brovan::ui::Application app(argc, argv);
    brovan::ui::MainWindow::Setup setup;
    setup.createServer = [] { return brovan::core::SqliteAccountingServer::connect(); };
    setup.optionsFile = brovan::core::defaultOptionsFile();
    setup.locale = brovan::core::Locale::system();
    brovan::ui::MainWindow window(std::move(setup));
    window.showMaximized();
    return app.exec();
}
