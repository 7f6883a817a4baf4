/*
 * Drives ui::ImportWindow through its Get File, Get Data, Verify and Post buttons with Qt Test,
 * inside a ui::MainWindow or a minimal WindowHost, and checks the grids, buttons, progress bar,
 * titles and messages that result. initTestCase has to run first: it points QSettings at the
 * temporary folder, copies the shipped options, installs a file chooser that returns mNextFile,
 * and builds the demo company whose sample files later cases load. Each case sets mNextFile before
 * it clicks Get File, so the case decides the chooser's answer, and a MessageRecorder collects the
 * error and information messages it checks. Helpers read the grids through ui::TableModel by field
 * name, so the checks do not depend on column order.
 */
#include "barprogress.h"
#include "childframe.h"
#include "columnmenu.h"
#include "importwindow.h"
#include "mainwindow.h"
#include "messagerecorder.h"
#include "recordrangeframe.h"
#include "tablemodel.h"
#include "windowhost.h"
#include "testfiles.h"

#include "accounting/companytarget.h"
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/postgrescompanycopy.h"
#include "postgresserver.h"
#include "common/error.h"
#include "demo/democompany.h"
#include "import/importsession.h"
#include "options/optionsstore.h"
#include "table/table.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QMdiArea>
#include <QLabel>
#include <QFileDialog>
#include <QDir>
#include <QStyle>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <xlsxwriter.h>

using namespace brovan;

// Holds the state that every case shares: the temporary folder, the options path, the chooser's
// next answer and count, and the demo company. Qt Test calls each private slot as a case, and the
// _data slots supply rows to the case with the same name.
class ImportWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    // Path of the options copy made in initTestCase; makeMain uses it unless a case passes its own
    // file.
    QString mOptions;
    // What the installed file chooser returns on its next call; cases set it right before clicking
    // Get File.
    QString mNextFile;
    // Counts chooser calls; the blocking case resets it to 0 and expects 0 after a run, which
    // proves that no Get File reached the chooser while a verification was going.
    int mFilesChosen = 0;
    // Demo database path and sample files, created once in initTestCase; cases that post copy the
    // database first so the shared one keeps the state other cases expect.
    core::DemoCompanyResult mDemo;

    // Without a company the window has no accounting server, as when nobody is logged in.
    std::unique_ptr<ui::MainWindow> makeMain(const QString& company = {}, const QString& options = {})
    {
        const core::Locale locale = core::Locale::fromName("en_GB");
        ui::MainWindow::Setup setup;
        // The factory captures company and locale by value, so it stays usable after makeMain
        // returns; with an empty company it throws core::Error instead of opening anything.
        setup.createServer = [company, locale]() -> std::unique_ptr<core::AccountingServer> {
            if (company.isEmpty())
                throw core::Error("no accounting server in this test");
            return core::openCompanyTarget(company, locale);
        };
        // An explicit options path wins; otherwise the shared copy is used, so a case that
        // rewrites options passes its own file and leaves mOptions alone.
        setup.optionsFile = options.isEmpty() ? mOptions : options;
        setup.locale = locale;
        auto main = std::make_unique<ui::MainWindow>(std::move(setup));
        // Each of these four document types gets a factory that builds an ImportWindow, so a child
        // opened by action or by openChild can be cast back to ImportWindow by the helpers.
        for (core::DocType t : {core::DocType::SalesInvoice, core::DocType::SalesOrder, core::DocType::PurchaseOrder,
                                core::DocType::PurchaseInvoice})
            main->setChildFactory(t, [](ui::MainWindow& m, const QString& caption, core::DocType type) {
                return new ui::ImportWindow(m, caption, type);
            });
        // A fixed 1400 by 900 size gives the cascade and column-fitting checks a known viewport,
        // and show() makes the widgets visible so that isVisible checks mean something.
        main->resize(1400, 900);
        main->show();
        return main;
    }

    // Triggers the named QAction found anywhere under main and returns the widget of the last
    // child window, assuming the action appends its child there; qobject_cast gives null if that
    // widget is not an ImportWindow.
    ui::ImportWindow* open(ui::MainWindow& main, const char* action)
    {
        main.findChild<QAction*>(action)->trigger();
        return qobject_cast<ui::ImportWindow*>(main.childWindows().last()->widget());
    }

    // Writes text under name in the temporary folder through the shared helper and returns the
    // path it reports.
    QString write(const QString& name, const QByteArray& text) { return brovan::test::writeFile(mDir.path(), name, text); }

    QString threeSheetWorkbook()
    {
        const QString path = mDir.filePath("three.xlsx");
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        for (const char* name : {"Invoices", "Notes", "Other"}) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, name);
            int c = 0;
            for (const char* h : {"SalesInvoiceCode", "Line", "LineType", "HLine", "ItemCode"})
                worksheet_write_string(ws, 0, lxw_col_t(c++), h, nullptr);
            worksheet_write_string(ws, 1, 0, "IV1", nullptr);
            worksheet_write_number(ws, 1, 1, 1, nullptr);
            worksheet_write_number(ws, 1, 2, 0, nullptr);
            worksheet_write_string(ws, 1, 4, "A", nullptr);
        }
        // The workbook reaches disk only when workbook_close runs, so the path must not be handed
        // out before this.
        workbook_close(wb);
        return path;
    }

    // Fills the document list as a verification would.
    static void fillDocuments(core::Table& docs, int count)
    {
        // Numbering starts at 1: document i gets Seq i and DocNo IVi and is marked T, so a count
        // of 6 gives IV1 to IV6, all checked.
        for (int i = 1; i <= count; ++i) {
            const int r = docs.appendRecord();
            docs.set(r, docs.requireField("Checked"), QString("T"));
            docs.set(r, docs.requireField("Seq"), i);
            docs.set(r, docs.requireField("DocNo"), QString("IV%1").arg(i));
        }
    }

    // Opens the window of the sample's type and loads the sample, ready for 3. Verify.
    ui::ImportWindow* loadSample(ui::MainWindow& main, const core::DemoSampleFile& sample)
    {
        // openChild builds the window for the sample's type through the factory set in makeMain;
        // the Get File click then receives the sample path from the chooser.
        auto* w = qobject_cast<ui::ImportWindow*>(main.openChild(core::docTypeFromCode(sample.docType))->widget());
        mNextFile = sample.path;
        w->getFileButton()->click();
        return w;
    }

    // Finds a demo sample by file name; matching on "/" plus the name keeps, say, "x.xlsx" from
    // matching ".../my-x.xlsx". qFatal ends the whole run when no sample matches.
    const core::DemoSampleFile& sample(const QString& fileName) const
    {
        for (const core::DemoSampleFile& s : mDemo.samples)
            if (s.path.endsWith("/" + fileName))
                return s;
        qFatal("no demo sample %s", qPrintable(fileName));
    }

    // Document number -> "T" or "F", as the document list shows them.
    static QMap<QString, QString> shownMarks(QTableView* grid)
    {
        // Reads what the grid shows rather than the session table: the check state of the Checked
        // column becomes "T" or "F", keyed by the DocNo text; if a DocNo repeats, the last row's
        // mark wins.
        auto* model = static_cast<ui::TableModel*>(grid->model());
        const int checked = model->columnOfField("Checked");
        const int docNo = model->columnOfField("DocNo");
        QMap<QString, QString> out;
        for (int r = 0; r < model->rowCount(); ++r)
            out.insert(model->index(r, docNo).data().toString(),
                       model->index(r, checked).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "T" : "F");
        return out;
    }

    // Every document of the sample is expected "T" except the ones the sample lists as failures,
    // which are expected "F"; compared with shownMarks, this checks that exactly the announced
    // documents are unmarked.
    static QMap<QString, QString> expectedMarks(const core::DemoSampleFile& sample)
    {
        QMap<QString, QString> out;
        for (const QString& doc : sample.documents)
            out.insert(doc, sample.failures.contains(doc) ? "F" : "T");
        return out;
    }

    // Makes the row with the given DocNo current; with duplicates the last match wins, and if
    // nothing matches the current row stays as it was.
    static void selectDocument(QTableView* grid, const QString& docNo)
    {
        auto* model = static_cast<ui::TableModel*>(grid->model());
        const int column = model->columnOfField("DocNo");
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, column).data().toString() == docNo)
                grid->setCurrentIndex(model->index(r, column));
    }

    // Display text of the Status column at the given row, which is what the user reads, including
    // any line breaks between several problems.
    static QString shownStatus(QTableView* grid, int row)
    {
        auto* model = static_cast<ui::TableModel*>(grid->model());
        return model->index(row, model->columnOfField("Status")).data().toString();
    }

    // Current pixel width of the Status column, used to check that fitting made room for the
    // status texts.
    static int statusWidth(QTableView* grid)
    {
        return grid->columnWidth(static_cast<ui::TableModel*>(grid->model())->columnOfField("Status"));
    }

    // Reads Checked straight from the table in row order as text, bypassing the grid, so marking
    // commands are checked against the data they write.
    static QStringList marks(core::Table& docs)
    {
        QStringList out;
        for (int r = 0; r < docs.rowCount(); ++r)
            out << docs.value(r, "Checked").toText();
        return out;
    }

private slots:
    // Runs once before any case: settings, options, chooser and demo company all have to exist
    // before the first window reads them or the first Get File click.
    void initTestCase()
    {
        // The user's own settings (last folder, saved range) go to this run's folder, not the home.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.filePath("settings"));
        // The shipped options are copied into the run's folder so that cases can rewrite a copy
        // without touching the shipped file.
        mOptions = mDir.filePath("ProjectOptions");
        brovan::test::copyShippedOptions(mOptions);
        // The chooser ignores its parent and starting path; it only counts the call and returns
        // whatever mNextFile holds at that moment.
        ui::ImportWindow::setFileChooser([this](QWidget*, const QString&) {
            ++mFilesChosen;
            return mNextFile;
        });
        // Built once and shared by every case that needs a company or a sample, because building
        // it again for each case would repeat the same work.
        mDemo = core::createDemoCompany(mDir.filePath("demo.db"), core::Locale::fromName("en_GB"));
    }

    void windowsOpenWithTheirCaptionsAndStartingStates()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* sales = open(*main, "dxbb_SL_IV");
        auto* purchase = open(*main, "dxbb_PHPI");
        // Entries follow opening order and show the bare caption, because neither window has a
        // file yet.
        QCOMPARE(main->windowListEntries(), QStringList({"Sales Invoice...", "Purchase Invoice..."}));
        QCOMPARE(main->childWindows().first()->windowTitle(), QString("Sales Invoice..."));
        for (auto* w : {sales, purchase}) {
            // Only Get File is enabled before any file is chosen; the sheet box, Get Data, Verify
            // and Post wait for a session to allow them.
            QVERIFY(w->getFileButton()->isEnabled());
            QVERIFY(!w->getDataButton()->isEnabled());
            QVERIFY(!w->sheetBox()->isEnabled());
            QVERIFY(!w->verifyButton()->isEnabled());
            QVERIFY(!w->postButton()->isEnabled());
            // A fresh window starts with its range limited to records 1 to 500.
            QVERIFY(w->rangeFrame()->limited());
            QCOMPARE(w->rangeFrame()->from(), 1);
            QCOMPARE(w->rangeFrame()->to(), 500);
        }
        // Only the sales invoice window shows the discount panel; the purchase invoice one hides
        // it.
        QVERIFY(sales->discountPanel()->isVisible());
        QVERIFY(!purchase->discountPanel()->isVisible());
    }

    void oneSheetFileLoadsAtOnceWithDiscountLinesOfTheSelectedLine()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        // The testers watch each model for the whole case and fail on inconsistent row or column
        // signals while files load and the selection changes.
        QAbstractItemModelTester linesTester(w->linesGrid()->model());
        QAbstractItemModelTester discTester(w->discountGrid()->model());
        mNextFile = QString(BROVAN_FIXTURES) + "/import/sales-lines.csv";
        // A CSV has a single sheet, so Get File loads it straight away: the box holds one entry
        // and Verify is enabled with no Get Data click.
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(main->childWindows().last()->windowTitle(), "Sales Invoice... - " + mNextFile);
        QCOMPARE(w->sheetBox()->count(), 1);
        QVERIFY(w->getDataButton()->isEnabled());
        QVERIFY(w->verifyButton()->isEnabled());
        QVERIFY(!w->postButton()->isEnabled());
        // The load reports its duration in the main window's message, which starts "[Elapsed Time:
        // ".
        QVERIFY(main->applicationMessage().startsWith("[Elapsed Time: "));

        QAbstractItemModel* lines = w->linesGrid()->model();
        QCOMPARE(lines->rowCount(), 4);
        // Status is the first column, _ItemCode the second and AutoKey the last, whatever fields
        // the file itself brings.
        QCOMPARE(lines->headerData(0, Qt::Horizontal).toString(), QString("Status"));
        QCOMPARE(lines->headerData(1, Qt::Horizontal).toString(), QString("_ItemCode"));
        QCOMPARE(lines->headerData(lines->columnCount() - 1, Qt::Horizontal).toString(), QString("AutoKey"));
        QCOMPARE(w->recordInfo(w->linesGrid()), QString("Record 1 of 4"));

        w->linesGrid()->setCurrentIndex(lines->index(0, 0));   // IV1, line 1, item A
        // The discount grid follows the current line: the first line shows two discount rows,
        // while the row for IV2 shows none.
        QCOMPARE(w->discountGrid()->model()->rowCount(), 2);
        w->linesGrid()->setCurrentIndex(lines->index(2, 0));   // IV2
        QCOMPARE(w->discountGrid()->model()->rowCount(), 0);

        // A second Get Data numbers AutoKey from 1 again.
        w->rangeFrame()->setRange(2, 500);
        w->getDataButton()->click();
        const int autoKey = lines->columnCount() - 1;
        // 1000 only serves as a ceiling above any key of a four-line file; the loop keeps the
        // smallest AutoKey over every loaded row.
        int smallest = 1000;
        for (int r = 0; r < lines->rowCount(); ++r)
            smallest = std::min(smallest, lines->index(r, autoKey).data().toInt());
        QCOMPARE(smallest, 1);
    }

    void threeSheetsAreListedAndNothingLoadsUntilGetData()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        // Three sheets means Get File only lists them: the first sheet is selected, no lines load
        // and Verify stays off until Get Data reads the chosen sheet.
        mNextFile = threeSheetWorkbook();
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(w->sheetBox()->count(), 3);
        QCOMPARE(w->sheetBox()->itemText(0), QString("Invoices"));
        QCOMPARE(w->sheetBox()->itemText(2), QString("Other"));
        QCOMPARE(w->sheetBox()->currentIndex(), 0);
        QCOMPARE(w->linesGrid()->model()->rowCount(), 0);
        QVERIFY(!w->verifyButton()->isEnabled());
        // Picking the third sheet, "Other", before Get Data shows that the chosen sheet is the one
        // read, giving its single row.
        w->sheetBox()->setCurrentIndex(2);
        w->getDataButton()->click();
        QCOMPARE(w->linesGrid()->model()->rowCount(), 1);
    }

    void newWindowsCascadeWhollyInsideTheVisibleArea()
    {
        MessageRecorder messages;
        auto main = makeMain();
        for (int i = 0; i < 3; ++i)
            open(*main, "dxbb_SL_IV");
        const QRect area = main->mdiArea()->viewport()->rect();
        const QList<ui::ChildFrame*> children = main->childWindows();
        // The cascade step is the style's title-bar height, so each new child sits one title bar
        // lower and to the right of the previous one.
        const int step = children[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, children[0]);
        QVERIFY(step > 0);
        for (int i = 0; i < 3; ++i) {
            // The whole frame, not just its corner, has to lie inside the MDI viewport; the index
            // in the message names the child that fails.
            QVERIFY2(area.contains(children[i]->geometry()), qPrintable(QString::number(i)));
            QCOMPARE(children[i]->geometry().topLeft(), QPoint(i * step, i * step));
        }
        // In a small area the windows take the room left of their place, never less than their
        // smallest size, and start again at the top left once even that does not fit.
        const QRect small(0, 0, 900, 600);
        const QSize wanted(1100, 620), smallest(820, 520);
        // With a 900 by 600 area, a wanted size of 1100 by 620, a smallest size of 820 by 520 and
        // a step of 30: window 0 at (0,0) is cut to the whole 900 by 600; window 2 at (60,60) gets
        // the 840 by 540 left, still above the smallest; window 3 at (90,90) would have only 810
        // by 510, below the smallest, so it starts again at (0,0).
        QCOMPARE(ui::MainWindow::cascadePlace(small, wanted, smallest, 0, 30), QRect(0, 0, 900, 600));
        QCOMPARE(ui::MainWindow::cascadePlace(small, wanted, smallest, 2, 30), QRect(60, 60, 840, 540));
        QCOMPARE(ui::MainWindow::cascadePlace(small, wanted, smallest, 3, 30), QRect(0, 0, 900, 600));
    }

    void theRecordsLabelSaysWhatTheRangeLeftOut()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_PHPI");
        QByteArray csv = "InvoiceNo,Line,ItemCode\n";
        for (int i = 1; i <= 12; ++i)
            csv += "PI" + QByteArray::number(i) + ",1,X\n";
        // The range is set before Get File because a one-sheet file loads at once, and that first
        // load must already use From 3 and To 7.
        w->rangeFrame()->setRange(3, 7);
        mNextFile = write("twelve.csv", csv);
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QVERIFY(w->sheetRecordsLabel()->isVisible());
        // Of 12 records, 3 to 7 loads 5: records 1 and 2 are the 2 before From, and 8 to 12 are
        // the 5 after To.
        QCOMPARE(w->sheetRecordsLabel()->text(), QString("Records 3-7 of 12 in the sheet (2 before From and 5 after To left out)"));
        // A file listed but not loaded claims nothing.
        mNextFile = threeSheetWorkbook();
        w->getFileButton()->click();
        QCOMPARE(w->sheetRecordsLabel()->text(), QString());
    }

    void columnsFitTheRowsInViewAndWidenAsWiderRowsComeIntoView()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_PHPI");
        // One of 300 lines has a description far wider than the rest, out of view at first.
        const QString wide = QString("Wide description ").repeated(2).trimmed();
        QByteArray csv = "InvoiceNo,Line,ItemCode,Description\n";
        for (int i = 1; i <= 300; ++i)
            csv += "PI" + QByteArray::number(i) + ",1,X," + (i == 300 ? wide.toUtf8() : QByteArray("Short")) + "\n";
        mNextFile = write("wide.csv", csv);
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        // Pending events are processed so that any fitting queued after the load has run before
        // widths are measured.
        QCoreApplication::processEvents();
        QTableView* lines = w->linesGrid();
        auto* model = static_cast<ui::TableModel*>(lines->model());
        const int column = model->columnOfField("Description");
        QVERIFY(column >= 0);
        const QFontMetrics metrics = lines->fontMetrics();
        int wideRow = 0;
        while (wideRow < model->rowCount() && model->index(wideRow, column).data().toString() != wide)
            ++wideRow;
        // The wide row lies below the last row the viewport shows, so fitting to the rows in view
        // has not measured it yet.
        QVERIFY(wideRow > lines->rowAt(lines->viewport()->height() - 1));
        QVERIFY(lines->columnWidth(column) >= lines->horizontalHeader()->sectionSizeHint(column));
        // The column is at least as wide as its header needs, yet narrower than the wide text:
        // only the rows in view counted.
        QVERIFY(lines->columnWidth(column) < metrics.horizontalAdvance(wide));

        lines->scrollTo(model->index(wideRow, column));
        // Scrolling the wide row into view widens the column to hold its whole text.
        QVERIFY(lines->columnWidth(column) >= metrics.horizontalAdvance(wide));

        // A width the user chose stays as rows scroll by, until the next step fits the columns again.
        lines->scrollToTop();
        // A width set by hand, here 30 pixels, must survive later scrolling, even past the wide
        // row.
        lines->setColumnWidth(column, 30);
        lines->scrollTo(model->index(wideRow, column));
        QCOMPARE(lines->columnWidth(column), 30);
        w->getDataButton()->click();
        // Get Data starts a new step and fits the columns again, overriding the hand-set width.
        QVERIFY(lines->columnWidth(column) >= lines->horizontalHeader()->sectionSizeHint(column));
    }

    void theFileDialogOffersEveryReadableTypeAndOpensWhereTheUserLastImported()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        // Filters are listed in this order, with an all-supported entry first and a catch-all
        // last.
        const QStringList filters = ui::ImportWindow::makeFileDialog(w, QString())->nameFilters();
        QCOMPARE(filters, QStringList({"All Supported Files (*.xls *.xlsx *.ods *.csv *.txt)",
                                       "Microsoft Excel File (*.xls *.xlsx)", "Delimited Text (*.csv *.txt)",
                                       "OpenDocument Spreadsheet (*.ods)", "All Files (*)"}));

        // canonicalFilePath resolves links and relative parts, so two spellings of one folder
        // compare equal; it gives an empty string for a path that does not exist.
        const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
        QVERIFY(QDir(mDir.path()).mkpath("incoming"));
        // The fixture is copied into a folder of the run's own, so the folder remembered after
        // this import is one the case controls and can later remove.
        QFile::copy(QString(BROVAN_FIXTURES) + "/import/sales-lines.csv", mDir.filePath("incoming/lines.csv"));
        mNextFile = mDir.filePath("incoming/lines.csv");
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        // Another window, with no file of its own, starts where this user last imported.
        auto* other = open(*main, "dxbb_SL_SO");
        QCOMPARE(canonical(ui::ImportWindow::makeFileDialog(other, QString())->directory().path()),
                 canonical(mDir.filePath("incoming")));
        // A window's own file comes first, and is offered again.
        QVERIFY(QDir(mDir.path()).mkpath("elsewhere"));
        QFile::copy(mNextFile, mDir.filePath("elsewhere/mine.csv"));
        const auto own = ui::ImportWindow::makeFileDialog(other, mDir.filePath("elsewhere/mine.csv"));
        QCOMPARE(canonical(own->directory().path()), canonical(mDir.filePath("elsewhere")));
        // The window's own file is preselected in the dialog, so confirming it imports the same
        // file again.
        QCOMPARE(own->selectedFiles().value(0), mDir.filePath("elsewhere/mine.csv"));
        // A remembered folder that is gone gives the current folder.
        QVERIFY(QDir(mDir.filePath("incoming")).removeRecursively());
        QCOMPARE(canonical(ui::ImportWindow::makeFileDialog(other, QString())->directory().path()),
                 canonical(QDir::currentPath()));
    }

    void theButtonsShowWhatTheSessionAllowsUnderAnyHost()
    {
        // Not the main window: any host that runs steps and lends its options and locale.
        struct Host final : ui::WindowHost {
            QString options;
            core::Locale british = core::Locale::fromName("en_GB");
            int waits = 0;
            // Runs the step at once on the calling thread and counts it, so the case can see how
            // many steps passed through the host.
            void showWait(const std::function<void()>& procedure) override
            {
                ++waits;
                procedure();
            }
            // No server, so verification has nothing to connect to and fails with one error.
            std::shared_ptr<core::AccountingServer> server() const override { return nullptr; }
            const QString& optionsFile() const override { return options; }
            const core::Locale& locale() const override { return british; }
            void setApplicationMessage(const QString&) override {}
            QString applicationMessage() const override { return {}; }
            void renameWindow(QWidget*, const QString&) override {}
        } host;
        host.options = mOptions;
        MessageRecorder messages;
        ui::ImportWindow w(host, "Sales Invoice...", core::DocType::SalesInvoice);
        const auto shown = [&] {
            return QList<bool>{w.getDataButton()->isEnabled(), w.sheetBox()->isEnabled(),
                               w.verifyButton()->isEnabled(), w.postButton()->isEnabled()};
        };
        // The sheet box and Get Data both follow canGetData, which is why that value appears
        // twice, lined up with shown().
        const auto allowed = [&] {
            const core::ImportSession& s = w.session();
            return QList<bool>{s.canGetData(), s.canGetData(), s.canVerify(), s.canPost()};
        };
        QCOMPARE(shown(), QList<bool>({false, false, false, false}));
        mNextFile = threeSheetWorkbook();
        w.getFileButton()->click();
        QVERIFY(!w.session().loadsAtOnce());
        QCOMPARE(shown(), allowed());
        // After listing three sheets, Get Data and the sheet box are allowed while Verify and Post
        // are not.
        QCOMPARE(shown(), QList<bool>({true, true, false, false}));
        w.getDataButton()->click();
        QCOMPARE(shown(), QList<bool>({true, true, true, false}));
        // Verifying without a connection fails, and Post stays as the session has it.
        w.verifyButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QCOMPARE(shown(), allowed());
        // A one-sheet file loads at once, through the host.
        mNextFile = QString(BROVAN_FIXTURES) + "/import/sales-lines.csv";
        const int waits = host.waits;
        w.getFileButton()->click();
        QVERIFY(w.session().loadsAtOnce());
        // Get File and the Get Data that follows it at once each go through showWait, so a
        // one-sheet file adds exactly two waits.
        QCOMPARE(host.waits, waits + 2);
        QCOMPARE(w.linesGrid()->model()->rowCount(), 4);
        QCOMPARE(shown(), allowed());
    }

    void failedStepsShowTheErrorAndLeaveTheButtons()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_SO");
        // This CSV lacks the document code column a sales order needs, so reading it fails with an
        // error that names SALESORDERCODE.
        mNextFile = write("wrong.csv", "Line,ItemCode\n1,A\n");
        w->getFileButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY(messages.errors.first().contains("SALESORDERCODE"));
        QVERIFY(w->getDataButton()->isEnabled());
        QVERIFY(!w->verifyButton()->isEnabled());
        // No override cursor is left set after the failure, so the wait cursor was restored on the
        // error path.
        QVERIFY(!QGuiApplication::overrideCursor());

        // A path that does not exist fails too, and its error names the file.
        mNextFile = mDir.filePath("missing.xlsx");
        w->getFileButton()->click();
        QCOMPARE(messages.errors.size(), 2);
        QVERIFY(messages.errors.last().contains("missing.xlsx"));
        // The title still takes the chosen file's name even though reading it failed.
        QVERIFY(main->childWindows().last()->windowTitle().endsWith("missing.xlsx"));
    }

    void markingChangesExactlyTheSelectedDocuments()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        QTableView* grid = w->docGrid();
        QAbstractItemModelTester docTester(grid->model());
        core::Table& docs = w->session().docNo();

        // Before any verification the list is empty: nothing changes, nothing is added.
        w->markAll("F");
        w->markHighlighted("T");
        QCOMPARE(docs.recordCount(), 0);

        fillDocuments(docs, 6);
        auto* selection = grid->selectionModel();
        grid->setCurrentIndex(grid->model()->index(4, 1));   // focus on row 5 (index 4)
        // clearSelection drops the row that setCurrentIndex selected, so only rows 2 and 3 are
        // highlighted while row 4 keeps the focus; markHighlighted has to follow the selection,
        // not the current index.
        selection->clearSelection();
        selection->select(grid->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(grid->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->markHighlighted("F");
        // Only the third and fourth documents turn "F"; the rest keep the "T" that fillDocuments
        // gave them.
        QCOMPARE(marks(docs), QStringList({"T", "T", "F", "F", "T", "T"}));
        QCOMPARE(grid->currentIndex().row(), 4);

        // Mark All from the discount grid's menu acts on the document list.
        QMenu* popup = w->popupMenu();
        QAction* markAll = nullptr;
        for (QAction* a : popup->actions())
            if (a->text() == "Mark All")
                markAll = a;
        QVERIFY(markAll);
        markAll->trigger();
        // Mark All sets all six to "T" and leaves the current row where it was.
        QCOMPARE(marks(docs), QStringList(6, "T"));
        QCOMPARE(grid->currentIndex().row(), 4);
        QVERIFY(main->applicationMessage().startsWith("[Elapsed Time: "));
    }

    void everySampleVerifiesWithExactlyTheAnnouncedDocumentsUnmarked_data()
    {
        QTest::addColumn<int>("index");
        // One data row for each demo sample, named after its file name, so a failure names the
        // sample.
        for (size_t i = 0; i < mDemo.samples.size(); ++i)
            QTest::newRow(qPrintable(QFileInfo(mDemo.samples[i].path).fileName())) << int(i);
    }

    void everySampleVerifiesWithExactlyTheAnnouncedDocumentsUnmarked()
    {
        QFETCH(int, index);
        const core::DemoSampleFile& demo = mDemo.samples[size_t(index)];
        MessageRecorder messages;
        auto main = makeMain(mDemo.databasePath);
        ui::ImportWindow* w = loadSample(*main, demo);
        QAbstractItemModelTester docTester(w->docGrid()->model());
        QAbstractItemModelTester linesTester(w->linesGrid()->model());
        QProgressBar* bar = w->progressBar();
        QList<int> positions;
        bool barShown = true;
        QString barText;
        // Records each bar position; positions must rise, and the text is kept only for positive
        // values, so barText ends as the last label shown during the run.
        connect(bar, &QProgressBar::valueChanged, w, [&](int value) {
            positions << value;
            // Values of 0 or below may arrive before the bar appears or when it resets; any
            // positive value must arrive while the bar is visible.
            barShown = barShown && (value <= 0 || bar->isVisible());
            if (value > 0)
                barText = bar->text();
        });
        w->verifyButton()->click();

        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(shownMarks(w->docGrid()), expectedMarks(demo));
        QVERIFY(w->postButton()->isEnabled());
        QVERIFY(w->verifyButton()->isEnabled());
        // The bar showed the whole run, line by line, and went when it ended.
        QVERIFY(barShown);
        QVERIFY(!bar->isVisible());
        // The last position equals the number of data records, so the bar advanced once per line
        // and ended exactly at the total.
        QCOMPARE(positions.last(), w->session().data().recordCount());
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));
        QVERIFY2(barText.startsWith("Verifying Documents: ") && barText.endsWith(" %"), qPrintable(barText));
        // The lines grid shows the first document; its statuses were not there when it was fitted last.
        const QString status = shownStatus(w->linesGrid(), 0);
        QVERIFY(!status.isEmpty());
        // The Status column, fitted after verification filled it in, is at least as wide as the
        // first row's status text.
        QVERIFY(statusWidth(w->linesGrid()) >= w->linesGrid()->fontMetrics().horizontalAdvance(status));
    }

    // On a company file and on a copy of it on PostgreSQL.
    void everySampleDocumentThatVerifiedIsPostedOnce_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("onServer");
        // Every sample runs twice: first against a company file, then against a PostgreSQL copy of
        // the same company.
        for (bool onServer : {false, true})
            for (size_t i = 0; i < mDemo.samples.size(); ++i)
                QTest::newRow(qPrintable(QFileInfo(mDemo.samples[i].path).fileName() + (onServer ? " on PostgreSQL" : "")))
                    << int(i) << onServer;
    }

    void everySampleDocumentThatVerifiedIsPostedOnce()
    {
        QFETCH(int, index);
        QFETCH(bool, onServer);
        const core::DemoSampleFile& demo = mDemo.samples[size_t(index)];
        // A company of its own: the shared one must stay as the other tests expect it.
        QString company = mDir.filePath(QStringLiteral("posted-%1.db").arg(index));
        if (onServer) {
            // Each sample gets its own database, named by its index, and the demo company is
            // copied onto it before the window opens.
            company = brovan::test::PostgresServer::instance().createDatabase(QStringLiteral("posted_%1").arg(index));
            core::PgConnection connection(company);
            core::copyCompanyFileToServer(mDemo.databasePath, connection);
        } else {
            // Any file left from an earlier run is removed first, since QFile::copy does not
            // overwrite an existing file.
            QFile::remove(company);
            QVERIFY(QFile::copy(mDemo.databasePath, company));
        }
        MessageRecorder messages;
        auto main = makeMain(company);
        ui::ImportWindow* w = loadSample(*main, demo);
        w->verifyButton()->click();
        w->postButton()->click();
        QCOMPARE(messages.errors, QStringList());
        // Posting reports exactly one information message, core::kPostedMessage, and no error.
        QCOMPARE(messages.informations, QStringList({core::kPostedMessage}));

        core::Table& docs = w->session().docNo();
        QCOMPARE(docs.rowCount(), int(demo.documents.size()));
        QStringList stored;
        for (int r = 0; r < docs.rowCount(); ++r) {
            const QString docNo = docs.value(r, "DocNo").toText();
            // After posting, each document's Status is "Fail" if the sample lists it as a failure
            // and "Ok" otherwise; only the "Ok" ones are expected in the company.
            QCOMPARE(docs.value(r, "Status").toText(), demo.failures.contains(docNo) ? "Fail" : "Ok");
            if (!demo.failures.contains(docNo))
                stored << docNo;
        }
        // The table name comes from converting the sample's type code to a DocType and back to its
        // code.
        const QString table = core::docTypeCode(core::docTypeFromCode(demo.docType));
        const std::unique_ptr<core::AccountingServer> server = core::openCompanyTarget(company, core::Locale::fromName("en_GB"));
        const auto storedNumbers = [&] {
            // Asks the company for those of the expected numbers that its table holds, sorted by
            // DocNo, so a missing or unexpected document shows up in the comparison.
            const auto rows = server->execute(QStringLiteral("SELECT DocNo FROM %1 WHERE DocNo IN ('%2') ORDER BY DocNo")
                                                 .arg(table, stored.join("','")));
            QStringList out;
            for (int r = 0; r < rows->recordCount(); ++r)
                out << rows->at(r, 0).toText();
            return out;
        };
        // The expected list is sorted to match the query's ORDER BY DocNo before the two are
        // compared.
        std::sort(stored.begin(), stored.end());
        QCOMPARE(storedNumbers(), stored);

        // A second click sends nothing, and says so rather than claim a success; a new
        // verification finds them stored.
        w->postButton()->click();
        // The second click stores nothing more, so the numbers found are unchanged.
        QCOMPARE(storedNumbers(), stored);
        QCOMPARE(messages.informations.size(), 2);
        QVERIFY2(messages.informations.last().startsWith("No document was posted: "), qPrintable(messages.informations.last()));
        w->verifyButton()->click();
        // A new verification finds each posted number already stored and leaves it unmarked.
        for (const QString& docNo : std::as_const(stored))
            QCOMPARE(shownMarks(w->docGrid()).value(docNo), QString("F"));
        QCOMPARE(messages.errors, QStringList());
    }

    void choosingADocumentShowsExactlyItsLinesWithTheirStatuses()
    {
        MessageRecorder messages;
        auto main = makeMain(mDemo.databasePath);
        ui::ImportWindow* w = loadSample(*main, sample("sales-invoices.xlsx"));
        w->verifyButton()->click();
        QCOMPARE(messages.errors, QStringList());

        // The lines as verification left them: AutoKey -> document and status; discount lines
        // have their own grid.
        core::Table& data = w->session().data();
        const int lineType = data.requireField("LineType");
        QMap<qint64, QPair<QString, QString>> expected;
        const core::VerificationReport report = w->session().report();
        for (int record = 0; record < int(report.rows.size()); ++record) {
            const auto& row = report.rows[size_t(record)];
            if (!core::isDiscountLine(data, lineType, record))
                expected.insert(row.autoKey, {row.docNo, ui::TableModel::shownText(row.status)});
        }

        QTableView* docs = w->docGrid();
        auto* docModel = static_cast<ui::TableModel*>(docs->model());
        auto* lines = static_cast<ui::TableModel*>(w->linesGrid()->model());
        const int docColumn = lines->columnOfField("SalesInvoiceCode");
        const int autoKey = lines->columnOfField("AutoKey");
        QMap<qint64, QPair<QString, QString>> shown;
        // Walks the list from its last row up, so the first selection already moves away from the
        // first document, which the lines grid shows after verification, whenever the list has
        // more than one row.
        for (int r = docModel->rowCount() - 1; r >= 0; --r) {
            docs->setCurrentIndex(docModel->index(r, docModel->columnOfField("DocNo")));
            const QString docNo = docs->currentIndex().data().toString();
            QVERIFY(lines->rowCount() > 0);
            for (int l = 0; l < lines->rowCount(); ++l) {
                // Every line shown belongs to the selected document; the collected map then has to
                // equal the expected one, so no line is missing, repeated under another document,
                // or a discount line.
                QCOMPARE(lines->index(l, docColumn).data().toString(), docNo);
                shown.insert(lines->index(l, autoKey).data().toLongLong(), {docNo, shownStatus(w->linesGrid(), l)});
            }
        }
        QCOMPARE(shown, expected);
    }

    void aStatusOfSeveralProblemsShowsEveryLine()
    {
        MessageRecorder messages;
        auto main = makeMain(mDemo.databasePath);
        ui::ImportWindow* w = loadSample(*main, sample("sales-invoices.xlsx"));
        w->verifyButton()->click();
        // A document number already used, and a customer, item and unit that pass.
        core::Table& data = w->session().data();
        // The marks are read before the loop, so only documents that passed verification supply
        // the customer, item and unit.
        const QMap<QString, QString> passed = shownMarks(w->docGrid());
        QString usedNo, customer, item, unit;
        for (int r = 0; r < data.recordCount(); ++r) {
            const QString status = data.at(r, data.requireField("Status")).toText();
            const QString docNo = data.at(r, data.requireField("SalesInvoiceCode")).toText();
            if (status.contains(core::kStatusDuplicateDocNo))
                usedNo = docNo;
            // The values come from a line of a passing document with a unit, so these three are
            // known to be valid together.
            if (passed.value(docNo) == "T" && !data.at(r, data.requireField("UOM")).isNull()) {
                customer = data.at(r, data.requireField("CustomerCode")).toText();
                item = data.at(r, data.requireField("ItemCode")).toText();
                unit = data.at(r, data.requireField("UOM")).toText();
            }
        }
        QVERIFY(!usedNo.isEmpty() && !customer.isEmpty());
        // Three lines: the used number with a bad customer and a bad item, the used number with
        // valid values, and a new number with valid values, so only the first line fails in
        // several ways.
        mNextFile = write("problems.csv", QString("SalesInvoiceCode,CustomerCode,Line,LineType,HLine,ItemCode,UOM\n"
                                                  "%1,NO-SUCH-CUSTOMER,1,0,0,NO-SUCH-ITEM,PCS\n"
                                                  "%1,%2,2,0,0,%3,%4\n"
                                                  "NEW-0001,%2,1,0,0,%3,%4\n")
                                              .arg(usedNo, customer, item, unit)
                                              .toUtf8());
        w->getFileButton()->click();
        // Loading a new file takes Post away until it is verified again.
        QVERIFY(!w->postButton()->isEnabled());
        w->verifyButton()->click();
        QCOMPARE(messages.errors, QStringList());
        // The used number fails as a duplicate and the new one passes.
        QCOMPARE(shownMarks(w->docGrid()), (QMap<QString, QString>{{usedNo, "F"}, {"NEW-0001", "T"}}));

        QTableView* lines = w->linesGrid();
        const int oneLine = lines->verticalHeader()->defaultSectionSize();
        selectDocument(w->docGrid(), "NEW-0001");
        QCOMPARE(lines->model()->rowCount(), 1);
        QCOMPARE(shownStatus(lines, 0), QString("Ok"));

        selectDocument(w->docGrid(), usedNo);
        QCOMPARE(lines->model()->rowCount(), 2);
        const QString all = "Invalid Company Code\nDuplicate Doc No\nInvalid Item Code/UOM";
        // The several problems of the first line are joined by line breaks, in the order shown,
        // and the tooltip carries the same text.
        QCOMPARE(shownStatus(lines, 0), all);
        QCOMPARE(lines->model()->index(0, 0).data(Qt::ToolTipRole).toString(), all);
        QCOMPARE(shownStatus(lines, 1), QString("Duplicate Doc No"));
        QCOMPARE(lines->rowHeight(1), oneLine);
        // The row with three problems grows by at least two more line spacings, while a row with
        // one problem keeps the default height.
        QVERIFY(lines->rowHeight(0) >= oneLine + 2 * lines->fontMetrics().lineSpacing());

        // The other document's one line takes the first row back to one line of text.
        selectDocument(w->docGrid(), "NEW-0001");
        QCOMPARE(shownStatus(lines, 0), QString("Ok"));
        QCOMPARE(lines->rowHeight(0), oneLine);
    }

    void aRunStoppedByAnErrorShowsItAndLeavesPostDisabled_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("expected");
        // Connected: the run starts and then stops on an option that is not a number. Not
        // connected: the run stops at once because there is no accounting system.
        QTest::newRow("option not a number") << true << "SL-UseDocNoEx";
        QTest::newRow("no accounting system") << false << "accounting system is not connected";
    }

    void aRunStoppedByAnErrorShowsItAndLeavesPostDisabled()
    {
        QFETCH(bool, connected);
        QFETCH(QString, expected);
        // Each data row gets its own options file, named by its tag, so writing a bad option
        // leaves the shared copy alone.
        const QString options = mDir.filePath(QString("options-%1").arg(QTest::currentDataTag()));
        QFile::remove(options);
        QVERIFY(QFile::copy(mOptions, options));
        MessageRecorder messages;
        auto main = makeMain(connected ? mDemo.databasePath : QString(), options);
        ui::ImportWindow* w = loadSample(*main, sample("sales-invoices.xlsx"));
        if (connected) {
            // A complete run first: the failed one must take Post away again.
            w->verifyButton()->click();
            QVERIFY(w->postButton()->isEnabled());
            // The option is rewritten as "x" with type Integer, so the next run cannot read it as
            // a number.
            core::writeOption(options, "SL-UseDocNoEx", "x", "Integer");
        }
        QTableView* lines = w->linesGrid();
        const int statusColumn = static_cast<ui::TableModel*>(lines->model())->columnOfField("Status");
        // The Status column is narrowed to 2 pixels so that the refit at the end of the failed run
        // can be seen.
        lines->setColumnWidth(statusColumn, 2);

        w->verifyButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains(expected), qPrintable(messages.errors.first()));
        QVERIFY(!w->postButton()->isEnabled());
        QVERIFY(w->verifyButton()->isEnabled());
        // After the failure the bar is hidden and no override cursor remains.
        QVERIFY(!w->progressBar()->isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
        if (connected) {
            // The run's end still fitted the grids to what they show now.
            QVERIFY(statusWidth(lines) >= lines->fontMetrics().horizontalAdvance("Status"));
            // The options are read before anything is touched: the complete run's list stays.
            QCOMPARE(w->session().docNo().recordCount(), 14);
        }
    }

    void theBarSaysWhatIsReadFromTheFirstMomentInALabelThatFits()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        QProgressBar* bar = w->progressBar();
        QVERIFY(!bar->isVisible());
        // The reader reports the share of the file read: start(100), step(percent), finish().
        {
            // The bar is shown as soon as the object is built, with 0 % before start is called; it
            // goes on finish, and the object is destroyed at the end of the block.
            ui::BarProgress progress(bar, "Reading Lines");
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->text(), QString("Reading Lines: 0 %"));
            progress.start(100);
            progress.step(37);
            // After start(100), step(37) shows 37 % in the label.
            QCOMPARE(bar->text(), QString("Reading Lines: 37 %"));
            progress.finish();
            QVERIFY(!bar->isVisible());
        }
        // Every step's widest label fits the bar at the window's first size.
        for (const QString doing : {"Reading Lines", "Verifying Documents", "Posting Documents"}) {
            ui::BarProgress progress(bar, doing);
            progress.start(100);
            progress.step(100);
            const QString text = bar->text();
            QCOMPARE(text, doing + ": 100 %");
            // The label is drawn over the bar, inside its frame.
            const QRect room = bar->contentsRect().adjusted(2, 0, -2, 0);
            QVERIFY2(bar->fontMetrics().horizontalAdvance(text) < room.width(), qPrintable(text));
        }
        QVERIFY(!bar->isVisible());
    }

    void getDataShowsTheShareOfTheFileReadAsItReads()
    {
        // A file of a few megabytes, read for real: the bar climbs by the share read.
        QByteArray text = "SalesInvoiceCode,Line,LineType,HLine,ItemCode,ItemName\n";
        for (int i = 0; i < 60000; ++i)
            text += QByteArray("IV") + QByteArray::number(i / 5) + ',' + QByteArray::number(i % 5 + 1) +
                    ",0,,ITEM-" + QByteArray::number(i) + ",A description long enough to make the file large\n";
        mNextFile = write("large.csv", text);
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        QStringList shown;
        // Labels are kept only while the bar is visible, so reset values after the run do not
        // count.
        connect(w->progressBar(), &QProgressBar::valueChanged, w, [&] {
            if (w->progressBar()->isVisible())
                shown << w->progressBar()->text();
        });
        // The range is widened to 60000 because the default limit of 500 would leave most of the
        // file out.
        w->rangeFrame()->setRange(1, 60000);
        w->getFileButton()->click();   // one sheet: Get Data follows at once
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(w->linesGrid()->model()->rowCount(), 60000);
        QVERIFY2(shown.size() >= 3, qPrintable(shown.join(" | ")));
        int last = -1;
        for (const QString& label : std::as_const(shown)) {
            QVERIFY2(label.startsWith("Reading Lines: ") && label.endsWith(" %"), qPrintable(label));
            // "Reading Lines: " is 15 characters and " %" is 2, so for "Reading Lines: 37 %" (19
            // characters), mid(15, 2) gives "37".
            const int percent = label.mid(15, label.size() - 17).toInt();
            QVERIFY2(percent >= last, qPrintable(shown.join(" | ")));
            last = percent;
        }
        // The first label shown must come before the end, so the bar reported progress while the
        // read was still going.
        QVERIFY2(shown.first() != "Reading Lines: 100 %", qPrintable(shown.join(" | ")));
    }

    void theElapsedTimeOfPostingLeavesOutTheMessageAfterIt()
    {
        // What the status bar said while the message box was up.
        struct Recorder final : MessageRecorder {
            ui::MainWindow* main = nullptr;
            QStringList statusAtBox;
            void information(QWidget* parent, const QString& text) override
            {
                statusAtBox << main->applicationMessage();
                MessageRecorder::information(parent, text);
            }
        } messages;
        // A fresh company copy for this case, with any leftover removed, so posting stores the
        // sample's documents again.
        const QString company = mDir.filePath("elapsed.db");
        QFile::remove(company);
        QVERIFY(QFile::copy(mDemo.databasePath, company));
        auto main = makeMain(company);
        messages.main = main.get();
        ui::ImportWindow* w = loadSample(*main, sample("sales-invoices.xlsx"));
        w->verifyButton()->click();
        // A known message is set before posting, so a status that was not updated would show
        // "before posting" instead of the elapsed time.
        main->setApplicationMessage("before posting");
        w->postButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(messages.informations, QStringList({core::kPostedMessage}));
        // The time was taken before the box came up.
        QCOMPARE(messages.statusAtBox.size(), 1);
        QVERIFY2(messages.statusAtBox.first().startsWith("[Elapsed Time: "), qPrintable(messages.statusAtBox.first()));
        // Beside it, how many documents the run stored.
        QVERIFY2(messages.statusAtBox.first().endsWith("]  10 documents stored"), qPrintable(messages.statusAtBox.first()));
    }

    void aFailedGetDataAfterAVerificationLeavesPostDisabled()
    {
        MessageRecorder messages;
        auto main = makeMain(mDemo.databasePath);
        const QString copy = mDir.filePath("changing.xlsx");
        QFile::remove(copy);
        QVERIFY(QFile::copy(sample("sales-invoices.xlsx").path, copy));
        // The copy is made writable by its owner so it can be overwritten below.
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
        core::DemoSampleFile changing = sample("sales-invoices.xlsx");
        changing.path = copy;
        ui::ImportWindow* w = loadSample(*main, changing);
        w->verifyButton()->click();
        QVERIFY(w->postButton()->isEnabled());
        // The file changes under the window: the next Get Data cannot read it.
        QFile damaged(copy);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a workbook");
        damaged.close();
        // Get Data reads the damaged file and fails with one error, which must take Post away
        // again even though a verification had allowed it.
        w->getDataButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY(!w->postButton()->isEnabled());
        QVERIFY(w->verifyButton()->isEnabled());
    }

    void eachWindowIsNamedAfterItsFileInTheTitleAndTheWindowList()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* first = open(*main, "dxbb_SL_IV");
        auto* second = open(*main, "dxbb_SL_IV");
        open(*main, "dxbb_SL_IV");
        mNextFile = QString(BROVAN_FIXTURES) + "/import/sales-lines.csv";
        // The first window gets the CSV, the second the workbook, and the third no file.
        first->getFileButton()->click();
        mNextFile = threeSheetWorkbook();
        second->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(main->windowListEntries(),
                 QStringList({"Sales Invoice... - sales-lines.csv", "Sales Invoice... - three.xlsx", "Sales Invoice..."}));
        QCOMPARE(main->childWindows()[1]->windowTitle(), "Sales Invoice... - " + mNextFile);
        // The list shows the same, and each entry's hint is the window's whole title.
        QMenu* list = main->findChild<QMenu*>("dxBarListWindows");
        // The window menu is filled when it is about to show, so the signal is emitted before its
        // actions are read.
        emit list->aboutToShow();
        QCOMPARE(list->actions().size(), 3);
        QCOMPARE(list->actions()[1]->text(), QString("Sales Invoice... - three.xlsx"));
        // Each entry's status tip holds the window's whole title, full path included.
        QCOMPARE(list->actions()[1]->statusTip(), "Sales Invoice... - " + mNextFile);
    }

    void theLinesAndDiscountGridsHaveAHeaderMenuForTheirColumns()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        mNextFile = QString(BROVAN_FIXTURES) + "/import/sales-lines.csv";
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        for (QTableView* grid : {w->linesGrid(), w->discountGrid()}) {
            auto* model = static_cast<ui::TableModel*>(grid->model());
            QHeaderView* header = grid->horizontalHeader();
            QVERIFY(header->sectionsMovable());
            QVERIFY(header->contextMenuPolicy() == Qt::CustomContextMenu);
            ui::ColumnMenu* columns = ui::ColumnMenu::of(grid);
            QVERIFY(columns);
            const int status = model->columnOfField("Status");
            const int item = model->columnOfField("_ItemCode");
            // Builds the header menu for a column, or -1 for the column list, and triggers the
            // action with the given object name, which must exist and be enabled.
            auto trigger = [&](int column, const char* name) {
                std::unique_ptr<QMenu> menu(columns->makeMenu(column, grid));
                QAction* action = menu->findChild<QAction*>(name);
                QVERIFY2(action && action->isEnabled(), name);
                action->trigger();
            };
            trigger(status, "moveRight");
            // Moving Status right swaps it with _ItemCode: visual 1 and 0.
            QCOMPARE(header->visualIndex(status), 1);
            QCOMPARE(header->visualIndex(item), 0);
            trigger(status, "moveLeft");
            QCOMPARE(header->visualIndex(status), 0);
            trigger(item, "hideColumn");
            QVERIFY(header->isSectionHidden(item));
            // Moving past a hidden column skips it.
            trigger(status, "moveRight");
            // With _ItemCode hidden at visual 1, a move right from 0 skips it and lands at 2; the
            // column that stood at 2 and the hidden one shift to 1 and 0.
            QCOMPARE(header->visualIndex(status), 2);
            trigger(status, "moveLeft");
            QCOMPARE(header->visualIndex(status), 1);   // first of the columns shown
            // The list of every column shows it again, and so does Show All.
            std::unique_ptr<QMenu> menu(columns->makeMenu(-1, grid));
            for (QAction* a : menu->actions())
                if (a->text() == "_ItemCode") {
                    QVERIFY(!a->isChecked());
                    a->trigger();
                }
            QVERIFY(!header->isSectionHidden(item));
            for (int c = 0; c < model->columnCount(); ++c)
                QVERIFY(columns->setColumnShown(c, false) == (c + 1 < model->columnCount()));
            QCOMPARE(header->hiddenSectionCount(), model->columnCount() - 1);
            trigger(-1, "showAllColumns");
            QCOMPARE(header->hiddenSectionCount(), 0);
        }
    }

    void nothingElseRunsWhileARunLetsEventsThrough_data()
    {
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<bool>("closes");
        for (const char* step : {"Get File", "Get Data", "Verify"})
            QTest::newRow(step) << QString(step) << false;
        // The list is empty while a run goes, so nothing is highlighted; these two would write all.
        for (const char* command : {"Mark All", "Clear All"})
            QTest::newRow(command) << QString(command) << false;
        // Closing a frame or all frames during a run must end with the window closed once the run
        // is over.
        QTest::newRow("close") << QString("close") << true;
        QTest::newRow("Close All") << QString("Close All") << true;
    }

    void nothingElseRunsWhileARunLetsEventsThrough()
    {
        QFETCH(QString, attempt);
        QFETCH(bool, closes);
        MessageRecorder messages;
        auto main = makeMain(mDemo.databasePath);
        const core::DemoSampleFile& demo = sample("sales-invoices.xlsx");
        ui::ImportWindow* w = loadSample(*main, demo);
        // QPointer becomes null when the frame is deleted, so the case can tell whether it closed.
        QPointer<ui::ChildFrame> frame = main->childWindows().last();
        mFilesChosen = 0;

        // The attempt is made when the bar reaches the middle of the data records, so a run is
        // surely in progress.
        const int halfway = w->session().data().recordCount() / 2;
        QProgressBar* bar = w->progressBar();
        QList<int> positions;
        bool armed = false;
        bool attempted = false;
        bool listAgreed = false;
        const auto tick = connect(bar, &QProgressBar::valueChanged, w, [&](int value) {
            positions << value;
            // At the step after the attempt, the lambda sleeps again so that events go through
            // once more, as they would in a longer run.
            if (armed && value == halfway + 1) {
                // Events go through once more after the attempt, as a longer run lets them.
                QThread::msleep(60);
                return;
            }
            // Only the first time the bar reaches halfway arms the attempt; earlier steps and any
            // later repeat are ignored.
            if (armed || value != halfway)
                return;
            armed = true;
            // A zero-delay timer runs the attempt from the event loop during the run, as a user's
            // click would arrive, and records whether the bar was still visible then.
            QTimer::singleShot(0, w, [&] {
                attempted = bar->isVisible();
                // The list repaints while the run fills it: grid and model must agree on its rows.
                listAgreed = w->docGrid()->verticalHeader()->count() == w->docGrid()->model()->rowCount();
                if (attempt == "Get File")
                    w->getFileButton()->click();
                else if (attempt == "Get Data")
                    w->getDataButton()->click();
                else if (attempt == "Verify")
                    w->verifyButton()->click();
                else if (attempt == "close")
                    frame->close();
                else if (attempt == "Close All")
                    main->findChild<QAction*>("dxbb_CloseAll")->trigger();
                else
                    for (QAction* a : w->popupMenu()->actions())
                        if (a->text() == attempt)
                            a->trigger();
            });
            // Past the interval, the next line lets the timer fire.
            QThread::msleep(60);
        });
        w->verifyButton()->click();
        // Disconnecting keeps bar changes from a deferred close from adding to positions or
        // running the lambda again.
        disconnect(tick);

        QVERIFY(attempted);
        QVERIFY(listAgreed);
        QCOMPARE(messages.errors, QStringList());
        // The chooser was never called, so a Get File attempted during the run did not reach it.
        QCOMPARE(mFilesChosen, 0);
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));   // no second run began
        QCOMPARE(shownMarks(w->docGrid()), expectedMarks(demo));
        QVERIFY(w->postButton()->isEnabled());
        // The marks are still read from w after the run, so any close takes effect only
        // afterwards; QTRY_VERIFY polls until the frame is gone.
        if (closes)
            QTRY_VERIFY(frame.isNull());
        else
            QVERIFY(!frame.isNull());
        QCOMPARE(main->childWindows().isEmpty(), closes);
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ImportWindowTest)
#include "importwindow_test.moc"
