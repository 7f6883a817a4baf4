/*
 * Qt Test suite that builds a MainWindow whose server factory always throws, so every test starts
 * from the failed-login state and then drives the window through its named QActions, sent events
 * and key clicks. Each test creates its own MessageRecorder before the window, so message boxes
 * raised while the window is built or used are kept as strings instead of being shown. makeWindow
 * also registers a sales-order child factory that yields two line edits, which gives tests a real
 * child with focusable controls. The checks compare the window title, application message, window
 * list, child geometry and recorded errors.
 */
#include "appicon.h"
#include "childframe.h"
#include "dateedit.h"
#include "mainwindow.h"
#include "messagerecorder.h"

#include "common/appinfo.h"
#include "common/error.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

using namespace brovan;

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::MainWindow> makeWindow(MessageRecorder& messages)
    {
        (void)messages;
        // The server factory throws core::Error, so the window takes its no-server path; the first
        // test expects this exact reason text after the login prompt in the one information
        // message.
        ui::MainWindow::Setup setup;
        setup.createServer = []() -> std::unique_ptr<core::AccountingServer> {
            throw core::Error("The accounting server is not installed");
        };
        // The working-date test expects dd/MM/yyyy text, the day-first order of this locale.
        setup.locale = core::Locale::fromName("en_GB");
        auto window = std::make_unique<ui::MainWindow>(std::move(setup));
        // Each triggered dxbb_SL_SO action calls this factory, which allocates a fresh widget
        // holding two line edits and keeps no reference to it.
        window->setChildFactory(core::DocType::SalesOrder, [](ui::MainWindow&, const QString&, core::DocType) {
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->addWidget(new QLineEdit(content));
            layout->addWidget(new QLineEdit(content));
            return content;
        });
        // A fixed size gives the MDI viewport a known, nonzero rectangle for the tiling and
        // maximise checks, and showing the window lets the focus tests activate it.
        window->resize(1000, 700);
        window->show();
        return window;
    }

    // findChild returns null for an unknown object name, so a misspelt action name fails at the
    // dereference in the caller rather than at a check.
    QAction* action(ui::MainWindow& w, const char* name) { return w.findChild<QAction*>(name); }

private slots:
    void failedConnectionShowsOneMessageWithItsReasonUnderTheApplicationTitle()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        // Exactly one message is expected: the login prompt, a blank line, then the reason thrown
        // by the server factory.
        QCOMPARE(messages.informations,
                 QStringList{"Please Login Ledrix Accounting...\n\nThe accounting server is not installed"});
        QCOMPARE(w->windowTitle(), core::applicationTitle());
        QVERIFY(!w->buildNo());
        QCOMPARE(w->applicationMessage(), core::applicationTitle());
        QVERIFY(action(*w, "dxbb_About")->text() == "&About Ledrix Acc Brovan Import...");
    }

    void childWindowsTheWindowListAndCloseAll()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        QAction* tileH = action(*w, "WindowTileHorizontal1");
        // With no child windows, the tiling and cascading actions stay disabled.
        QVERIFY(!tileH->isEnabled());
        QVERIFY(!action(*w, "WindowCascade1")->isEnabled());

        // Close All on an empty area must do nothing and raise no error.
        action(*w, "dxbb_CloseAll")->trigger();   // nothing to close
        QCOMPARE(w->childWindows().size(), 0);

        action(*w, "dxbb_SL_SO")->trigger();
        QVERIFY(tileH->isEnabled());
        action(*w, "dxbb_SL_SO")->trigger();
        QCOMPARE(w->windowListEntries(), QStringList({"Sales Order...", "Sales Order..."}));
        // The list keeps the title each child had when it was added, so renaming a child
        // afterwards leaves its entry unchanged, as the next comparison shows.
        w->childWindows().first()->setWindowTitle("Renamed");
        w->addChild(new QWidget, "Third");
        QCOMPARE(w->windowListEntries(), QStringList({"Sales Order...", "Sales Order...", "Third"}));

        // Closing one child takes its entry away; Close All takes the rest.
        w->childWindows().last()->close();
        // QTRY_COMPARE polls until the value matches or times out, because the entry may be
        // removed only after the close has been processed.
        QTRY_COMPARE(w->windowListEntries().size(), 2);
        action(*w, "dxbb_CloseAll")->trigger();
        QTRY_COMPARE(w->childWindows().size(), 0);
        QTRY_COMPARE(w->windowListEntries().size(), 0);
        QVERIFY(!tileH->isEnabled());
        QVERIFY(!action(*w, "WindowMinimizeAll1")->isEnabled());
    }

    void tilingMakesRowsAndColumns()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        auto* a = w->addChild(new QWidget, "A");
        auto* b = w->addChild(new QWidget, "B");
        // The viewport rectangle is the area that tiling divides among the children.
        const QRect area = w->mdiArea()->viewport()->rect();
        action(*w, "WindowTileHorizontal1")->trigger();
        QCOMPARE(a->geometry().width(), area.width());
        // QRect::bottom is top + height - 1, so a top one pixel lower means the rows touch without
        // overlapping.
        QCOMPARE(b->geometry().top(), a->geometry().bottom() + 1);
        action(*w, "WindowTileVertical1")->trigger();
        QCOMPARE(a->geometry().height(), area.height());
        QCOMPARE(b->geometry().left(), a->geometry().right() + 1);
    }

    void maximiseFillsTheAreaWithoutTheMaximisedState()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        auto* child = w->addChild(new QWidget, "A");
        // A maximise request becomes a geometry equal to the viewport while the child never enters
        // the maximised state.
        child->showMaximized();
        QVERIFY(!child->isMaximized());
        QCOMPARE(child->geometry(), w->mdiArea()->viewport()->rect());
    }

    void showWaitReportsElapsedTimeAlsoOnErrorAndRestoresTheCursor()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        // The pattern needs zero hours, minutes and seconds and three millisecond digits, so a 60
        // ms sleep must leave at least 60 in the last field.
        w->showWait([] { QThread::msleep(60); });
        static const QRegularExpression pattern(R"(^\[Elapsed Time: 00:00:00:(\d\d\d) \]$)");
        auto match = pattern.match(w->applicationMessage());
        QVERIFY2(match.hasMatch(), qPrintable(w->applicationMessage()));
        QVERIFY(match.captured(1).toInt() >= 60);
        QVERIFY(!QGuiApplication::overrideCursor());

        w->setApplicationMessage("before");
        bool thrown = false;
        try {
            // The error leaves showWait unchanged, yet the elapsed-time message is still written
            // and the busy cursor is removed.
            w->showWait([] { throw core::Error("Broken file"); });
        } catch (const core::Error& e) {
            thrown = e.text() == "Broken file";
        }
        QVERIFY(thrown);
        QVERIFY(w->applicationMessage().startsWith("[Elapsed Time: "));
        QVERIFY(!QGuiApplication::overrideCursor());

        // Only the outermost call restores the cursor.
        w->showWait([&] {
            // The inner call returns while the outer one is still running, so the busy cursor must
            // remain until the outer call ends.
            w->showWait([] {});
            QVERIFY(QGuiApplication::overrideCursor());
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        });
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void hintsShowInTheStatusMessage()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        QStatusTipEvent tip("Close All...");
        QApplication::sendEvent(w.get(), &tip);
        QCOMPARE(w->applicationMessage(), QString("Close All..."));
        // An empty status tip puts back the application title rather than leaving the message
        // blank.
        QStatusTipEvent none("");
        QApplication::sendEvent(w.get(), &none);
        QCOMPARE(w->applicationMessage(), core::applicationTitle());
    }

    void enterMovesTheFocusAndNeverReachesTheControl()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        // Key clicks reach a control only after the window is active and able to take focus.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        action(*w, "dxbb_SL_SO")->trigger();
        auto edits = w->childWindows().first()->widget()->findChildren<QLineEdit*>();
        QCOMPARE(edits.size(), 2);
        edits[0]->setFocus();
        QTRY_VERIFY(edits[0]->hasFocus());
        // The spy must count zero returnPressed signals, proving that Enter was consumed before
        // the line edit could see it.
        QSignalSpy returns(edits[0], &QLineEdit::returnPressed);
        QTest::keyClick(edits[0], Qt::Key_Return);
        QTRY_VERIFY(edits[1]->hasFocus());
        QCOMPARE(returns.count(), 0);
        // Shift+Enter moves the focus back to the previous control.
        QTest::keyClick(edits[1], Qt::Key_Return, Qt::ShiftModifier);
        QTRY_VERIFY(edits[0]->hasFocus());
    }

    void aUserGuideThatCannotBeShownIsNamedInAnErrorMessage()
    {
        // The guide is looked for beside the running program: here, beside this test.
        const QString guide =
            QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath("Common/UserGuide.html"));
        // The test depends on no guide existing beside the test program at the start.
        QVERIFY2(!QFileInfo::exists(guide), "a guide beside the test program hides the case of a missing one");
        MessageRecorder messages;
        auto w = makeWindow(messages);
        action(*w, "dxbb_UserGuide")->trigger();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY2(messages.errors[0].startsWith("The user guide \"" + guide + "\" is missing"),
                 qPrintable(messages.errors[0]));

        // The launcher's exit status says whether a program was found for the page: none on PATH,
        // one that finds no browser (exit status 3), one that shows the page.
        QVERIFY(QDir().mkpath(QFileInfo(guide).path()));
        // The destructor also runs when a failed QVERIFY returns early, so PATH is restored and
        // the guide file and its directory are removed; rmdir removes the directory only if it is
        // empty.
        struct Restore {
            QString file;
            QByteArray path = qgetenv("PATH");
            ~Restore()
            {
                qputenv("PATH", path);
                QFile::remove(file);
                QDir().rmdir(QFileInfo(file).path());
            }
        } restore{guide};
        QFile page(guide);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>guide</body></html>");
        page.close();
        QTemporaryDir bin;
        // PATH points at an empty temporary directory, so no launcher program can be found.
        qputenv("PATH", bin.path().toLocal8Bit());
        action(*w, "dxbb_UserGuide")->trigger();
        QCOMPARE(messages.errors.size(), 2);
        QVERIFY2(messages.errors[1].startsWith("No program could open the user guide \"" + guide + "\""),
                 qPrintable(messages.errors[1]));

        const QString launcher = bin.filePath("xdg-open");
        const QString shown = bin.filePath("shown");
        // The stub launcher first exits with status 3 and then with 0; each time it writes its
        // first argument to the shown file.
        for (const int status : {3, 0}) {
            QFile script(launcher);
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write(QString("#!/bin/sh\nprintf %s \"$1\" > '%1'\nexit %2\n").arg(shown).arg(status).toLocal8Bit());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::remove(shown);
            action(*w, "dxbb_UserGuide")->trigger();
            // The shown file appears only once the stub has run, so waiting for it shows the
            // launcher was started.
            QTRY_VERIFY(QFileInfo::exists(shown));
            if (status != 0) {
                // Told once the launcher has ended, after the command returned.
                QTRY_COMPARE(messages.errors.size(), 3);
                QVERIFY2(messages.errors[2].startsWith("No program could open the user guide \"" + guide + "\""),
                         qPrintable(messages.errors[2]));
            } else {
                // With status 0, the wait allows time for a late error; the count must stay at 3,
                // the error left from the status-3 pass.
                QTest::qWait(200);
                QCOMPARE(messages.errors.size(), 3);
            }
            QFile asked(shown);
            QVERIFY(asked.open(QIODevice::ReadOnly));
            // The launcher's single argument must be the guide's native path, exactly as named in
            // the error messages.
            QCOMPARE(QString::fromLocal8Bit(asked.readAll()), guide);
        }
    }

    void theStatusBarItemsShowTheirHintsInTheMessage()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        const QList<std::pair<const char*, QString>> items = {{"dxbs_CapsLock", "CAPS"},
                                                             {"dxbs_NumLock", "NUM"},
                                                             {"dxbs_Version", "Application Version"},
                                                             {"dxbdcWoringDate", "Working Date"}};
        for (const auto& [name, hint] : items) {
            auto* item = w->findChild<QWidget*>(name);
            QVERIFY2(item, name);
            // Entering an item puts its hint in the application message, and leaving it puts back
            // the application title.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(item, &enter);
            QCOMPARE(w->applicationMessage(), hint);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(item, &leave);
            QCOMPARE(w->applicationMessage(), core::applicationTitle());
        }
    }

    void theWorkingDateIsTypedInTheUsersFormat()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        ui::DateEdit* edit = w->workingDateEdit();
        QCOMPARE(edit->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        edit->clearFocus();
        edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        // The digits are typed without separators; the edit must read them in day, month, year
        // order.
        QTest::keyClicks(edit, "01102026");
        // With digits 01102026, the value taken is 1 October 2026, shown back as 01/10/2026.
        QTest::keyClick(edit, Qt::Key_Return);   // Enter moves on, which takes the date
        QCOMPARE(w->workingDate(), QDate(2026, 10, 1));
        QCOMPARE(edit->text(), QString("01/10/2026"));
        // Cleared, the working date keeps its value.
        edit->clearDate();
        QCOMPARE(w->workingDate(), QDate(2026, 10, 1));
        QCOMPARE(messages.errors, QStringList());
    }

    void theProgramsOwnIconIsOnEveryWindow()
    {
        MessageRecorder messages;
        auto w = makeWindow(messages);
        const QIcon icon = ui::appIcon();
        QVERIFY(!icon.isNull());
        // The 16-pixel image is the reference; each window's icon, rendered at the same size, must
        // match it pixel for pixel.
        const QImage small = icon.pixmap(16, 16).toImage();
        const QImage large = icon.pixmap(128, 128).toImage();
        // Drawn, not blank: the SVG was read.
        QVERIFY(large.pixelColor(64, 64).alpha() > 0);
        action(*w, "dxbb_SL_SO")->trigger();
        // The check covers both the main window and a child opened through the sales-order action.
        for (QWidget* window : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(w->childWindows().first())})
            QCOMPARE(window->windowIcon().pixmap(16, 16).toImage(), small);
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
