// Get Data of an import window against the reader's own load of the same file, in one process and
// taken in turns: what the session adds (AutoKey, ordering, the grid's view) over reading the sheet.
// The invoice-lines file has the purchase invoice's columns (InvoiceNo, Line, ItemCode).
#include "common/error.h"
#include "import/importsession.h"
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
        std::fprintf(stderr, "usage: bench_getdata FILE [RUNS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const Locale locale = Locale::fromName(QStringLiteral("en_GB"));
    try {
        qint64 bestLoad = -1, bestGetData = -1;
        int rows = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            {
                Table table;
                timer.start();
                SheetReader(locale).loadSheet(file, QString(), 0, table, RecordRange{1, 0, false},
                                              [](Table& t, const std::vector<SheetField>&) {
                                                  t.addField(QStringLiteral("AutoKey"), FieldType::Integer);
                                                  t.addField(QStringLiteral("Status"), FieldType::Memo);
                                                  t.addField(QStringLiteral("_ItemCode"), FieldType::Text, 30);
                                              });
                const qint64 load = timer.nsecsElapsed();
                bestLoad = bestLoad < 0 ? load : std::min(bestLoad, load);
            }
            ImportSession session(DocType::PurchaseInvoice, QString(), locale);
            session.getFile(file, QString());
            timer.restart();
            session.getData(0, RecordRange{1, 0, false});
            // The grid asks for the row count and the first rows at once; the view is built here.
            rows = session.data().rowCount();
            (void)session.data().value(0, 0);
            const qint64 getData = timer.nsecsElapsed();
            bestGetData = bestGetData < 0 ? getData : std::min(bestGetData, getData);
        }
        std::printf("%s: %d lines; reader load %.3f s; Get Data %.3f s (best of %d); ratio %.2f\n", argv[1], rows,
                    bestLoad / 1e9, bestGetData / 1e9, runs, double(bestGetData) / double(bestLoad));
        std::printf("ratio=%.4f\n", double(bestGetData) / double(bestLoad));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
