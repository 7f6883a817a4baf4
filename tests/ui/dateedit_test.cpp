/*
 * Exercises ui::DateEdit inside a real, shown window, where typed text becomes a date only when
 * the focus leaves the edit. Form pairs the edit with a plain line edit so each test can move the
 * focus in and out on purpose. Each test sets a held value, types keys, leaves, then checks
 * value(), text() and the errors MessageRecorder collected. A refused entry must keep the last
 * good date and report exactly once. The calendar popup must open on the held date or today, and
 * its Clear and Today buttons must set the value and close it.
 */
#include "dateedit.h"
#include "messagerecorder.h"

#include "common/locale.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace brovan;

// A date edit beside another control, in a window of its own, so the focus can come and go.
struct Form {
    // Owns both widgets through Qt parenting; it is shown so that real focus changes happen.
    QWidget window;
    ui::DateEdit* edit;
    QLineEdit* other;
    explicit Form(const QString& format)
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new ui::DateEdit(&window);
        edit->setDisplayFormat(format);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
    }
    // Focusing the other control first makes the edit get a fresh focus-in even if it already had
    // focus, which is what selects its text.
    void enter()
    {
        other->setFocus(Qt::TabFocusReason);
        edit->setFocus(Qt::TabFocusReason);
    }
    // Leaving is what commits the typed text, so every check of the final value comes after this.
    void leave() { other->setFocus(Qt::TabFocusReason); }
};

class DateEditTest : public QObject {
    Q_OBJECT

private slots:
    void typedDatesReplaceOrOverwriteWhatTheEditHeld_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("held");
        QTest::addColumn<QString>("keys");   // "^A" Ctrl+A, "<" Home, "|" a click into the edit
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");
        // held and first differ in day and month, so a row that keeps the old date instead of
        // replacing it fails visibly.
        const QDate held(2026, 12, 15), first(2026, 10, 1);
        QTest::newRow("empty, with slashes") << "en_GB" << QDate() << "01/10/2026" << first << "01/10/2026";
        // Eight bare digits are split as dd, MM, yyyy: "01102026" gives day 01, month 10, year
        // 2026.
        QTest::newRow("empty, digits only") << "en_GB" << QDate() << "01102026" << first << "01/10/2026";
        QTest::newRow("empty, other separators") << "en_GB" << QDate() << "1-10-2026" << first << "01/10/2026";
        QTest::newRow("filled, focus selects all") << "en_GB" << held << "01/10/2026" << first << "01/10/2026";
        QTest::newRow("filled, Ctrl+A") << "en_GB" << held << "^A01102026" << first << "01/10/2026";
        QTest::newRow("filled, Home and type over") << "en_GB" << held << "<01/10/2026" << first << "01/10/2026";
        QTest::newRow("filled, Home and digits over") << "en_GB" << held << "<01102026" << first << "01/10/2026";
        QTest::newRow("filled, a click selects all") << "en_GB" << held << "|01/10/2026" << first << "01/10/2026";
        QTest::newRow("two-digit year locale, empty") << "de_DE" << QDate() << "01.10.2026" << first << "01.10.2026";
        // In de_DE, six digits "011026" give day 01, month 10 and a two-digit year 26 that must
        // read as 2026, and it is shown with four digits.
        QTest::newRow("two-digit year locale, digits") << "de_DE" << QDate() << "011026" << first << "01.10.2026";
        QTest::newRow("two-digit year locale, filled") << "de_DE" << held << "1.10.26" << first << "01.10.2026";
        QTest::newRow("two-digit year locale, over") << "de_DE" << held << "<01102026" << first << "01.10.2026";
    }

    void typedDatesReplaceOrOverwriteWhatTheEditHeld()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, held);
        QFETCH(QString, keys);
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        MessageRecorder messages;
        // The edit format comes from the locale, so the same keys test both the en_GB slashes and
        // the de_DE dots.
        Form form(core::Locale::fromName(locale).dateEditFormat());
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.edit->setValue(held);
        // For a click, the focus is moved away first so that the click itself brings the focus in;
        // the wait ensures it selected the whole text before typing.
        if (keys.startsWith('|')) {
            form.leave();
            QTest::mouseClick(form.edit, Qt::LeftButton, {}, QPoint(5, form.edit->height() / 2));
            QTRY_COMPARE(form.edit->selectedText(), form.edit->text());
            keys.remove(0, 1);
        } else {
            form.enter();
            QTRY_VERIFY(form.edit->hasFocus());
        }
        // Deselecting first means only Ctrl+A can select all, not the selection made when the
        // focus came in.
        if (keys.startsWith("^A")) {
            form.edit->deselect();
            QTest::keyClick(form.edit, Qt::Key_A, Qt::ControlModifier);
            keys.remove(0, 2);
        } else if (keys.startsWith('<')) {
            // Home puts the cursor at the start without selecting, so the keys must overwrite the
            // held text rather than replace a selection.
            QTest::keyClick(form.edit, Qt::Key_Home);
            keys.remove(0, 1);
        }
        QTest::keyClicks(form.edit, keys);
        // Nothing counts until the edit is left.
        QCOMPARE(form.edit->value(), held.isValid() ? held : QDate());
        form.leave();
        QCOMPARE(form.edit->value(), date);
        QCOMPARE(form.edit->text(), shown);
        // A short wait lets any error that is posted later arrive before checking that there is
        // none.
        QTest::qWait(10);
        QCOMPARE(messages.errors, QStringList());
    }

    void whatIsNotAWholeDateIsRefusedAndTheLastGoodDateStays_data()
    {
        QTest::addColumn<QDate>("held");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("refused");
        // "31022026" expands to 31/02/2026, which has no day, so the held 15/12/2026 must stay and
        // be named in the message.
        QTest::newRow("no such day") << QDate(2026, 12, 15) << "31022026" << "'31/02/2026' is not a date of the calendar; the date stays 15/12/2026";
        QTest::newRow("no such month") << QDate() << "01/13/2026" << "'01/13/2026' is not a date of the calendar; the date stays empty";
        QTest::newRow("half a date") << QDate() << "01/10" << "'01/10' is not a whole date";
        QTest::newRow("year cut short") << QDate(2026, 12, 15) << "01/10/202" << "'01/10/202' is not a whole date";
    }

    void whatIsNotAWholeDateIsRefusedAndTheLastGoodDateStays()
    {
        QFETCH(QDate, held);
        QFETCH(QString, keys);
        QFETCH(QString, refused);
        MessageRecorder messages;
        Form form("dd/MM/yyyy");
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.edit->setValue(held);
        form.enter();
        QTRY_VERIFY(form.edit->hasFocus());
        QTest::keyClicks(form.edit, keys);
        form.leave();
        // Both the value and the shown text go back to the held date, or to empty when nothing was
        // held.
        QCOMPARE(form.edit->value(), held);
        QCOMPARE(form.edit->text(), held.isValid() ? held.toString("dd/MM/yyyy") : QString());
        // QTRY waits because the error may arrive after the leave returns.
        QTRY_COMPARE(messages.errors.size(), 1);
        // Only the start is compared; the full message is printed if it fails.
        QVERIFY2(messages.errors.first().startsWith(refused), qPrintable(messages.errors.first()));
        // Entering and leaving again says nothing more.
        form.enter();
        form.leave();
        QTest::qWait(10);
        QCOMPARE(messages.errors.size(), 1);
    }

    void emptyingTheTextLeavesNoDate()
    {
        MessageRecorder messages;
        Form form("dd/MM/yyyy");
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.edit->setValue(QDate(2026, 5, 5));
        form.enter();
        // Focusing in selects the whole text, so one Delete empties it.
        QTest::keyClick(form.edit, Qt::Key_Delete);
        form.leave();
        QVERIFY(form.edit->isEmpty());
        QCOMPARE(messages.errors, QStringList());
    }

    void theCalendarOpensAtTheDateOrTodayWithItsButtonsBelowIt_data()
    {
        QTest::addColumn<QDate>("held");
        QTest::newRow("empty") << QDate();
        QTest::newRow("filled") << QDate(2021, 3, 9);
    }

    void theCalendarOpensAtTheDateOrTodayWithItsButtonsBelowIt()
    {
        QFETCH(QDate, held);
        Form form("dd/MM/yyyy");
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.edit->setValue(held);
        form.edit->showCalendar();
        QFrame* popup = form.edit->calendarPopup();
        QTRY_VERIFY(popup->isVisible());
        QCalendarWidget* calendar = form.edit->calendarWidget();
        // With no date held, the calendar must open on today.
        const QDate start = held.isValid() ? held : QDate::currentDate();
        QCOMPARE(calendar->selectedDate(), start);
        QCOMPARE(calendar->monthShown(), start.month());
        QCOMPARE(calendar->yearShown(), start.year());
        // Both buttons must be visible, not overlap the calendar, and lie fully inside the popup.
        for (const char* name : {"clearButton", "todayButton"}) {
            auto* button = popup->findChild<QPushButton*>(name);
            QVERIFY(button->isVisible());
            QVERIFY2(!button->geometry().intersects(calendar->geometry()), name);
            QVERIFY(popup->rect().contains(button->geometry()));
        }
        QVERIFY(popup->rect().contains(calendar->geometry()));

        // A day chosen becomes the date; Clear and Today do what they say, and close the calendar.
        emit calendar->clicked(QDate(2021, 4, 1));
        // Emitting clicked directly sets the value without any mouse event.
        QCOMPARE(form.edit->value(), QDate(2021, 4, 1));
        QVERIFY(!popup->isVisible());
        popup->findChild<QPushButton*>("clearButton")->click();
        QVERIFY(form.edit->isEmpty());
        // Today works even from the empty state that Clear left.
        popup->findChild<QPushButton*>("todayButton")->click();
        QCOMPARE(form.edit->value(), QDate::currentDate());
    }
};

QTEST_MAIN(DateEditTest)
#include "dateedit_test.moc"
