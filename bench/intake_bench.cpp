// Lists and loads one file into the Table the way the import window does. By default it times a
// few runs in one process and prints the best; with --once it lists and loads once, so that timing
// the whole process from outside measures one import as a user meets it. Either way the last line
// is machine-readable: the record count, the times and the process's peak memory. --sample prints
// the header fields' texts of a few records, so that a script can tell a fast read from a right one.
//
// --hostile DIR writes small workbooks that unpack to a cell of 64 MB or to ten million nested
// elements into DIR, loads each in a process of its own (this program with --once) and reports the
// message it ended with and its peak memory, against the target: a one-line error within 1 GB.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"
#include "workbookbytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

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
                 "       bench_intake --hostile DIR\n"
                 "  --once     list the sheets and load sheet 0 once (RUNS is then ignored)\n"
                 "  --sample   print the header fields of these records (0 is the first record)\n"
                 "  --hostile  write workbooks of a 64 MB cell and of ten million nested elements into DIR\n"
                 "             and load each in a process of its own: its message and peak memory\n");
}

// The process's own peak. getrusage's maximum would do, but a child started by a large parent
// carries the parent's peak over the exec; the kernel's high-water mark of this image does not.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return long(usage.ru_maxrss);
}

// The files of --hostile: each small on disk, each a cell of 64 MB or 10 million levels unpacked.
std::vector<std::pair<QString, QByteArray>> hostileFiles()
{
    using namespace brovan::test;
    const QByteArray huge(64 << 20, 'A');
    const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Item Code</t></is></c></row>";
    const QByteArray deep = QByteArray("<x>").repeated(10'000'000) + QByteArray("</x>").repeated(10'000'000);
    auto odsTable = [](const QByteArray& cell) {
        return odsWorkbook(odsContent("<table:table table:name=\"S\"><table:table-row><table:table-cell "
                                      "office:value-type=\"string\"><text:p>Item Code</text:p></table:table-cell>"
                                      "</table:table-row><table:table-row>" + cell + "</table:table-row></table:table>"));
    };
    return {
        {"cell_64mb_inline.xlsx",
         xlsxWorkbook({{"S", worksheetXml(header + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + huge +
                                          "</t></is></c></row>")}})},
        {"cell_64mb_shared.xlsx",
         xlsxWorkbook({{"S", worksheetXml(header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>")}}, {},
                      sharedStringsXml({huge}))},
        {"cell_64mb_paragraph.ods",
         odsTable("<table:table-cell office:value-type=\"string\"><text:p>" + huge + "</text:p></table:table-cell>")},
        {"cell_64mb_attribute.ods",
         odsTable("<table:table-cell office:value-type=\"string\" office:string-value=\"" + huge + "\"/>")},
        {"cell_64mb_quoted.csv", "Item Code\n\"" + huge + "\"\n"},
        {"nested_10m.xlsx", xlsxWorkbook({{"S", worksheetXml(header + deep)}})},
        {"nested_10m.ods", odsTable("<table:table-cell>" + deep + "</table:table-cell>")},
    };
}

// Writes the hostile files, loads each in a child process and prints what it ended with. Exit
// status 0 when every load ended in a one-line message within 1 GB, 3 otherwise.
int hostile(const char* program, const QString& folder)
{
    QDir().mkpath(folder);
    std::printf("%-26s %10s %6s %9s  %s\n", "file", "size KB", "exit", "peak MB", "message");
    bool met = true;
    for (const auto& [name, bytes] : hostileFiles()) {
        const QString path = QDir(folder).filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        out.close();
        QProcess child;
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--once"), path});
        child.waitForFinished(-1);
        const QString message = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
        const QString report = QString::fromLocal8Bit(child.readAllStandardOutput());
        const long peak = report.section(QStringLiteral("peak_rss_kb="), 1).section(QLatin1Char(' '), 0, 0).toLong();
        const bool oneLine = !message.isEmpty() && !message.contains(QLatin1Char('\n'));
        const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 1 && oneLine && peak > 0 &&
                        peak < 1024 * 1024;
        met = met && ok;
        std::printf("%-26s %10lld %6d %9.1f  %s%s\n", qPrintable(name), QFileInfo(path).size() / 1024,
                    child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, peak / 1024.0,
                    qPrintable(message.section(QStringLiteral("\": "), 1)), ok ? "" : "  [target not met]");
    }
    return met ? 0 : 3;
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
        if (std::strcmp(argv[i], "--hostile") == 0 && i + 1 < argc) {
            return hostile(argv[0], QString::fromLocal8Bit(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--once") == 0) {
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
        const long peak = peakKilobytes();
        if (!once)
            std::printf("%s: %d records, %d fields; list %.1f ms; load %.1f ms (best of %d), %.0f records/s; "
                        "peak memory %.0f MB\n",
                        args[0], records, fields, bestList / 1e6, bestLoad / 1e6, runs, records / (bestLoad / 1e9),
                        peak / 1024.0);
        std::printf("bench_intake records=%d header_fields=%d fields=%d list_seconds=%.4f load_seconds=%.4f "
                    "peak_rss_kb=%ld\n",
                    records, headerFields, fields, bestList / 1e9, bestLoad / 1e9, peak);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        // The peak of a load that failed is what --hostile measures.
        std::printf("bench_intake error=1 peak_rss_kb=%ld\n", peakKilobytes());
        return 1;
    }
    return 0;
}
