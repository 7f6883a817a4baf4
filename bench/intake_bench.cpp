// Lists and loads one file into the Table the way the import window does, and prints the best
// time of a few runs, rows per second and the process's peak memory.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace brovan::core;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_intake FILE [SEPARATOR] [RUNS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString separator = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const SheetReader reader(Locale::fromName(QStringLiteral("en_GB")));
    try {
        qint64 bestList = -1;
        qint64 bestLoad = -1;
        int rows = 0;
        int fields = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QStringList sheets = reader.listSheets(file, separator);
            const qint64 list = timer.nsecsElapsed();
            Table table;
            timer.restart();
            reader.loadSheet(file, separator, 0, table, RecordRange{}, [](Table& t, const std::vector<SheetField>&) {
                t.addField(QStringLiteral("AutoKey"), FieldType::Integer);
                t.addField(QStringLiteral("Status"), FieldType::Blob);
                t.addField(QStringLiteral("_ItemCode"), FieldType::Text, 30);
            });
            const qint64 load = timer.nsecsElapsed();
            rows = table.recordCount();
            fields = table.fieldCount();
            if (bestList < 0 || list < bestList)
                bestList = list;
            if (bestLoad < 0 || load < bestLoad)
                bestLoad = load;
            (void)sheets;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%s: %d rows, %d fields; list %.1f ms; load %.1f ms (best of %d), %.0f rows/s; peak memory %.0f MB\n",
                    argv[1], rows, fields, bestList / 1e6, bestLoad / 1e6, runs, rows / (bestLoad / 1e9),
                    usage.ru_maxrss / 1024.0);
        std::printf("load_seconds=%.4f\n", bestLoad / 1e9);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
