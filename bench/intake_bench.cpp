// Lists and loads one file into the Table the way the import window does. By default it times a
// few runs in one process and prints the best; with --once it lists and loads once, so that timing
// the whole process from outside measures one import as a user meets it. Either way the last line
// is machine-readable: the record count, the times and the process's peak memory. --sample prints
// the header fields' texts of a few records, so that a script can tell a fast read from a right one.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace brovan::core;

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: bench_intake [--once] [--sample RECORD,RECORD,...] FILE [SEPARATOR] [RUNS]\n"
                 "  --once    list the sheets and load sheet 0 once (RUNS is then ignored)\n"
                 "  --sample  print the header fields of these records (0 is the first record)\n");
}

// One line per record: "record N" and the values, tab-separated; tabs, line breaks and
// backslashes inside a value are escaped so that a value never spans lines or fields.
void printRecord(const Table& table, int record, int headerFields)
{
    std::string line = "record " + std::to_string(record);
    for (int f = 0; f < headerFields; ++f) {
        line += '\t';
        for (char c : table.at(record, f).toText().toStdString()) {
            switch (c) {
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\\': line += "\\\\"; break;
            default: line += c;
            }
        }
    }
    std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool once = false;
    std::vector<int> samples;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (std::strcmp(argv[i], "--sample") == 0 && i + 1 < argc) {
            for (const QString& n : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts))
                samples.push_back(n.toInt());
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            usage();
            return 2;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.empty() || args.size() > 3) {
        usage();
        return 2;
    }
    const QString file = QString::fromLocal8Bit(args[0]);
    const QString separator = args.size() > 1 ? QString::fromLocal8Bit(args[1]) : QString();
    const int runs = once ? 1 : args.size() > 2 ? std::max(1, std::atoi(args[2])) : 3;
    const SheetReader reader(Locale::fromName(QStringLiteral("en_GB")));
    try {
        qint64 bestList = -1;
        qint64 bestLoad = -1;
        int records = 0;
        int fields = 0;
        int headerFields = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QStringList sheets = reader.listSheets(file, separator);
            const qint64 list = timer.nsecsElapsed();
            Table table;
            timer.restart();
            // The import window's own fields follow the sheet's, as ImportSession::getData adds them.
            const std::vector<SheetField> header =
                reader.loadSheet(file, separator, 0, table, RecordRange{}, [](Table& t, const std::vector<SheetField>&) {
                    t.addField(QStringLiteral("AutoKey"), FieldType::Integer);
                    t.addField(QStringLiteral("Status"), FieldType::Memo);
                    t.addField(QStringLiteral("_ItemCode"), FieldType::Text, 30);
                });
            const qint64 load = timer.nsecsElapsed();
            records = table.recordCount();
            fields = table.fieldCount();
            headerFields = int(header.size());
            if (bestList < 0 || list < bestList)
                bestList = list;
            if (bestLoad < 0 || load < bestLoad)
                bestLoad = load;
            (void)sheets;
            if (i == runs - 1) {
                for (int r : samples) {
                    if (r < 0 || r >= records)
                        std::printf("record %d\t(no such record)\n", r);
                    else
                        printRecord(table, r, headerFields);
                }
            }
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        if (!once)
            std::printf("%s: %d records, %d fields; list %.1f ms; load %.1f ms (best of %d), %.0f records/s; "
                        "peak memory %.0f MB\n",
                        args[0], records, fields, bestList / 1e6, bestLoad / 1e6, runs, records / (bestLoad / 1e9),
                        usage.ru_maxrss / 1024.0);
        std::printf("bench_intake records=%d header_fields=%d fields=%d list_seconds=%.4f load_seconds=%.4f "
                    "peak_rss_kb=%ld\n",
                    records, headerFields, fields, bestList / 1e9, bestLoad / 1e9, long(usage.ru_maxrss));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
