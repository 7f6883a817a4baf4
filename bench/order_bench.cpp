// Orders a loaded sheet the ways the program does and prints the best time of each ordering: the
// import window's (document number, AutoKey, line, item), and single columns of short codes,
// numbers as text, long descriptions and a mostly empty memo column. Made for the invoice-lines
// files of bench_generate.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace brovan::core;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_order FILE [RUNS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    try {
        Table table;
        SheetReader(Locale::fromName(QStringLiteral("en_GB")))
            .loadSheet(file, QString(), 0, table, RecordRange{}, [](Table& t, const std::vector<SheetField>&) {
                t.addField(QStringLiteral("AutoKey"), FieldType::Integer);
                t.addField(QStringLiteral("Status"), FieldType::Memo);
                t.addField(QStringLiteral("_ItemCode"), FieldType::Text, 30);
            });
        const int autoKey = table.requireField(QStringLiteral("AutoKey"));
        table.beginUpdate();
        for (int r = 0; r < table.recordCount(); ++r)
            table.set(r, autoKey, Value(r + 1));
        table.endUpdate();
        const QList<QStringList> orders = {
            {"InvoiceNo", "AutoKey", "Line", "ItemCode"},
            {"CustomerCode", "InvoiceDate"},
            {"Amount"},
            {"Description"},
            {"Description3"},
        };
        for (const QStringList& order : orders) {
            qint64 best = -1;
            for (int i = 0; i < runs; ++i) {
                table.setOrder({});
                (void)table.rowCount();
                QElapsedTimer timer;
                timer.start();
                table.setOrder(order);
                (void)table.rowCount();
                const qint64 t = timer.nsecsElapsed();
                best = best < 0 ? t : std::min(best, t);
            }
            std::printf("%-40s %8.1f ms (best of %d, %d rows)\n", order.join(QLatin1Char(',')).toLocal8Bit().constData(),
                        best / 1e6, runs, table.recordCount());
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
