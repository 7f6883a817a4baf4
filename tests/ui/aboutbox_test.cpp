/*
 * Tests the about box built by ui::AboutBox and the main window's About command. Most tests write
 * an RTF history into a temporary folder with writeHistory and build the box from a title, that
 * file, an options-file path and a locale. They then find its widgets by object name through part
 * and check layout, texts, formatting and closing. The last test triggers the command on a
 * MainWindow with no history beside the program. A zero-delay timer looks for any modal box, and
 * the test checks the error that MessageRecorder caught.
 */
#include "aboutbox.h"
#include "appicon.h"
#include "mainwindow.h"
#include "messagerecorder.h"

#include "common/error.h"
#include "common/platform.h"
#include "common/text.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

using namespace brovan;

class AboutBoxTest : public QObject {
    Q_OBJECT

    QTemporaryDir mDir;

    // Every call writes the same History.rtf, replacing what an earlier call left. A failed open
    // or a short write stops the whole run with qFatal, so no test reads a partial file.
    QString writeHistory(const QByteArray& rtf)
    {
        const QString path = mDir.filePath("History.rtf");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rtf) != rtf.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A missing object name ends the run with qFatal, so callers use the returned pointer without
    // a null check.
    template <typename T>
    static T* part(QWidget& box, const char* name)
    {
        T* found = box.findChild<T*>(name);
        if (!found)
            qFatal("the box has no %s", name);
        return found;
    }

private slots:
    void showsTheHistoryWithItsFormatsAndTheMachine()
    {
        // The first paragraph is a bold heading. In the second, the \'e9 escape must come through
        // as é, and the italic group splits the block into three runs: "Fixed ", "café" and "
        // bills".
        const QString history = writeHistory("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
                                             "{\\b Version 2}\\par Fixed {\\i caf\\'e9} bills\\par}");
        ui::AboutBox box("Ledrix Acc Brovan Import", history, "/home/clerk/.config/brovan-import/ProjectOptions",
                         core::Locale::fromName("en_GB"));
        box.show();
        QCOMPARE(box.objectName(), "TfmAbout");
        QCOMPARE(box.size(), QSize(410, 292));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(part<QFrame>(box, "Panel1")->geometry(), QRect(9, 5, 392, 230));

        auto* edit = part<QTextEdit>(box, "edHistory");
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->toPlainText(), QString::fromUtf8("Version 2\nFixed caf\xc3\xa9 bills"));
        QCOMPARE(edit->toolTip(), "Ledrix Acc Brovan Import History");
        const QTextBlock heading = edit->document()->firstBlock();
        QCOMPARE(heading.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QList<bool> italics;
        for (auto it = heading.next().begin(); !it.atEnd(); ++it)
            italics << it.fragment().charFormat().fontItalic();
        QCOMPARE(italics, QList<bool>({false, true, false}));

        QCOMPARE(part<QLabel>(box, "lbAbout")->text(), core::getVersionText());
        // The program's own icon fills the icon area.
        const QPixmap icon = part<QLabel>(box, "AppImg")->pixmap();
        QCOMPARE(icon.size(), QSize(100, 100));
        QCOMPARE(icon.toImage(), ui::appIcon().pixmap(100, 100).toImage());
        auto* address = part<QLineEdit>(box, "edIPAdd");
        QVERIFY(address->isReadOnly());
        QCOMPARE(address->text(), core::hostAddress());
        auto* options = part<QLineEdit>(box, "edOptionsFile");
        QVERIFY(options->isReadOnly());
        QCOMPARE(options->text(), "/home/clerk/.config/brovan-import/ProjectOptions");
        QCOMPARE(part<QLabel>(box, "OS")->text(), core::operatingSystemText());
        auto* memory = part<QLabel>(box, "PhysMem");
        QCOMPARE(memory->text(), core::memoryText(core::physicalMemory(), core::Locale::fromName("en_GB")));
        // geometry().right() is the last pixel inside the label, so adding one gives the edge the
        // label ends at.
        QCOMPARE(memory->geometry().right() + 1, 267);

        auto* ok = part<QPushButton>(box, "BtnOk");
        QCOMPARE(ok->geometry(), QRect(325, 245, 75, 25));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void titleIsShortenedTo38Characters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const QString exact = "Ledrix Acc Brovan Import for BranchesX";   // 38 characters
        QTest::newRow("38 shown whole") << exact << exact;
        const QString fifty = "Ledrix Acc Brovan Import for the Northern Branches";
        QTest::newRow("50 cut in the middle") << fifty << "Ledrix Acc Brovan... Northern Branches";
    }

    void titleIsShortenedTo38Characters()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        ui::AboutBox box(title, writeHistory("{\\rtf1 x}"), QString(), core::Locale::fromName("en_GB"));
        auto* name = part<QLabel>(box, "lbAppName");
        QCOMPARE(name->text(), shown);
        // Checks the expected text itself, so a wrong data row cannot pass with some other length.
        QCOMPARE(shown.size(), 38);
        QCOMPARE(name->toolTip(), title);
    }

    void aboutCommandWithoutHistoryShowsTheErrorAndNoBox()
    {
        // The expected error names this path, so the command looks for Common/History.rtf under
        // the program's folder.
        const QString history = QDir(QCoreApplication::applicationDirPath()).filePath("Common/History.rtf");
        QVERIFY2(!QFile::exists(history), "the test needs no history file beside the test program");
        MessageRecorder messages;
        ui::MainWindow::Setup setup;
        // The factory always throws, so the window runs without an accounting server, and About
        // must still be enabled.
        setup.createServer = []() -> std::unique_ptr<core::AccountingServer> {
            throw core::Error("The accounting server is not installed");
        };
        setup.locale = core::Locale::fromName("en_GB");
        ui::MainWindow window(std::move(setup));
        window.show();
        QAction* about = window.findChild<QAction*>("dxbb_About");
        QVERIFY(about->isEnabled());
        // A box shown modally would run this timer inside its own loop; closing it ends the loop.
        QString shownBox;
        QTimer watch;
        watch.setSingleShot(true);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shownBox = modal->objectName();
                modal->close();
            }
        });
        // Started before the trigger so that it fires inside any modal loop the trigger opens. If
        // no box appears, trigger returns without running a loop and shownBox stays empty.
        watch.start(0);
        about->trigger();
        QCOMPARE(shownBox, QString());
        QCOMPARE(messages.errors,
                 QStringList{"Cannot open the history file \"" + history + "\": No such file or directory."});
    }
};

QTEST_MAIN(AboutBoxTest)
#include "aboutbox_test.moc"
