#include "childframe.h"
#include "importwindow.h"
#include "mainwindow.h"
#include "messagerecorder.h"
#include "recordrangeframe.h"

#include "common/error.h"
#include "options/optionsstore.h"
#include "table/table.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

using namespace brovan;

class ImportWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    QString mOptions;
    QString mNextFile;

    std::unique_ptr<ui::MainWindow> makeMain()
    {
        ui::MainWindow::Setup setup;
        setup.createServer = []() -> std::unique_ptr<core::AccountingServer> {
            throw core::Error("no accounting server in this test");
        };
        setup.optionsFile = mOptions;
        setup.locale = core::Locale::fromName("en_GB");
        auto main = std::make_unique<ui::MainWindow>(std::move(setup));
        for (core::DocType t : {core::DocType::SalesInvoice, core::DocType::SalesOrder, core::DocType::PurchaseOrder,
                                core::DocType::PurchaseInvoice})
            main->setChildFactory(t, [](ui::MainWindow& m, const QString& caption, core::DocType type) {
                return new ui::ImportWindow(m, caption, type);
            });
        main->resize(1400, 900);
        main->show();
        return main;
    }

    ui::ImportWindow* open(ui::MainWindow& main, const char* action)
    {
        main.findChild<QAction*>(action)->trigger();
        return qobject_cast<ui::ImportWindow*>(main.childWindows().last()->widget());
    }

    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = mDir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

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
        workbook_close(wb);
        return path;
    }

    // Fills the document list as a verification would.
    static void fillDocuments(core::Table& docs, int count)
    {
        for (int i = 1; i <= count; ++i) {
            const int r = docs.appendRecord();
            docs.set(r, docs.requireField("Checked"), QString("T"));
            docs.set(r, docs.requireField("Seq"), i);
            docs.set(r, docs.requireField("DocNo"), QString("IV%1").arg(i));
        }
    }

    static QStringList marks(core::Table& docs)
    {
        QStringList out;
        for (int r = 0; r < docs.rowCount(); ++r)
            out << docs.value(r, "Checked").toText();
        return out;
    }

private slots:
    void initTestCase()
    {
        mOptions = mDir.filePath("ProjectOptions");
        QFile::copy(QString(BROVAN_SOURCE_DIR) + "/Common/ProjectOptions.default", mOptions);
        QFile::setPermissions(mOptions, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ui::ImportWindow::setFileChooser([this](QWidget*, const QString&) { return mNextFile; });
    }

    void windowsOpenWithTheirCaptionsAndStartingStates()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* sales = open(*main, "dxbb_SL_IV");
        auto* purchase = open(*main, "dxbb_PHPI");
        QCOMPARE(main->windowListEntries(), QStringList({"Sales Invoice...", "Purchase Invoice..."}));
        QCOMPARE(main->childWindows().first()->windowTitle(), QString("Sales Invoice..."));
        for (auto* w : {sales, purchase}) {
            QVERIFY(w->getFileButton()->isEnabled());
            QVERIFY(!w->getDataButton()->isEnabled());
            QVERIFY(!w->sheetBox()->isEnabled());
            QVERIFY(!w->verifyButton()->isEnabled());
            QVERIFY(!w->postButton()->isEnabled());
            QVERIFY(w->rangeFrame()->limited());
            QCOMPARE(w->rangeFrame()->from(), 1);
            QCOMPARE(w->rangeFrame()->to(), 500);
        }
        QVERIFY(sales->discountPanel()->isVisible());
        QVERIFY(!purchase->discountPanel()->isVisible());
    }

    void oneSheetFileLoadsAtOnceWithDiscountLinesOfTheSelectedLine()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_IV");
        QAbstractItemModelTester linesTester(w->linesGrid()->model());
        QAbstractItemModelTester discTester(w->discountGrid()->model());
        mNextFile = QString(BROVAN_FIXTURES) + "/import/sales-lines.csv";
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(main->childWindows().last()->windowTitle(), "Sales Invoice... - " + mNextFile);
        QCOMPARE(w->sheetBox()->count(), 1);
        QVERIFY(w->getDataButton()->isEnabled());
        QVERIFY(w->verifyButton()->isEnabled());
        QVERIFY(!w->postButton()->isEnabled());
        QVERIFY(main->applicationMessage().startsWith("[Elapsed Time: "));

        QAbstractItemModel* lines = w->linesGrid()->model();
        QCOMPARE(lines->rowCount(), 4);
        QCOMPARE(lines->headerData(0, Qt::Horizontal).toString(), QString("Status"));
        QCOMPARE(lines->headerData(1, Qt::Horizontal).toString(), QString("_ItemCode"));
        QCOMPARE(lines->headerData(lines->columnCount() - 1, Qt::Horizontal).toString(), QString("AutoKey"));
        QCOMPARE(w->recordInfo(w->linesGrid()), QString("Record 1 of 4"));

        w->linesGrid()->setCurrentIndex(lines->index(0, 0));   // IV1, line 1, item A
        QCOMPARE(w->discountGrid()->model()->rowCount(), 2);
        w->linesGrid()->setCurrentIndex(lines->index(2, 0));   // IV2
        QCOMPARE(w->discountGrid()->model()->rowCount(), 0);

        // A second Get Data numbers AutoKey from 1 again.
        w->rangeFrame()->setRange(2, 500);
        w->getDataButton()->click();
        const int autoKey = lines->columnCount() - 1;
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
        mNextFile = threeSheetWorkbook();
        w->getFileButton()->click();
        QCOMPARE(messages.errors, QStringList());
        QCOMPARE(w->sheetBox()->count(), 3);
        QCOMPARE(w->sheetBox()->itemText(0), QString("Invoices"));
        QCOMPARE(w->sheetBox()->itemText(2), QString("Other"));
        QCOMPARE(w->sheetBox()->currentIndex(), 0);
        QCOMPARE(w->linesGrid()->model()->rowCount(), 0);
        QVERIFY(!w->verifyButton()->isEnabled());
        w->sheetBox()->setCurrentIndex(2);
        w->getDataButton()->click();
        QCOMPARE(w->linesGrid()->model()->rowCount(), 1);
    }

    void failedStepsShowTheErrorAndLeaveTheButtons()
    {
        MessageRecorder messages;
        auto main = makeMain();
        auto* w = open(*main, "dxbb_SL_SO");
        mNextFile = write("wrong.csv", "Line,ItemCode\n1,A\n");
        w->getFileButton()->click();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY(messages.errors.first().contains("SALESORDERCODE"));
        QVERIFY(w->getDataButton()->isEnabled());
        QVERIFY(!w->verifyButton()->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());

        mNextFile = mDir.filePath("missing.xlsx");
        w->getFileButton()->click();
        QCOMPARE(messages.errors.size(), 2);
        QVERIFY(messages.errors.last().contains("missing.xlsx"));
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
        selection->clearSelection();
        selection->select(grid->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(grid->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->markHighlighted("F");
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
        QCOMPARE(marks(docs), QStringList(6, "T"));
        QCOMPARE(grid->currentIndex().row(), 4);
        QVERIFY(main->applicationMessage().startsWith("[Elapsed Time: "));
    }
};

QTEST_MAIN(ImportWindowTest)
#include "importwindow_test.moc"
