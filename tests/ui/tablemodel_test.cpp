#include "tablemodel.h"

#include "common/locale.h"
#include "table/table.h"

#include <QTest>

using namespace brovan;

// The grid shows numbers and dates in the conventions the file was read with, whatever the
// system's are, and lines numbers up on the right.
class TableModelTest : public QObject {
    Q_OBJECT

private slots:
    void numbersAndDatesShowInTheLocaleTheCoreReadWith_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<bool>("quantityIsNumber");
        QTest::newRow("en_GB") << "en_GB" << "2.5" << "09/12/2026" << "1.5" << true;
        QTest::newRow("de_DE") << "de_DE" << "2,5" << "09.12.2026" << "1,5" << true;
        // A point is no decimal separator where the comma is one: that text is no number there.
        QTest::newRow("de_DE, point") << "de_DE" << "2,5" << "09.12.2026" << "1.5" << false;
    }

    void numbersAndDatesShowInTheLocaleTheCoreReadWith()
    {
        QFETCH(QString, locale);
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, quantityText);
        QFETCH(bool, quantityIsNumber);
        // The system's conventions must play no part.
        QLocale::setDefault(QLocale::c());

        core::Table table;
        const int seq = table.addField("Seq", core::FieldType::Integer);
        const int amt = table.addField("Amount", core::FieldType::Float);
        const int day = table.addField("DocDate", core::FieldType::Date);
        const int qty = table.addField("Qty", core::FieldType::Text, 20);
        const int code = table.addField("ItemCode", core::FieldType::Text, 20);
        const int status = table.addField("Status", core::FieldType::Memo);
        const int r = table.appendRecord();
        table.set(r, seq, 1200);
        table.set(r, amt, 2.5);
        table.set(r, day, QDate(2026, 12, 9));
        table.set(r, qty, quantityText);
        table.set(r, code, QString("FRZ-0314"));
        table.set(r, status, QString("Invalid Company Code\r\nDuplicate Doc No\r\n"));
        const int barcodeLine = table.appendRecord();
        table.set(barcodeLine, code, QString("9554821022402"));
        table.set(barcodeLine, qty, QString("12"));
        table.set(barcodeLine, status, QString("Ok\r\n"));

        ui::TableModel model(table);
        model.setLocale(core::Locale::fromName(locale));
        const auto shown = [&](int column) { return model.index(0, column).data().toString(); };
        const auto alignment = [&](int column, int row = 0) {
            return Qt::Alignment(model.index(row, column).data(Qt::TextAlignmentRole).toInt());
        };
        QCOMPARE(shown(seq), QString("1200"));
        QCOMPARE(shown(amt), amount);
        QCOMPARE(shown(day), date);
        QCOMPARE(shown(status), QString("Invalid Company Code\nDuplicate Doc No"));
        for (int column : {seq, amt})
            QVERIFY(alignment(column) & Qt::AlignRight);
        // A column lines up as a whole: one text that is no number keeps it on the left.
        QCOMPARE(bool(alignment(qty) & Qt::AlignRight), quantityIsNumber);
        QCOMPARE(bool(alignment(qty, 1) & Qt::AlignRight), quantityIsNumber);
        QVERIFY(alignment(code, 1) & Qt::AlignLeft);  // a barcode among item codes
        QVERIFY(alignment(status) & Qt::AlignTop);    // several lines read from the top
        QVERIFY(alignment(status, 1) & Qt::AlignVCenter);
        QVERIFY(!ui::TableModel::isNumberText("007", nullptr));
        // Editing sees the values themselves.
        QCOMPARE(model.index(0, day).data(Qt::EditRole).toDate(), QDate(2026, 12, 9));
        QLocale::setDefault(QLocale::system());
    }
};

QTEST_MAIN(TableModelTest)
#include "tablemodel_test.moc"
