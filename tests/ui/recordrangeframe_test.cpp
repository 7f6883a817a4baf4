/*
 * Tests a frame that holds a from/to record range, a check box that enables both edits, and a
 * popup menu whose actions save and load the range through QSettings and switch the split mark.
 * Each case starts from cleared settings in test mode, and the information and error messages the
 * frame raises are caught by a MessageRecorder for comparison.
 */
#include "messagerecorder.h"
#include "recordrangeframe.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QTest>

using namespace brovan;

class RecordRangeFrameTest : public QObject {
    Q_OBJECT

    static QAction* item(ui::RecordRangeFrame& f, const char* name) { return f.popupMenu()->findChild<QAction*>(name); }
    // Opens the same settings store the frame uses, anew on each call, so the test reads what the
    // frame has written.
    static QSettings saved() { return QSettings("Nimbrel", "LedrixUtility"); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Clears the saved positions before each case, so none carries over into the next.
    void init() { saved().clear(); }

    void loadWithNothingSavedGivesOneAndOne()
    {
        MessageRecorder messages;
        ui::RecordRangeFrame frame;
        // With nothing saved, both ends load as 1, and the load is still reported as a success.
        frame.setLimited(true);
        item(frame, "LoadRecord")->trigger();
        QCOMPARE(frame.from(), 1);
        QCOMPARE(frame.to(), 1);
        QCOMPARE(messages.informations, QStringList{"Position successful Loaded."});
    }

    void savedPositionIsLoadedByAnotherFrame()
    {
        MessageRecorder messages;
        ui::RecordRangeFrame first, second;
        first.setLimited(true);
        first.setRange(501, 1000);
        item(first, "SaveRecord")->trigger();
        // Positions are saved as text, so they are compared as strings.
        QCOMPARE(saved().value("FromPosition").toString(), QString("501"));
        QCOMPARE(saved().value("ToPosition").toString(), QString("1000"));
        item(second, "LoadRecord")->trigger();
        QCOMPARE(second.from(), 501);
        QCOMPARE(second.to(), 1000);
        QCOMPARE(messages.informations, QStringList({"Position successful Saved.", "Position successful Loaded."}));

        // A saved value that is not a whole number is an error, without the success message; a
        // good From read before a bad To stays.
        saved().setValue("FromPosition", "7");
        saved().setValue("ToPosition", "lots");
        item(second, "LoadRecord")->trigger();
        QCOMPARE(messages.errors.size(), 1);
        QVERIFY(messages.errors.first().contains("lots"));
        QCOMPARE(messages.informations.size(), 2);
        QCOMPARE(second.from(), 7);
        QCOMPARE(second.to(), 1000);
    }

    void thePopupsHintsReachTheStatusMessage()
    {
        // Whatever window holds the frame hears the hint of the command under the mouse.
        struct Holder : QWidget {
            QStringList tips;
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::StatusTip) {
                    tips << static_cast<QStatusTipEvent*>(e)->tip();
                    return true;
                }
                return QWidget::event(e);
            }
        } holder;
        // The holder is the parent, so it owns the frame and deletes it at the end of the case.
        auto* frame = new ui::RecordRangeFrame(&holder);
        emit frame->popupMenu()->hovered(item(*frame, "LoadRecord"));
        emit frame->popupMenu()->hovered(item(*frame, "SaveRecord"));
        // Hiding the menu sends an empty tip, which clears the status message.
        emit frame->popupMenu()->aboutToHide();
        QCOMPARE(holder.tips, QStringList({"Load Saved Record", "Save Record", ""}));
    }

    void theBoxEnablesTheEditsAndSplitRecordFollowsItsMark()
    {
        MessageRecorder messages;
        ui::RecordRangeFrame frame;
        // Both edits start disabled, before setLimited(true) checks the box.
        QVERIFY(!frame.fromEdit()->isEnabled());
        frame.setLimited(true);
        frame.setRange(10, 20);
        QVERIFY(frame.fromEdit()->isEnabled() && frame.toEdit()->isEnabled());
        // Unchecking disables both edits but keeps their values, 10 and 20.
        frame.checkBox()->click();
        QVERIFY(!frame.fromEdit()->isEnabled() && !frame.toEdit()->isEnabled());
        QCOMPARE(frame.from(), 10);
        QCOMPARE(frame.to(), 20);
        frame.checkBox()->click();
        QVERIFY(frame.toEdit()->isEnabled());

        // The mark starts clear while the box is checked: the first click leaves it checked.
        item(frame, "SplitRecord")->trigger();
        QVERIFY(frame.limited());
        // The second trigger sets the mark, and limited turns off.
        item(frame, "SplitRecord")->trigger();
        QVERIFY(!frame.limited());
    }
};

// Creates the QApplication the frame needs, then runs each private slot in order.
QTEST_MAIN(RecordRangeFrameTest)
#include "recordrangeframe_test.moc"
