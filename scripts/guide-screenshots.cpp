// Takes the pictures of the user guide (Common/guide/*.png) and of the README (docs/*.png) on the
// offscreen platform: the real windows, opened on a fresh demo company and its sample files. Built
// and run by scripts/guide-screenshots; not part of the program.
#include "aboutbox.h"
#include "application.h"
#include "childframe.h"
#include "creditnotewindow.h"
#include "dateedit.h"
#include "dateselectorframe.h"
#include "importwindow.h"
#include "mainwindow.h"
#include "messages.h"
#include "optionsdialog.h"
#include "recordrangeframe.h"
#include "tablemodel.h"

#include "accounting/sqlite/sqliteaccountingserver.h"
#include "common/appinfo.h"
#include "common/error.h"
#include "demo/democompany.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace brovan;

namespace {

// Message boxes would wait for a click that never comes; their texts are printed instead.
class PrintedMessages : public ui::MessageSink {
public:
    void error(QWidget*, const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void information(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "information: %s\n", qPrintable(text));
    }
};

QString gOut;
QString gDocs;

void save(const QImage& image, const QString& name, const QString& folder = gOut)
{
    // Taken at the size shown, never scaled: scaled text blurs and makes the files several times larger.
    const QImage& small = image;
    const QString path = QDir(folder).filePath(name);
    if (!small.save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s %dx%d %lld bytes\n", qPrintable(path), small.width(), small.height(), QFileInfo(path).size());
}

void settle() { QTest::qWait(100); }

// A menu as it drops down.
QImage menuImage(QMenu* menu)
{
    menu->popup(QPoint(0, 0));
    settle();
    QImage image = menu->grab().toImage();
    menu->hide();
    return image;
}

// The picture with a menu drawn beside it, at the given offset from its top right.
QImage withMenu(const QImage& base, const QImage& menu, int top)
{
    QImage out(base.width() + menu.width() + 16, std::max(base.height(), top + menu.height()), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, base);
    p.drawImage(base.width() + 16, top, menu);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(base.width() + 16, top, menu.width() - 1, menu.height() - 1);
    return out;
}

void selectDocument(QTableView* grid, const QString& docNo)
{
    auto* model = static_cast<ui::TableModel*>(grid->model());
    const int column = model->columnOfField("DocNo");
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, column).data().toString() == docNo)
            grid->setCurrentIndex(model->index(r, column));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SOURCE-FOLDER\n", argv[0]);
        return 2;
    }
    gOut = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    gDocs = source + "/docs";
    QDir().mkpath(gOut);
    PrintedMessages messages;
    ui::setMessageSink(&messages);

    try {
        QTemporaryDir dir(QDir::tempPath() + "/brovan-XXXXXX");
        const core::Locale locale = core::Locale::fromName("en_GB");
        const core::DemoCompanyResult demo = core::createDemoCompany(dir.filePath("demo-company.db"), locale);
        // The README's pictures show the company as it starts: the guide's pictures post to this one.
        const QString untouched = dir.filePath("readme-company.db");
        QFile::copy(demo.databasePath, untouched);
        const QString options = dir.filePath("ProjectOptions");
        QFile::copy(source + "/Common/ProjectOptions.default", options);
        QFile::setPermissions(options, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString salesFile, purchaseFile;
        for (const core::DemoSampleFile& s : demo.samples) {
            if (s.path.endsWith("/sales-invoices.xlsx"))
                salesFile = s.path;
            if (s.path.endsWith("/purchase-orders.xlsx"))
                purchaseFile = s.path;
        }

        ui::MainWindow::Setup setup;
        setup.createServer = [company = demo.databasePath, locale]() -> std::unique_ptr<core::AccountingServer> {
            return std::make_unique<core::SqliteAccountingServer>(company, locale);
        };
        setup.optionsFile = options;
        setup.locale = locale;
        ui::MainWindow main(std::move(setup));
        for (core::DocType t : {core::DocType::SalesInvoice, core::DocType::SalesOrder, core::DocType::PurchaseOrder,
                                core::DocType::PurchaseInvoice})
            main.setChildFactory(t, [](ui::MainWindow& m, const QString& caption, core::DocType type) {
                return new ui::ImportWindow(m, caption, type);
            });
        main.setChildFactory(core::DocType::CreditNote, [](ui::MainWindow& m, const QString& caption, core::DocType) {
            return new ui::CreditNoteWindow(m, caption);
        });
        main.resize(820, 500);
        main.show();
        QTest::qWait(50);
        {
            // The Sales menu dropped down over the main window.
            QMenu* sales = nullptr;
            for (QAction* a : main.menuBar()->actions())
                if (a->text() == "&Sales")
                    sales = a->menu();
            const QRect under = main.menuBar()->actionGeometry(sales->menuAction());
            QImage shot = main.grab().toImage();
            const QImage menu = menuImage(sales);
            QPainter p(&shot);
            p.drawImage(under.left(), under.bottom() + 1, menu);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(under.left(), under.bottom() + 1, menu.width() - 1, menu.height() - 1);
            p.end();
            save(shot, "main-window.png");
        }

        // The sales invoice window with the sample file loaded.
        main.resize(980, 620);
        ui::ImportWindow::setFileChooser([salesFile](QWidget*, const QString&) { return salesFile; });
        ui::ChildFrame* frame = main.openChild(core::DocType::SalesInvoice);
        auto* window = qobject_cast<ui::ImportWindow*>(frame->widget());
        frame->showMaximized();
        settle();
        window->getFileButton()->click();
        settle();
        window->linesGrid()->setCurrentIndex(window->linesGrid()->model()->index(5, 2));
        settle();
        save(main.grab().toImage(), "import-get-data.png");

        // The steps with the record range and its popup menu.
        QWidget* panel = window->rangeFrame()->parentWidget();
        const int panelHeight = window->postButton()->geometry().bottom() + 12;
        save(withMenu(panel->grab(QRect(0, 0, panel->width(), panelHeight)).toImage(), menuImage(window->rangeFrame()->popupMenu()),
                      window->rangeFrame()->geometry().top()),
             "import-steps.png");

        // Verified: a refused document chosen in the list shows its lines' problems.
        window->verifyButton()->click();
        settle();
        selectDocument(window->docGrid(), "SIV100103");
        settle();
        save(main.grab().toImage(), "import-verified.png");
        selectDocument(window->docGrid(), "SIV100109");
        settle();
        window->linesGrid()->setColumnWidth(0, 250);
        {
            QTableView* lines = window->linesGrid();
            const int height = lines->horizontalHeader()->height() + 3 * lines->rowHeight(0) + 4;
            save(lines->grab(QRect(0, 0, std::min(lines->width(), 700), height)).toImage(), "status-invalid-item.png");
        }

        // The document list's popup menu, then the list after posting.
        save(withMenu(window->docGrid()->grab().toImage().copy(0, 0, window->docGrid()->width(), 240),
                      menuImage(window->popupMenu()), 30),
             "mark-menu.png");
        window->postButton()->click();
        settle();
        save(window->docGrid()->grab().toImage().copy(0, 0, window->docGrid()->width(), 340), "posted.png");
        frame->close();
        settle();

        // The Options dialog over the options file.
        {
            ui::OptionsDialog dialog(options, &main);
            dialog.show();
            settle();
            save(dialog.grab().toImage(), "options-dialog.png");
            save(dialog.grab().toImage(), "options-dialog.png", gDocs);
        }

        // The credit note export with the last three months' credit notes.
        ui::ChildFrame* cnFrame = main.openChild(core::DocType::CreditNote);
        auto* cn = qobject_cast<ui::CreditNoteWindow*>(cnFrame->widget());
        cnFrame->showMaximized();
        cn->distributorEdit()->setText("D0001");
        cn->branchEdit()->setText("KL01");
        cn->dateFrame()->fromEdit()->setValue(QDate::currentDate().addMonths(-3));
        cn->dateFrame()->toEdit()->setValue(QDate::currentDate());
        cn->getDataButton()->click();
        settle();
        save(main.grab().toImage(), "credit-note-export.png");

        // The README: the export window alone, wider.
        main.resize(1110, 650);
        cnFrame->showMaximized();
        settle();
        save(main.grab().toImage(), "creditnote-window.png", gDocs);
        cnFrame->close();
        settle();

        // The README: two import windows tiled, sales invoices verified and purchase orders loaded
        // with Records 1 to 20.
        ui::MainWindow::Setup readmeSetup;
        readmeSetup.createServer = [untouched, locale]() -> std::unique_ptr<core::AccountingServer> {
            return std::make_unique<core::SqliteAccountingServer>(untouched, locale);
        };
        readmeSetup.optionsFile = options;
        readmeSetup.locale = locale;
        ui::MainWindow readme(std::move(readmeSetup));
        for (core::DocType t : {core::DocType::SalesInvoice, core::DocType::PurchaseOrder})
            readme.setChildFactory(t, [](ui::MainWindow& m, const QString& caption, core::DocType type) {
                return new ui::ImportWindow(m, caption, type);
            });
        readme.resize(1800, 1150);
        readme.show();
        settle();
        ui::ImportWindow::setFileChooser([salesFile](QWidget*, const QString&) { return salesFile; });
        ui::ChildFrame* salesFrame = readme.openChild(core::DocType::SalesInvoice);
        auto* sales = qobject_cast<ui::ImportWindow*>(salesFrame->widget());
        sales->getFileButton()->click();
        sales->verifyButton()->click();
        ui::ImportWindow::setFileChooser([purchaseFile](QWidget*, const QString&) { return purchaseFile; });
        ui::ChildFrame* purchaseFrame = readme.openChild(core::DocType::PurchaseOrder);
        auto* purchase = qobject_cast<ui::ImportWindow*>(purchaseFrame->widget());
        purchase->rangeFrame()->setRange(1, 20);
        purchase->getFileButton()->click();
        readme.tileHorizontally();
        settle();
        selectDocument(sales->docGrid(), "SIV100101");
        settle();
        save(readme.grab().toImage(), "import-window.png", gDocs);
        readme.closeAll();
        settle();

        // The README: the About box with the shipped history.
        {
            ui::AboutBox box(core::applicationTitle(), source + "/Common/History.rtf", locale, &main);
            box.show();
            settle();
            save(box.grab().toImage(), "about-box.png", gDocs);
        }
    } catch (const core::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    ui::setMessageSink(nullptr);
    return 0;
}
