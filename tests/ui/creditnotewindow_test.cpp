/*
 * Tests the credit note export window that the main window's dxbb_SLCN action opens. initTestCase
 * makes one demo company database. It also installs a file-saver hook in place of the save dialog:
 * the hook counts calls in mSaves, keeps the proposed name and returns mNextFile as the chosen
 * file. Each test builds a MainWindow through makeMain with its own fresh options file, opens a
 * CreditNoteWindow, sets codes and a date range and clicks Get Data. It then checks the grid, the
 * errors MessageRecorder caught, the options file and the workbook read back through SheetReader.
 * mNextFile keeps its value from one test to the next, so a test that relies on the hook sets or
 * clears it first.
 */
#include "childframe.h"
#include "creditnotewindow.h"
#include "dateedit.h"
#include "dateselectorframe.h"
#include "mainwindow.h"
#include "messagerecorder.h"
#include "tablemodel.h"
#include "testfiles.h"

#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "common/error.h"
#include "demo/democompany.h"
#include "intake/sheetreader.h"
#include "options/optionsstore.h"
#include "table/table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace brovan;

class CreditNoteWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    // Path of the demo company database. makeMain uses it unless a test passes another.
    QString mCompany;
    // Returned by the hook as the chosen file. Tests clear it to stand for a cancelled dialog.
    QString mNextFile;
    // The file name the window offered on the hook's last call.
    QString mProposed;
    // Counts hook calls, so a test can tell whether an export reached the save step.
    int mSaves = 0;
    int mOptionFiles = 0;
    // Every date range is set relative to this, since the demo notes are dated relative to the day
    // of the run.
    const QDate mToday = QDate::currentDate();
    // The grid's columns in their first order. They give the expected column count and the
    // expected export header.
    const QStringList mFields{"CompanyCode", "DistributorCode", "BranchCode",  "CustomerCode",
                              "DocumentNo",  "DocumentDate",    "TotalAmount", "PaidAmount",
                              "Status",      "CreatedBy",       "CreatedTimestamp"};

    // A new, empty options file: the program's first run.
    QString freshOptions()
    {
        // The counter makes ProjectOptions1, ProjectOptions2 and so on, so options written by one
        // test never reach another.
        const QString path = mDir.filePath(QString("ProjectOptions%1").arg(++mOptionFiles));
        brovan::test::copyShippedOptions(path);
        return path;
    }

    // The server lambda captures company, connected and locale by value, so it stays valid after
    // makeMain returns. With connected false it throws instead, which is how a test runs without
    // the accounting system. The child factory makes the credit note command build a
    // CreditNoteWindow with the caption it is given.
    std::unique_ptr<ui::MainWindow> makeMain(const QString& options, bool connected = true, QString company = {})
    {
        const core::Locale locale = core::Locale::fromName("en_GB");
        ui::MainWindow::Setup setup;
        if (company.isEmpty())
            company = mCompany;
        setup.createServer = [company, connected, locale]() -> std::unique_ptr<core::AccountingServer> {
            if (!connected)
                throw core::Error("no accounting server in this test");
            return std::make_unique<core::SqliteAccountingServer>(company, locale);
        };
        setup.optionsFile = options;
        setup.locale = locale;
        auto main = std::make_unique<ui::MainWindow>(std::move(setup));
        main->setChildFactory(core::DocType::CreditNote, [](ui::MainWindow& m, const QString& caption, core::DocType) {
            return new ui::CreditNoteWindow(m, caption);
        });
        main->resize(1400, 900);
        main->show();
        return main;
    }

    static ui::CreditNoteWindow* open(ui::MainWindow& main)
    {
        // Takes the newest child frame as the one just opened. qobject_cast gives null if its
        // widget is not a CreditNoteWindow.
        main.findChild<QAction*>("dxbb_SLCN")->trigger();
        return qobject_cast<ui::CreditNoteWindow*>(main.childWindows().last()->widget());
    }

    // A new window that has fetched the demo company's credit notes (all within 200 days).
    ui::CreditNoteWindow* openWithEveryCreditNote(ui::MainWindow& main) const
    {
        auto* w = open(main);
        setRange(*w, mToday.addDays(-200), mToday);
        w->getDataButton()->click();
        return w;
    }

    static void setRange(ui::CreditNoteWindow& w, const QDate& from, const QDate& to)
    {
        // Sets both edits directly instead of typing. A null QDate is how tests leave an edit
        // empty.
        w.dateFrame()->fromEdit()->setValue(from);
        w.dateFrame()->toEdit()->setValue(to);
    }

    static QStringList column(QTableView* grid, const QString& field)
    {
        // Reads straight from the model, so a column moved in the header is still found by its
        // field name. After a header click the sort test expects this order to be sorted, so
        // sorting happens in the model and not only in the view.
        auto* model = static_cast<ui::TableModel*>(grid->model());
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, model->columnOfField(field)).data().toString();
        return out;
    }

    // The workbook as read back: the header row, then one list of texts per row.
    static QList<QStringList> readBack(const QString& file)
    {
        // Every cell is turned into text, so comparisons use displayed values. A workbook of 36
        // credit notes comes back as 37 lists, the header included.
        core::Table back;
        core::SheetReader(core::Locale::fromName("en_GB")).loadSheet(file, "", 0, back, core::RecordRange{0, 0, false});
        QList<QStringList> rows;
        for (int r = 0; r < back.recordCount(); ++r) {
            QStringList row;
            for (int f = 0; f < back.fieldCount(); ++f)
                row << back.at(r, f).toText();
            rows << row;
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        // The user's own settings (the last export folder) go to this run's folder, not the home.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.filePath("settings"));
        // Made once. A test that must damage the database copies it first, so the shared file
        // stays whole.
        mCompany = core::createDemoCompany(mDir.filePath("demo.db"), core::Locale::fromName("en_GB")).databasePath;
        ui::CreditNoteWindow::setFileSaver([this](QWidget*, const QString& proposed) {
            ++mSaves;
            mProposed = proposed;
            return mNextFile;
        });
    }

    void firstOpeningIsEmptyWithoutAnError()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = open(*main);
        // Both the window list and the title show the caption the child factory received.
        QCOMPARE(main->windowListEntries(), QStringList{"Customer Credit Note - Export..."});
        QCOMPARE(w->windowTitle(), QString("Customer Credit Note - Export..."));
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(w->distributorEdit()->text(), QString());
        QCOMPARE(w->branchEdit()->text(), QString());
        QVERIFY(w->dateFrame()->selectDate());
        for (ui::DateEdit* edit : {w->dateFrame()->fromEdit(), w->dateFrame()->toEdit()}) {
            QVERIFY(edit->isEmpty());
            QVERIFY(edit->isEnabled());
        }
        // Export stays off until Get Data has brought rows.
        QVERIFY(!w->exportButton()->isEnabled());
        // Two windows of the command are two independent children.
        open(*main);
        QCOMPARE(main->childWindows().size(), 2);
    }

    void getDataListsTheRangeAndExportFollowsTheRows_data()
    {
        QTest::addColumn<int>("fromDaysAgo");
        QTest::addColumn<int>("toDaysAgo");
        QTest::addColumn<int>("rows");
        // From 200 days ago to today gives all 36 demo notes. From 400 to 300 days ago gives none.
        // A From later than To also gives none and raises no error, because the errors list must
        // stay empty.
        QTest::newRow("all six months") << 200 << 0 << 36;
        QTest::newRow("a year ago") << 400 << 300 << 0;
        QTest::newRow("From after To") << 0 << 200 << 0;
    }

    void getDataListsTheRangeAndExportFollowsTheRows()
    {
        QFETCH(int, fromDaysAgo);
        QFETCH(int, toDaysAgo);
        QFETCH(int, rows);
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = open(*main);
        w->distributorEdit()->setText("D01");
        w->branchEdit()->setText("B'07");
        setRange(*w, mToday.addDays(-fromDaysAgo), mToday.addDays(-toDaysAgo));
        w->getDataButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(w->grid()->model()->rowCount(), rows);
        QCOMPARE(w->grid()->model()->columnCount(), int(mFields.size()));
        QCOMPARE(w->exportButton()->isEnabled(), rows > 0);
        if (rows > 0) {
            // The codes only label the rows, quotes and all.
            QCOMPARE(column(w->grid(), "DistributorCode"), QStringList(rows, "D01"));
            QCOMPARE(column(w->grid(), "BranchCode"), QStringList(rows, "B'07"));
            // In the demo data each note is fully paid, so the two columns match row by row.
            QCOMPARE(column(w->grid(), "PaidAmount"), column(w->grid(), "TotalAmount"));
        }
    }

    void refusedGetDataSaysWhatToFixAndKeepsTheList_data()
    {
        QTest::addColumn<bool>("emptyFrom");
        QTest::addColumn<bool>("emptyTo");
        QTest::addColumn<int>("distLength");
        QTest::addColumn<int>("branchLength");
        QTest::addColumn<QString>("named");
        // Each row breaks one input: an empty date, or a code of 51 characters. The single error
        // must name the field the user has to fix.
        QTest::newRow("no From") << true << false << 3 << 3 << "From";
        QTest::newRow("no To") << false << true << 3 << 3 << "To";
        QTest::newRow("long distributor") << false << false << 51 << 3 << "Distributor Code";
        QTest::newRow("long branch") << false << false << 3 << 51 << "Branch Code";
    }

    void refusedGetDataSaysWhatToFixAndKeepsTheList()
    {
        QFETCH(bool, emptyFrom);
        QFETCH(bool, emptyTo);
        QFETCH(int, distLength);
        QFETCH(int, branchLength);
        QFETCH(QString, named);
        MessageRecorder messages;
        const QString options = freshOptions();
        auto main = makeMain(options);
        auto* w = openWithEveryCreditNote(*main);
        // A full list is fetched first, so the refused click can be seen to leave it in place.
        QCOMPARE(w->grid()->model()->rowCount(), 36);
        const QString storedFrom = core::readOption(options, "DateFrom");

        w->distributorEdit()->setText(QString(distLength, 'D'));
        w->branchEdit()->setText(QString(branchLength, 'B'));
        setRange(*w, emptyFrom ? QDate() : mToday.addDays(-30), emptyTo ? QDate() : mToday);
        w->getDataButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains(named), qPrintable(messages.errors.first()));
        QCOMPARE(w->grid()->model()->rowCount(), 36);
        QVERIFY(w->exportButton()->isEnabled());
        // DateFrom is unchanged, so the dates are stored only after the inputs pass their checks.
        QCOMPARE(core::readOption(options, "DateFrom"), storedFrom);
    }

    void withoutTheAccountingSystemGetDataFails()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions(), false);
        // Only errors raised from here on are counted.
        messages.errors.clear();
        auto* w = openWithEveryCreditNote(*main);
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY(messages.errors.first().contains("not connected"));
        QVERIFY(!w->exportButton()->isEnabled());
    }

    void aFailedStatementEmptiesTheListButKeepsItsColumns()
    {
        MessageRecorder messages;
        const QString company = mDir.filePath("broken.db");
        QVERIFY(QFile::copy(mCompany, company));
        const QString options = freshOptions();
        auto main = makeMain(options, true, company);
        auto* w = openWithEveryCreditNote(*main);
        QCOMPARE(w->grid()->model()->rowCount(), 36);
        // Renaming the table makes the next query fail on a copy, leaving mCompany for the other
        // tests.
        core::SqliteDatabase(company, core::SqliteDatabase::Mode::OpenExisting)
            .exec("ALTER TABLE AR_CN RENAME TO AR_CN_GONE");

        const QDate from = mToday.addDays(-20);
        w->dateFrame()->fromEdit()->setValue(from);
        w->getDataButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QCOMPARE(w->grid()->model()->rowCount(), 0);
        // The failed query leaves no rows but keeps all 11 columns, and export stays enabled.
        QCOMPARE(w->grid()->model()->columnCount(), int(mFields.size()));
        QVERIFY(w->exportButton()->isEnabled());
        // The new From is already stored, so the dates are saved before the query runs.
        QCOMPARE(core::readOption(options, "DateFrom"), from.toString(Qt::ISODate));
    }

    void codesAndDatesAreRememberedForTheNextWindow()
    {
        MessageRecorder messages;
        const QString options = freshOptions();
        auto main = makeMain(options);
        auto* w = open(*main);
        w->distributorEdit()->setFocus();
        // Typed key by key, so the option is written while the code is being typed.
        QTest::keyClicks(w->distributorEdit(), "DX'1");
        w->branchEdit()->setText("BR-9");
        // Every keystroke is remembered, not only the finished code.
        QCOMPARE(core::readOption(options, "DistCode"), QString("DX'1"));
        QCOMPARE(core::readOption(options, "BranchCode"), QString("BR-9"));
        const QDate from = mToday.addDays(-60), to = mToday.addDays(-10);
        setRange(*w, from, to);
        // The dates are remembered at Get Data, not while they are typed.
        QCOMPARE(core::readOption(options, "DateFrom"), QString());
        w->getDataButton()->click();
        QCOMPARE(core::readOption(options, "DateFrom"), from.toString(Qt::ISODate));
        QCOMPARE(core::readOption(options, "DateTo"), to.toString(Qt::ISODate));
        // The next window reads the stored codes and dates but starts with an empty grid; it
        // fetches nothing by itself.
        main->closeAll();

        auto* next = open(*main);
        QCOMPARE(next->distributorEdit()->text(), QString("DX'1"));
        QCOMPARE(next->branchEdit()->text(), QString("BR-9"));
        QCOMPARE(next->dateFrame()->dateFrom(), from);
        QCOMPARE(next->dateFrame()->dateTo(), to);
        QCOMPARE(next->grid()->model()->rowCount(), 0);

        // A date stored in the short date format of earlier versions is still read.
        core::writeOption(options, "DateFrom", from.toString("dd/MM/yyyy"), "Memo");
        QCOMPARE(open(*main)->dateFrame()->dateFrom(), from);
        QCOMPARE(messages.errors, QStringList());
    }

    void exportWritesTheGridAsShown()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = open(*main);
        w->distributorEdit()->setText("007");
        w->branchEdit()->setText("HQ");
        setRange(*w, mToday.addDays(-200), mToday);
        w->getDataButton()->click();
        QTableView* grid = w->grid();
        auto* model = static_cast<ui::TableModel*>(grid->model());
        QHeaderView* header = grid->horizontalHeader();
        // DocumentNo first, Status hidden, rows ordered by customer.
        header->moveSection(header->visualIndex(model->columnOfField("DocumentNo")), 0);
        header->hideSection(model->columnOfField("Status"));
        emit header->sectionClicked(model->columnOfField("CustomerCode"));
        const QStringList shownDocs = column(grid, "DocumentNo");
        QStringList byCustomer = column(grid, "CustomerCode");
        QVERIFY(std::is_sorted(byCustomer.begin(), byCustomer.end()));

        // The hook returns a .csv name, yet only grid.xlsx is written, so the window swaps the
        // extension for .xlsx.
        mNextFile = mDir.filePath("grid.csv");
        w->exportButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QVERIFY(!QFile::exists(mNextFile));
        const QList<QStringList> rows = readBack(mDir.filePath("grid.xlsx"));
        QStringList expectedHeader = mFields;
        expectedHeader.removeAll("Status");
        expectedHeader.move(expectedHeader.indexOf("DocumentNo"), 0);
        QCOMPARE(rows.first(), expectedHeader);
        // 36 data rows plus the header.
        QCOMPARE(rows.size(), 37);
        QStringList writtenDocs;
        // Starts at 1 to skip the header. The first cell is DocumentNo because that column was
        // moved to the front.
        for (qsizetype r = 1; r < rows.size(); ++r) {
            writtenDocs << rows[r].first();
            QCOMPARE(rows[r][expectedHeader.indexOf("DistributorCode")], QString("007"));
        }
        QCOMPARE(writtenDocs, shownDocs);
        // The status bar says what went where; the dialog offered a name made of the range.
        QCOMPARE(main->applicationMessage(),
                 "36 credit notes written to " + QDir::toNativeSeparators(mDir.filePath("grid.xlsx")));
        // The proposed name is CreditNotes_, the From date as yyyyMMdd, a dash, the To date as
        // yyyyMMdd, and .xlsx.
        const QString range = mToday.addDays(-200).toString("yyyyMMdd") + "-" + mToday.toString("yyyyMMdd");
        QCOMPARE(QFileInfo(mProposed).fileName(), "CreditNotes_" + range + ".xlsx");
        // The next export starts in the folder of this one.
        QCOMPARE(QFileInfo(QFileInfo(w->proposedFile()).path()).canonicalFilePath(), QFileInfo(mDir.path()).canonicalFilePath());

        // A new Get Data brings back every column in its first place, unsorted.
        w->getDataButton()->click();
        QVERIFY(!header->isSectionHidden(model->columnOfField("Status")));
        // 4 is DocumentNo's place in mFields, its first position.
        QCOMPARE(header->visualIndex(model->columnOfField("DocumentNo")), 4);
    }

    void aWorkbookThatCannotBeWrittenIsAnError()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = openWithEveryCreditNote(*main);
        // The folder does not exist, so writing fails. The single error must name the file, and
        // the list and the export button stay as they were.
        mNextFile = mDir.filePath("no such folder/grid.xlsx");
        w->exportButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains("grid.xlsx"), qPrintable(messages.errors.first()));
        QCOMPARE(w->grid()->model()->rowCount(), 36);
        QVERIFY(w->exportButton()->isEnabled());
    }

    void theSaveDialogAsksBeforeReplacingTheWorkbookWritten()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = openWithEveryCreditNote(*main);
        const QString kept = mDir.filePath("kept.xlsx");
        QFile old(kept);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        // Typed "kept.csv": the question is about kept.xlsx; No goes back to the dialog, where
        // "fresh" is chosen and written as fresh.xlsx.
        QStringList answers{"kept.csv", "No", "fresh"};
        QStringList asked;
        QTimer driver;
        // Polled every 20 ms. It acts on whichever modal widget is up, and it stops once the
        // answers run out.
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || answers.isEmpty())
                return;
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                asked << dialog->windowTitle() + " " + dialog->nameFilters().join(";");
                // Points the dialog at the test folder, so the typed name resolves there.
                dialog->setDirectory(mDir.path());
                // fileNameEdit is the name field of Qt's own widget-based QFileDialog, so this
                // needs that dialog rather than a native one.
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(answers.takeFirst());
                static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                asked << box->text();
                box->button(answers.takeFirst() == "No" ? QMessageBox::No : QMessageBox::Yes)->click();
            }
        });
        driver.start(20);
        // With an empty hook the window shows its own save dialog. Afterwards the hook is put back
        // without setting mProposed.
        ui::CreditNoteWindow::setFileSaver({});
        w->exportButton()->click();
        ui::CreditNoteWindow::setFileSaver([this](QWidget*, const QString&) {
            ++mSaves;
            return mNextFile;
        });
        QCOMPARE(messages.errors, QStringList());
        // Three modal widgets: the dialog, the replace question, then the dialog again.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0], QString("Export Grid Excel 2007 File (*.xlsx)"));
        QVERIFY2(asked[1].contains("kept.xlsx"), qPrintable(asked[1]));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Answering No left kept.xlsx untouched.
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(readBack(mDir.filePath("fresh.xlsx")).size(), 37);
    }

    void cancellingTheSaveWritesNothing()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = openWithEveryCreditNote(*main);
        // An empty name stands for a cancelled dialog. The hook is still called once, and no error
        // follows.
        mNextFile.clear();
        const int saves = mSaves;
        w->exportButton()->click();
        QCOMPARE(mSaves, saves + 1);
        QCOMPARE(messages.errors, QStringList());
    }

    void escExportsOnlyWithRowsAndEnterMovesTheFocus()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        // Key events reach the edits only once the main window is active.
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        auto* w = open(*main);
        mNextFile.clear();
        w->distributorEdit()->setFocus();
        QTRY_VERIFY(w->distributorEdit()->hasFocus());
        // Return moves the focus from the distributor code to the branch code.
        QTest::keyClick(w->distributorEdit(), Qt::Key_Return);
        QTRY_VERIFY(w->branchEdit()->hasFocus());

        const int saves = mSaves;
        // With no rows, Esc does not reach the save step. After Get Data brings rows, the same key
        // calls the hook once.
        QTest::keyClick(w->branchEdit(), Qt::Key_Escape);
        QCOMPARE(mSaves, saves);
        setRange(*w, mToday.addDays(-200), mToday);
        w->getDataButton()->click();
        w->branchEdit()->setFocus();
        QTRY_VERIFY(w->branchEdit()->hasFocus());
        QTest::keyClick(w->branchEdit(), Qt::Key_Escape);
        QCOMPARE(mSaves, saves + 1);
    }

    void gridShowsTheMapleColours()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = openWithEveryCreditNote(*main);
        QTableView* grid = w->grid();
        grid->clearSelection();
        grid->selectRow(2);
        // Focus is cleared before the grab, so the selected row is drawn as it looks without
        // focus.
        grid->clearFocus();
        const QImage rows = grid->viewport()->grab().toImage();
        // A point inside the first column of a row, clear of its text and grid lines.
        const auto background = [&](int row) {
            return QColor(rows.pixel(grid->columnViewportPosition(0) + 1, grid->rowViewportPosition(row) + 1)).name();
        };
        // The rows alternate between two colours, the selected row 2 shows a third, and the header
        // matches row 0.
        QCOMPARE(background(0), QString("#e6d8ae"));
        QCOMPARE(background(1), QString("#f2ecd7"));
        QCOMPARE(background(2), QString("#c6a646"));
        QCOMPARE(background(3), QString("#f2ecd7"));
        QHeaderView* header = grid->horizontalHeader();
        const QImage headers = header->grab().toImage();
        QCOMPARE(QColor(headers.pixel(header->sectionViewportPosition(0) + 2, 2)).name(), QString("#e6d8ae"));
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void aCutOffCellShowsItsWholeTextAsAHint()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        auto* w = openWithEveryCreditNote(*main);
        QTableView* grid = w->grid();
        const QModelIndex cell =
            grid->model()->index(0, static_cast<ui::TableModel*>(grid->model())->columnOfField("CustomerCode"));
        const auto hint = [&] {
            const QPoint pos = grid->visualRect(cell).center();
            // Sends the same tooltip event a hovering mouse would, at the cell's centre.
            QHelpEvent event(QEvent::ToolTip, pos, grid->viewport()->mapToGlobal(pos));
            QCoreApplication::sendEvent(grid->viewport(), &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // At 20 pixels the code is cut off, so the hint must show its whole text.
        grid->setColumnWidth(cell.column(), 20);
        QCOMPARE(hint(), cell.data().toString());
        grid->resizeColumnToContents(cell.column());
        // Polled, because a tip already shown may take a moment to close. Once the column fits its
        // contents, no hint appears.
        QTRY_COMPARE(hint(), QString());
    }

    void maximiseFillsTheAreaAsAnOrdinaryChild()
    {
        MessageRecorder messages;
        auto main = makeMain(freshOptions());
        open(*main);
        ui::ChildFrame* frame = main->childWindows().last();
        // The frame fills the area's viewport but does not report itself as maximized.
        frame->showMaximized();
        QTRY_COMPARE(frame->geometry(), main->mdiArea()->viewport()->rect());
        QVERIFY(!frame->isMaximized());
    }
};

QTEST_MAIN(CreditNoteWindowTest)
#include "creditnotewindow_test.moc"
