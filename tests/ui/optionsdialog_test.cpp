/*
 * Drives the options dialog through its real widgets and key presses, then checks what the grid
 * shows, the recorded error messages, and what core::readOption or loadOptionsFile read back from
 * the file on disk. Each case writes its file into a folder of its own under one temporary
 * directory, then opens the dialog directly or through the main window's options action. Editors
 * are opened through openEditor, which moves the current cell first and returns the editor the
 * delegate reports as open. Key-driven steps follow showActive, so that the dialog is the active
 * window and its widgets can take focus. When the main window opens the dialog, it is found as the
 * active modal widget, so its state is read from a zero-delay timer.
 */
#include "dateedit.h"
#include "integeredit.h"
#include "mainwindow.h"
#include "messagerecorder.h"
#include "optionsdelegate.h"
#include "optionsdialog.h"
#include "tablemodel.h"
#include "testfiles.h"

#include "common/error.h"
#include "options/optionsstore.h"
#include "table/table.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace brovan;
using Column = ui::OptionsDelegate::Column;

// mDir holds the folders of every case in the run, and mCases numbers them, so no two cases share
// a file.
class OptionsDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;
    // freshPath increments this before using it, so the first folder is case1 and each later call
    // takes the next number.
    int mCases = 0;

    // One record as optionsFile writes it: seq goes to SEQ, type to TYPE, key to DESCRIPTION, and
    // content, as UTF-8 bytes, to CONTENT.
    struct Row {
        int seq;
        QString type;
        QString key;
        QString content;
    };

    // A path in a folder of its own that does not exist yet, as Common beside a new installation.
    QString freshPath() { return mDir.filePath(QString("case%1/Common/ProjectOptions").arg(++mCases)); }

    // Writes a table in the options layout to a new path and returns that path, one record per Row
    // in list order. An empty list gives a file with the four fields and no records. The folder is
    // made first because freshPath names a folder that does not exist yet.
    QString optionsFile(const QList<Row>& rows)
    {
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        core::Table t;
        t.addField("SEQ", core::FieldType::Integer);
        t.addField("TYPE", core::FieldType::Text, 10);
        t.addField("DESCRIPTION", core::FieldType::Text, 200);
        t.addField("CONTENT", core::FieldType::Blob);
        for (const Row& row : rows) {
            const int r = t.appendRecord();
            t.set(r, 0, row.seq);
            t.set(r, 1, row.type);
            t.set(r, 2, row.key);
            t.set(r, 3, row.content.toUtf8());
        }
        core::saveOptionsFile(t, path);
        return path;
    }

    // Returns the whole file, so a file can be compared before and after a dialog. A file that
    // cannot be opened aborts the whole run through qFatal rather than failing one case.
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        return f.readAll();
    }

    // Builds a main window whose server factory throws core::Error, so only the options file path
    // and an en_GB locale are really set up for it.
    static std::unique_ptr<ui::MainWindow> makeMain(const QString& options)
    {
        ui::MainWindow::Setup setup;
        setup.createServer = []() -> std::unique_ptr<core::AccountingServer> {
            throw core::Error("no accounting server in this test");
        };
        setup.optionsFile = options;
        setup.locale = core::Locale::fromName("en_GB");
        auto main = std::make_unique<ui::MainWindow>(std::move(setup));
        // The first test compares the dialog's centre with this window's, so the window is given a
        // size and shown.
        main->resize(1000, 700);
        main->show();
        return main;
    }

    // A failing QVERIFY here only returns from this helper: the failure is recorded, but the
    // calling test goes on.
    static void showActive(ui::OptionsDialog& d)
    {
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
    }

    // Scans the model from the top and returns the first row whose Description equals key. A key
    // not present aborts the run through qFatal.
    static int rowOf(ui::OptionsDialog& d, const QString& key)
    {
        for (int r = 0; r < d.model()->rowCount(); ++r)
            if (d.model()->index(r, Column::DescriptionColumn).data().toString() == key)
                return r;
        qFatal("no row %s", qPrintable(key));
    }

    // Opens the editor of a cell as a click on it would; the move to its row is handled first.
    static QWidget* openEditor(ui::OptionsDialog& d, int row, int column)
    {
        const QModelIndex index = d.model()->index(row, column);
        d.grid()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        d.grid()->edit(index);
        // The grid's delegate is cast to OptionsDelegate, so the widget returned is the one that
        // delegate reports as open after edit().
        return static_cast<ui::OptionsDelegate*>(d.grid()->itemDelegate())->openEditor();
    }

    // Returns the display text of one column, top to bottom, so the order and number of rows can
    // be compared as one list.
    static QStringList shownColumn(ui::OptionsDialog& d, int column)
    {
        QStringList out;
        for (int r = 0; r < d.model()->rowCount(); ++r)
            out << d.model()->index(r, column).data().toString();
        return out;
    }

    // The key goes to whichever widget has focus, such as an open editor, as a user's key would;
    // with nothing focused, the grid takes it.
    static void press(ui::OptionsDialog& d, Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : d.grid();
        QTest::keyClick(target, key);
    }

private slots:
    // Test mode points QStandardPaths at test locations, so the run stays away from the user's own
    // settings and files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void optionsCommandCreatesAMissingFileAndShowsItEmpty()
    {
        MessageRecorder messages;
        const QString file = freshPath();
        auto main = makeMain(file);
        QString name;
        int rows = -1;
        QStringList headers;
        QList<int> widths;
        int gridWidth = 0;
        QPoint offCentre;
        // Runs once the dialog's own event loop is going: it copies what the checks need, then
        // clicks OK so that trigger() can return.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<ui::OptionsDialog*>(QApplication::activeModalWidget());
            // With no modal dialog, nothing is recorded and rows stays -1, so the comparisons
            // below fail instead of the test hanging.
            if (!d)
                return;
            name = d->objectName();
            rows = d->model()->rowCount();
            for (int c = 0; c < d->model()->columnCount(); ++c)
                headers << d->model()->headerData(c, Qt::Horizontal).toString();
            for (int c = 0; c < d->model()->columnCount(); ++c)
                widths << d->grid()->columnWidth(c);
            gridWidth = d->grid()->viewport()->width();
            // Offset of the dialog's centre from the main window's; the check below allows a
            // Manhattan length of at most 2, for example (1,1).
            offCentre = d->geometry().center() - main->geometry().center();
            d->findChild<QPushButton*>("btnOk")->click();
        });
        main->findChild<QAction*>("dxbb_Options")->trigger();

        QCOMPARE(name, QString("TfmOptions"));
        QCOMPARE(rows, 0);
        QCOMPARE(headers, QStringList({"SEQ", "Type", "Description", "Content"}));
        // The columns fill the grid's width.
        QCOMPARE(widths.size(), 4);
        QCOMPARE(widths[0] + widths[1] + widths[2] + widths[3], gridWidth);
        QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        QVERIFY(messages.errors.isEmpty());
        // The dialog created the missing file with the four fields and no records, and the test
        // expects an empty QString for a key that file lacks.
        core::Table written;
        core::loadOptionsFile(written, file);
        QCOMPARE(written.fieldNames(), QStringList({"SEQ", "TYPE", "DESCRIPTION", "CONTENT"}));
        QCOMPARE(written.recordCount(), 0);
        QCOMPARE(core::readOption(file, "CSVChar"), QString());
    }

    void theShippedOptionsCanBeReadAtTheDialogsFirstSize()
    {
        const QString file = freshPath();
        QDir().mkpath(QFileInfo(file).absolutePath());
        brovan::test::copyShippedOptions(file);
        ui::OptionsDialog d(file);
        showActive(d);
        QTableView* grid = d.grid();
        QVERIFY(d.model()->rowCount() >= 9);
        const QFontMetrics metrics = grid->fontMetrics();
        for (int column : {Column::TypeColumn, Column::DescriptionColumn}) {
            for (int row = 0; row < d.model()->rowCount(); ++row) {
                const QModelIndex index = d.model()->index(row, column);
                const QString text = index.data().toString();
                // Each Type and Description text must fit its column with 6 pixels to spare, and
                // its tooltip must repeat the full text.
                QVERIFY2(metrics.horizontalAdvance(text) + 6 <= grid->columnWidth(column), qPrintable(text));
                QCOMPARE(index.data(Qt::ToolTipRole).toString(), text);
            }
            // Every type the row can be given fits too.
            for (const QString& type : ui::OptionsDelegate::types())
                QVERIFY(column != Column::TypeColumn || metrics.horizontalAdvance(type) + 6 <= grid->columnWidth(column));
        }
        // Content keeps a good part of the width, and the columns fill the grid.
        QVERIFY(grid->columnWidth(Column::ContentColumn) >= grid->viewport()->width() / 3);
        int total = 0;
        for (int c = 0; c < d.model()->columnCount(); ++c)
            total += grid->columnWidth(c);
        // Column widths are whole pixels, yet their sum must match the viewport exactly, so no gap
        // or overflow is left at the right edge.
        QCOMPARE(total, grid->viewport()->width());
    }

    void enterMovesToTheNextCellAndWritesAnOpenEditor()
    {
        MessageRecorder messages;
        const QString file = optionsFile({{1, "String", "CSVChar", ","}, {2, "Memo", "DistCode", "D1"}});
        ui::OptionsDialog d(file);
        showActive(d);
        QTableView* grid = d.grid();
        grid->setFocus();
        // Return on the Type cell of row 0 moves one cell right, to Description, and Shift+Return
        // moves back to Type.
        grid->setCurrentIndex(d.model()->index(0, Column::TypeColumn));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), d.model()->index(0, Column::DescriptionColumn));
        QTest::keyClick(grid, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(grid->currentIndex(), d.model()->index(0, Column::TypeColumn));
        // From a row's last cell on to the next row's first.
        grid->setCurrentIndex(d.model()->index(0, Column::ContentColumn));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), d.model()->index(1, Column::SeqColumn));

        // Typed into an editor, Enter writes it and moves on.
        auto* description = qobject_cast<QLineEdit*>(openEditor(d, rowOf(d, "DistCode"), Column::DescriptionColumn));
        QVERIFY(description);
        description->selectAll();
        QTest::keyClicks(description, "DistCode2");
        QTest::keyClick(description, Qt::Key_Return);
        // QTRY_VERIFY polls the event loop until the delegate reports no open editor, or until it
        // times out.
        QTRY_VERIFY(!static_cast<ui::OptionsDelegate*>(grid->itemDelegate())->openEditor());
        // Having written Description, Enter lands on the next column, Content, of the same row.
        QCOMPARE(grid->currentIndex().column(), int(Column::ContentColumn));
        QCOMPARE(d.model()->index(grid->currentIndex().row(), Column::DescriptionColumn).data().toString(),
                 QString("DistCode2"));
        QCOMPARE(messages.errors, QStringList());
    }

    void appendTakesTheFirstFreeSeqAndPostingWritesTheKeyAtOnce()
    {
        MessageRecorder messages;
        // SEQ values 1, 2 and 4 leave 3 as the first gap, which the appended row must take; the
        // new row starts as type String.
        const QString file = optionsFile({{1, "Integer", "UseCustomerCode", "1"}, {2, "String", "CSVChar", ","},
                                          {4, "Memo", "DistCode", "D1"}});
        ui::OptionsDialog d(file);
        QAbstractItemModelTester tester(d.model());
        showActive(d);
        d.findChild<QToolButton*>("navigatorAppend")->click();
        // Appending puts the dialog into editing, with the current cell on the new row's SEQ.
        QVERIFY(d.isEditing());
        const QModelIndex added = d.grid()->currentIndex();
        QCOMPARE(added.column(), int(Column::SeqColumn));
        QCOMPARE(added.siblingAtColumn(Column::SeqColumn).data().toInt(), 3);
        QCOMPARE(added.siblingAtColumn(Column::TypeColumn).data().toString(), QString("String"));

        // The text is set straight into the editor rather than typed; the F3 press below must
        // still collect it along with the content.
        qobject_cast<QLineEdit*>(openEditor(d, added.row(), Column::DescriptionColumn))->setText("NewKey");
        auto* content = qobject_cast<QPlainTextEdit*>(openEditor(d, added.row(), Column::ContentColumn));
        QVERIFY(content);
        content->setPlainText("first line\nsecond line");
        // F3 posts the row. The key is read back as newkey although it was written as NewKey, so
        // the lookup is expected to ignore case.
        press(d, Qt::Key_F3);

        QVERIFY(!d.isEditing());
        QCOMPARE(core::readOption(file, "newkey"), QString("first line\nsecond line"));
        // The posted row shows between SEQ 2 and 4, so rows are listed in SEQ order.
        QCOMPARE(shownColumn(d, Column::SeqColumn), QStringList({"1", "2", "3", "4"}));
        QVERIFY(messages.errors.isEmpty());
    }

    void theContentEditorFollowsTheRowsType()
    {
        // Date content is stored as dd/MM/yyyy text, so 05/01/2024 reads as 5 January 2024, day
        // first.
        const QString file = optionsFile({{1, "Date", "DateFrom", "05/01/2024"}});
        ui::OptionsDialog d(file);
        showActive(d);
        auto* date = qobject_cast<ui::DateEdit*>(openEditor(d, 0, Column::ContentColumn));
        QVERIFY(date);
        QCOMPARE(date->displayFormat(), QString("dd/MM/yyyy"));
        QCOMPARE(date->value(), QDate(2024, 1, 5));

        // Pairs each type the combo offers with the object name of the content editor it must
        // bring up; Icon and Blob share one editor.
        const QList<std::pair<QString, QString>> cases = {
            {"Memo", "memoEditor"}, {"Integer", "integerEditor"}, {"String", "stringEditor"}, {"Icon", "fileEditor"},
            {"Blob", "fileEditor"}, {"GIF", "plainEditor"},       {"Date", "dateEditor"}};
        for (const auto& [type, editorName] : cases) {
            auto* combo = qobject_cast<QComboBox*>(openEditor(d, 0, Column::TypeColumn));
            QVERIFY(combo);
            // The combo lists nine types each time it is opened.
            QCOMPARE(combo->count(), 9);
            combo->setCurrentIndex(combo->findText(type));
            // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's
            // pick would send it.
            emit combo->activated(combo->currentIndex());
            // The new type reaches the model at once, before any post.
            QCOMPARE(d.model()->index(0, Column::TypeColumn).data().toString(), type);
            QWidget* editor = openEditor(d, 0, Column::ContentColumn);
            QVERIFY(editor);
            QCOMPARE(editor->objectName(), editorName);
            if (type == "Memo") {
                auto* memo = qobject_cast<QPlainTextEdit*>(editor);
                // The cases follow the Date row, and changing the type keeps the stored text, so
                // the memo shows 05/01/2024.
                QCOMPARE(memo->toPlainText(), QString("05/01/2024"));
                QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
                QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
                QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            }
        }
    }

    void closingPostsAChangedRowDropsAnUnchangedOneAndWritesDeletions()
    {
        MessageRecorder messages;
        const QString file = optionsFile({{1, "String", "CSVChar", ","}, {2, "Memo", "DistCode", "D1"}});
        {
            // An editor still open with a changed value.
            ui::OptionsDialog d(file);
            showActive(d);
            auto* content = qobject_cast<QPlainTextEdit*>(openEditor(d, rowOf(d, "CSVChar"), Column::ContentColumn));
            content->setPlainText(";");
            // OK with an editor still open posts its changed value, then closes the dialog as
            // Accepted.
            d.findChild<QPushButton*>("btnOk")->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        QCOMPARE(core::readOption(file, "CSVChar"), QString(";"));

        // The raw bytes are kept so the next block can show that an untouched row leaves the file
        // byte for byte the same.
        const QByteArray before = bytesOf(file);
        {
            // A row put into edit with F2 and left as it was.
            ui::OptionsDialog d(file);
            showActive(d);
            d.grid()->setCurrentIndex(d.model()->index(rowOf(d, "DistCode"), Column::DescriptionColumn));
            // F2 puts the row into editing without any change, and closing must then leave the
            // file as it was.
            press(d, Qt::Key_F2);
            QVERIFY(d.isEditing());
            d.close();
            QVERIFY(!d.isVisible());
        }
        QCOMPARE(bytesOf(file), before);

        {
            ui::OptionsDialog d(file);
            showActive(d);
            d.grid()->setCurrentIndex(d.model()->index(rowOf(d, "DistCode"), 0));
            d.findChild<QToolButton*>("navigatorDelete")->click();
            QCOMPARE(core::readOption(file, "DistCode"), QString("D1"));   // not before a post or closing
            d.close();
        }
        // Closing wrote the deletion of DistCode and left the CSVChar value saved earlier in
        // place.
        QCOMPARE(core::readOption(file, "DistCode"), QString());
        QCOMPARE(core::readOption(file, "CSVChar"), QString(";"));
        QVERIFY(messages.errors.isEmpty());
    }

    void aFileThatCannotBeLoadedIsShownAndLeftAsItIs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each broken file starts from the bytes of a good one-row file.
        const QByteArray good = bytesOf(optionsFile({{1, "String", "CSVChar", ","}}));
        QByteArray seqAsText = good;
        // Rewrites the declared type of SEQ from i4 to a five-wide string in the file's field
        // list.
        seqAsText.replace(R"(attrname="SEQ" fieldtype="i4")", R"(attrname="SEQ" fieldtype="string" WIDTH="5")");
        QByteArray noContent = good;
        // QByteArray::replace changes every occurrence, so no CONTENT field is left.
        noContent.replace("CONTENT", "VALUE");
        QTest::newRow("not a packet") << QByteArray("PK\x03\x04 not an options file\x01\x02", 28);
        // Keeps only the first half of the good file, with the size halved and rounded down.
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("SEQ holds text") << seqAsText;
        QTest::newRow("no CONTENT field") << noContent;
    }

    void aFileThatCannotBeLoadedIsShownAndLeftAsItIs()
    {
        QFETCH(QByteArray, bytes);
        MessageRecorder messages;
        // optionsFile makes the folder and a valid file, whose bytes are then overwritten with the
        // case's data.
        const QString file = optionsFile({});
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        auto main = makeMain(file);
        bool opened = false;
        // Should the dialog open after all, it is closed, so that the test fails instead of waiting.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                modal->close();
            }
        });
        main->findChild<QAction*>("dxbb_Options")->trigger();
        // A failed load opens no dialog, gives exactly one error naming the file, and leaves the
        // file's bytes as they were written.
        QVERIFY(!opened);
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains(file), qPrintable(messages.errors.first()));
        QCOMPARE(bytesOf(file), bytes);
    }

    void contentThatDoesNotFitItsTypeIsRefusedNamingTheRow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refused");
        QTest::newRow("letter in a number") << "Integer" << "1" << "4x2" << "'4x2' is not a whole number";
        // The typed 31022024 shows in the message as 31/02/2024, so the editor puts in the
        // separators; February has no 31st.
        QTest::newRow("day the month lacks") << "Date" << "05/01/2024" << "31022024" << "'31/02/2024' is not a date of the calendar";
        // Only a day and a month are given, which is a format error rather than the calendar error
        // above.
        QTest::newRow("half a date") << "Date" << "05/01/2024" << "31/01" << "'31/01' is not a date written dd/mm/yyyy";
    }

    void contentThatDoesNotFitItsTypeIsRefusedNamingTheRow()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        MessageRecorder messages;
        // SEQ 7 and key Setting produce the row name "Setting" (SEQ 7) that the error must
        // contain.
        const QString file = optionsFile({{1, "String", "CSVChar", ","}, {7, type, "Setting", content}});
        ui::OptionsDialog d(file);
        showActive(d);
        QWidget* editor = openEditor(d, rowOf(d, "Setting"), Column::ContentColumn);
        QVERIFY(editor);
        editor->setFocus();
        // A spin box has its text selected before typing; a date editor must already open with its
        // whole text selected, so that typing replaces it.
        if (auto* number = qobject_cast<QAbstractSpinBox*>(editor))
            number->selectAll();
        else
            QVERIFY(qobject_cast<ui::DateEdit*>(editor)->selectedText() == "05/01/2024");
        QTest::keyClicks(editor, typed);
        press(d, Qt::Key_F3);

        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains("\"Setting\" (SEQ 7)") && messages.errors.first().contains(refused),
                 qPrintable(messages.errors.first()));
        // The refused value is neither shown nor written: both the model and the file keep the
        // original content.
        QCOMPARE(d.model()->index(rowOf(d, "Setting"), Column::ContentColumn).data().toString(), content);
        QCOMPARE(core::readOption(file, "Setting"), content);
        // The editor goes back to the content, and leaving it says nothing more.
        d.grid()->setFocus();
        // A short wait lets focus leave the editor, and the error count must still be one.
        QTest::qWait(10);
        QCOMPARE(messages.errors.size(), 1);
    }

    void aRowWhoseContentNoLongerFitsItsNewTypeIsNotPosted()
    {
        MessageRecorder messages;
        // A String row may hold 31/02/2024; changing the row's type to Date makes that content
        // invalid.
        const QString file = optionsFile({{1, "String", "DateFrom", "31/02/2024"}});
        ui::OptionsDialog d(file);
        showActive(d);
        auto* combo = qobject_cast<QComboBox*>(openEditor(d, 0, Column::TypeColumn));
        combo->setCurrentIndex(combo->findText("Date"));
        emit combo->activated(combo->currentIndex());
        // post() returns false, reports one error naming the row and the value, and the row stays
        // in editing.
        QVERIFY(!d.post());
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains("\"DateFrom\"") && messages.errors.first().contains("'31/02/2024'"),
                 qPrintable(messages.errors.first()));
        QVERIFY(d.isEditing());
        core::Table written;
        core::loadOptionsFile(written, file);
        // The file still holds the old type, String.
        QCOMPARE(written.value(0, "TYPE").toText(), QString("String"));
    }

    void f5ShowsTheFileAsItIsNowAndDropsWhatWasNotPosted()
    {
        MessageRecorder messages;
        const QString file = optionsFile({{1, "Memo", "DistCode", "D1"}, {2, "Memo", "BranchCode", "B1"}});
        ui::OptionsDialog d(file);
        showActive(d);
        d.grid()->setCurrentIndex(d.model()->index(rowOf(d, "BranchCode"), 0));
        // Before F5, BranchCode is deleted, new text is typed for DistCode, and another write
        // changes DistCode in the file behind the dialog.
        d.deleteCurrent();
        qobject_cast<QPlainTextEdit*>(openEditor(d, rowOf(d, "DistCode"), Column::ContentColumn))->setPlainText("typed");
        core::writeOption(file, "DistCode", "elsewhere", "Memo");

        // F5 rereads the file: the deleted row comes back, the typed text is dropped, and the
        // value written elsewhere is shown.
        press(d, Qt::Key_F5);
        QVERIFY(!d.isEditing());
        QCOMPARE(shownColumn(d, Column::DescriptionColumn), QStringList({"DistCode", "BranchCode"}));
        QCOMPARE(d.model()->index(rowOf(d, "DistCode"), Column::ContentColumn).data().toString(), QString("elsewhere"));
        d.close();
        // Closing after the reload does not carry out the dropped deletion, so BranchCode is still
        // in the file.
        QCOMPARE(core::readOption(file, "BranchCode"), QString("B1"));
        QVERIFY(messages.errors.isEmpty());
    }

    void aFailedSaveIsShownAndTheDialogStaysOpen()
    {
        MessageRecorder messages;
        const QString file = optionsFile({{1, "Memo", "BranchCode", "B1"}});
        ui::OptionsDialog d(file);
        showActive(d);
        const QString folder = QFileInfo(file).absolutePath();
        // With the folder gone, the next save has nowhere to write and fails.
        QVERIFY(QDir(folder).removeRecursively());

        qobject_cast<QPlainTextEdit*>(openEditor(d, 0, Column::ContentColumn))->setPlainText("B2");
        press(d, Qt::Key_F3);
        // The failed post gives one error naming the file and keeps the row in editing.
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors.first().contains(file), qPrintable(messages.errors.first()));
        QVERIFY(d.isEditing());
        d.findChild<QPushButton*>("btnOk")->click();
        // OK tries the save again, adds a second error, and the dialog stays open.
        QCOMPARE(messages.errors.size(), 2);
        QVERIFY(d.isVisible());

        // Once the folder exists again, OK saves the pending B2 and closes the dialog.
        QVERIFY(QDir().mkpath(folder));
        d.findChild<QPushButton*>("btnOk")->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(core::readOption(file, "BranchCode"), QString("B2"));
    }
};

// Creates the QApplication that the widget tests need, then runs each private slot in order.
QTEST_MAIN(OptionsDialogTest)
#include "optionsdialog_test.moc"
