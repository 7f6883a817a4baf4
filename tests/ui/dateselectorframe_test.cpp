/*
 * Checks ui::DateSelectorFrame, a tick box that enables a From and a To DateEdit and reports a
 * date range. While unticked, the edits keep their values but dateFrom() and dateTo() return no
 * date, and setting a date from code ticks the box. To takes From's date when To is empty and the
 * focus leaves From or enters To. Dates up to day zero show as empty, autoHide collapses the frame
 * to the box while unticked, and a read-only box refuses the mouse and keys but still obeys code.
 */
#include "dateedit.h"
#include "dateselectorframe.h"

#include <QFrame>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace brovan;

class DateSelectorFrameTest : public QObject {
    Q_OBJECT

    static void focusEvent(QWidget* w, QEvent::Type type)
    {
        // A synthetic focus event is sent straight to the widget, so focus handling is tested
        // without a shown window.
        QFocusEvent event(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &event);
    }

private slots:
    void startsUntickedDisabledAndEmpty()
    {
        ui::DateSelectorFrame frame;
        QVERIFY(!frame.selectDate());
        QVERIFY(!frame.fromEdit()->isEnabled());
        QVERIFY(!frame.toEdit()->isEnabled());
        QVERIFY(frame.fromEdit()->isEmpty());
        QVERIFY(frame.toEdit()->isEmpty());
        QVERIFY(!frame.autoHide());
        // The label between the two edits defaults to "to".
        QCOMPARE(frame.toLabel()->text(), QString("to"));
    }

    void untickingKeepsTheDatesButReadsNone()
    {
        ui::DateSelectorFrame frame;
        frame.setDateFrom(QDate(2024, 1, 5));
        frame.setDateTo(QDate(2024, 1, 31));
        // setDateFrom and setDateTo tick the box as a side effect.
        QVERIFY(frame.selectDate());
        frame.checkBox()->setChecked(false);
        QVERIFY(!frame.fromEdit()->isEnabled());
        QVERIFY(!frame.toEdit()->isEnabled());
        // Unticked reads give invalid dates even though the edit still holds 2024-01-05.
        QCOMPARE(frame.dateFrom(), QDate());
        QCOMPARE(frame.dateTo(), QDate());
        QCOMPARE(frame.fromEdit()->value(), QDate(2024, 1, 5));
        frame.checkBox()->setChecked(true);
        QVERIFY(frame.fromEdit()->isEnabled());
        QCOMPARE(frame.dateFrom(), QDate(2024, 1, 5));
        QCOMPARE(frame.dateTo(), QDate(2024, 1, 31));
    }

    void writingNoDateEmptiesTheEditAndStillTicks()
    {
        ui::DateSelectorFrame frame;
        frame.fromEdit()->setValue(QDate(2024, 3, 1));
        // Writing an invalid date empties the edit but still ticks the box.
        frame.setDateFrom(QDate());
        QVERIFY(frame.selectDate());
        QVERIFY(frame.fromEdit()->isEnabled());
        QVERIFY(frame.fromEdit()->isEmpty());
        QCOMPARE(frame.fromEdit()->text().trimmed(), QString());
    }

    void editsShowDayMonthYearAndDayZeroIsNoDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("read");
        QTest::newRow("ordinary") << QDate(2024, 1, 31) << "31/01/2024" << QDate(2024, 1, 31);
        // 1899-12-31 is the first date shown; 1899-12-30 and anything earlier read as no date and
        // show empty.
        QTest::newRow("day 1") << QDate(1899, 12, 31) << "31/12/1899" << QDate(1899, 12, 31);
        QTest::newRow("day 0") << QDate(1899, 12, 30) << "" << QDate();
        QTest::newRow("before day 0") << QDate(1800, 1, 1) << "" << QDate();
        QTest::newRow("none") << QDate() << "" << QDate();
    }

    void editsShowDayMonthYearAndDayZeroIsNoDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        QFETCH(QDate, read);
        ui::DateSelectorFrame frame;
        frame.setDateFrom(date);
        // trimmed() because an empty edit may still hold spaces.
        QCOMPARE(frame.fromEdit()->text().trimmed(), shown);
        QCOMPARE(frame.dateFrom(), read);
    }

    void toDateFollowsFromUntilItHasItsOwn_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("toAfter");
        QTest::newRow("empty To takes From") << QDate(2024, 2, 10) << QDate() << QDate(2024, 2, 10);
        QTest::newRow("own To stays") << QDate(2024, 2, 10) << QDate(2024, 1, 1) << QDate(2024, 1, 1);
        QTest::newRow("both empty stay empty") << QDate() << QDate() << QDate();
    }

    void toDateFollowsFromUntilItHasItsOwn()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, toAfter);
        // Both triggers are checked: To gaining focus and From losing it must both copy From into
        // an empty To.
        for (bool enterTo : {false, true}) {
            ui::DateSelectorFrame frame;
            frame.setSelectDate(true);
            frame.fromEdit()->setValue(from);
            frame.toEdit()->setValue(to);
            if (enterTo)
                focusEvent(frame.toEdit(), QEvent::FocusIn);
            else
                focusEvent(frame.fromEdit(), QEvent::FocusOut);
            QCOMPARE(frame.dateTo(), toAfter);
            QCOMPARE(frame.dateFrom(), from);
        }
    }

    void movingTheFocusFromFromToToCopiesTheDate()
    {
        ui::DateSelectorFrame frame;
        // A real window is needed here because setFocus only moves the focus in an active window.
        frame.show();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frame.setDateFrom(QDate(2024, 6, 3));
        frame.fromEdit()->setFocus();
        QTRY_VERIFY(frame.fromEdit()->hasFocus());
        frame.toEdit()->setFocus();
        QTRY_VERIFY(frame.toEdit()->hasFocus());
        QCOMPARE(frame.dateTo(), QDate(2024, 6, 3));
    }

    void clearAndTodayOfTheCalendar()
    {
        ui::DateSelectorFrame frame;
        frame.setDateFrom(QDate(2020, 5, 5));
        // The popup and its buttons can be reached and clicked without being shown.
        QFrame* calendar = frame.fromEdit()->calendarPopup();
        calendar->findChild<QPushButton*>("clearButton")->click();
        QVERIFY(frame.fromEdit()->isEmpty());
        calendar->findChild<QPushButton*>("todayButton")->click();
        QCOMPARE(frame.dateFrom(), QDate::currentDate());
    }

    void deletingTheWholeTextLeavesNoDate()
    {
        ui::DateSelectorFrame frame;
        frame.setDateFrom(QDate(2020, 5, 5));
        frame.fromEdit()->selectAll();
        QTest::keyClick(frame.fromEdit(), Qt::Key_Delete);
        // commit is called directly because no focus change happens; it returns true for an empty
        // text.
        QVERIFY(frame.fromEdit()->commit());
        QVERIFY(frame.fromEdit()->isEmpty());
    }

    void autoHideShrinksToTheBoxWhileOff()
    {
        ui::DateSelectorFrame frame;
        frame.show();
        // The full height is taken before autoHide so it can be compared after ticking.
        const int full = frame.height();
        frame.setAutoHide(true);
        QVERIFY(frame.fromEdit()->isHidden());
        QVERIFY(frame.toEdit()->isHidden());
        QVERIFY(frame.toLabel()->isHidden());
        // While unticked with autoHide, the frame is exactly as tall as the tick box.
        QCOMPARE(frame.height(), frame.checkBox()->height());
        frame.checkBox()->setChecked(true);
        QVERIFY(!frame.fromEdit()->isHidden());
        QVERIFY(!frame.toEdit()->isHidden());
        QVERIFY(!frame.toLabel()->isHidden());
        QCOMPARE(frame.height(), full);
        // With autoHide off, unticking keeps the edits visible and the height unchanged.
        frame.setAutoHide(false);
        frame.checkBox()->setChecked(false);
        QVERIFY(!frame.fromEdit()->isHidden());
        QCOMPARE(frame.height(), full);
    }

    void aReadOnlyBoxIgnoresTheUserButNotTheProgram()
    {
        // The same clicks and keys change a box that is not read-only, so they do reach it.
        for (bool readOnly : {false, true}) {
            ui::DateSelectorFrame frame;
            frame.checkBox()->setText("&Doc Date ");
            frame.setCheckReadOnly(readOnly);
            frame.setSelectDate(true);
            frame.show();
            QVERIFY(QTest::qWaitForWindowActive(&frame));
            // A click unticks a normal box, so selectDate() ends equal to readOnly: false when
            // editable, true when read-only.
            QTest::mouseClick(frame.checkBox(), Qt::LeftButton);
            QCOMPARE(frame.selectDate(), readOnly);
            QCOMPARE(frame.fromEdit()->isEnabled(), readOnly);
            // setSelectDate still works on a read-only box.
            frame.setSelectDate(true);
            frame.checkBox()->setFocus();
            QTRY_VERIFY(frame.checkBox()->hasFocus());
            // Space toggles like the click, with the same expected result.
            QTest::keyClick(frame.checkBox(), Qt::Key_Space);
            QCOMPARE(frame.selectDate(), readOnly);
            // Code can untick even a read-only box, which disables the edits.
            frame.setSelectDate(false);
            QVERIFY(!frame.fromEdit()->isEnabled());
        }
    }
};

QTEST_MAIN(DateSelectorFrameTest)
#include "dateselectorframe_test.moc"
