// Posting of 10,000 sales invoices of 5 lines each to the demo company, against the same headers and
// lines inserted with prepared statements, one transaction per document, in the same run: what the
// session and the accounting stand-in's checks add over the bare inserts.
//
//   bench_post DIR [DOCUMENTS]     works in DIR (made when missing, emptied of its own files first)
//
// BENCH_POSTGRES=URI also copies the demo company, before any posting, into the empty PostgreSQL
// database the URI names and, in the same run, posts the same sheet there (one process), then
// four sheets of DOCUMENTS / 4 invoices each of other numbers from four processes at once (each
// loads and verifies its sheet, then all start posting together); the figures are each posting's
// time and the documents stored per second.
#include "accounting/companytarget.h"
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/postgrescompanycopy.h"
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "accounting/sqlite/sqlitetransaction.h"
#include "common/error.h"
#include "demo/democompany.h"
#include "import/importsession.h"
#include "table/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

using namespace brovan::core;

namespace {

// Every document in the sheet has this many lines: makeSheet writes them in a run, insertByHand
// walks `lines` in steps of it, and the final check expects documents times this many stored
// lines.
constexpr int kLinesPerDocument = 5;

// Processor time of this process: the commits' waits for the disk left out, so what the checks
// cost shows beside the wall-clock time that the disk dominates.
qint64 cpuNanoseconds()
{
    // CLOCK_PROCESS_CPUTIME_ID counts the processor time of every thread of the process; seconds
    // and nanoseconds are folded into one count, so 2 s and 500 ns give 2,000,000,500.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One row of ST_ITEM_UOM: an item code and one of its units. An item with three units gives three
// entries, so it is drawn three times as often as an item with one.
struct Unit {
    QString item;
    QString uom;
};

// The sheet: DOCUMENTS invoices of the company's own customers, items and units.
QByteArray makeSheet(const QString& company, int documents, std::vector<QStringList>* lines,
                     const QString& prefix = QStringLiteral("BENCH-"))
{
    // Customers and units are read in code order, so with the fixed seed below the same company
    // file always gives the same sheet.
    SqliteDatabase db(company, SqliteDatabase::Mode::OpenExisting);
    QStringList customers;
    for (SqliteStatement s(db, QStringLiteral("SELECT Code FROM AR_CUSTOMER ORDER BY Code")); s.step();)
        customers << s.text(0);
    std::vector<Unit> units;
    // Rows of the item RTN5Cents are left out of the draw.
    for (SqliteStatement s(db, QStringLiteral("SELECT CODE, UOM FROM ST_ITEM_UOM WHERE CODE <> 'RTN5Cents' ORDER BY CODE, UOM"));
         s.step();)
        units.push_back({s.text(0), s.text(1)});

    // The fifteen columns here are the order of each line's cells; insertByHand reads the cells by
    // position (0 number, 2 customer, 6 item, 7 quantity, 8 unit, 9 price, 11 tax, 12 net amount,
    // 13 tax amount).
    QByteArray text = "SalesInvoiceCode,InvoiceDate,CustomerCode,Line,LineType,HLine,ItemCode,Quantity,UOM,UnitPrice,"
                      "DiscountRate,TAX,NetAmount,TotalTaxAmount,RoundingAmount\n";
    // A linear congruential generator with a fixed seed, wrapping modulo 2^32 in the quint32; the
    // low bits of such a generator repeat quickly, so eight are shifted away before the modulo.
    quint32 state = 12345;
    const auto next = [&state](quint32 below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int d = 1; d <= documents; ++d) {
        // The number is the prefix and d padded to six digits: d = 42 gives "BENCH-000042".
        const QString docNo = prefix + QStringLiteral("%1").arg(d, 6, 10, QLatin1Char('0'));
        // One customer per document, drawn before its lines, so the draws go customer, then unit,
        // quantity and price for each line.
        const QString& customer = customers[qsizetype(next(quint32(customers.size())))];
        for (int l = 1; l <= kLinesPerDocument; ++l) {
            const Unit& u = units[next(quint32(units.size()))];
            // Quantity runs 1 to 20 and price 1.00 to 100.99: a draw of 250 gives (250 + 100) /
            // 100 = 3.50.
            const int qty = int(next(20)) + 1;
            const double price = (next(10000) + 100) / 100.0;
            // Net amount is quantity times price and tax 6% of it, each to two places: 3 at 3.50
            // gives 10.50 and 0.63. The date is dd/mm/yyyy as the session reads it.
            const QStringList cells = {docNo, QStringLiteral("01/12/2026"), customer, QString::number(l), QStringLiteral("0"),
                                       QString(), u.item, QString::number(qty), u.uom, QString::number(price, 'f', 2),
                                       QString(), QStringLiteral("SR"), QString::number(qty * price, 'f', 2),
                                       QString::number(qty * price * 0.06, 'f', 2), QStringLiteral("0")};
            // The caller's vector keeps the cells so that insertByHand can store the same values
            // without reading the sheet.
            lines->push_back(cells);
            text += cells.join(QLatin1Char(',')).toUtf8() + '\n';
        }
    }
    return text;
}

// The same documents stored by hand: one transaction each, statements prepared once.
qint64 insertByHand(const QString& company, const std::vector<QStringList>& lines, qint64* cpu)
{
    // Its own connection to the copy named by `company`; the timer starts before the statements
    // are prepared, so preparing them counts in the time.
    SqliteDatabase db(company, SqliteDatabase::Mode::OpenExisting);
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuStart = cpuNanoseconds();
    // ?3 fills all three dates, given as ISO text rather than the sheet's dd/mm/yyyy.
    SqliteStatement header(db, QStringLiteral("INSERT INTO SL_IV (DocNo, Code, DocDate, PostDate, TaxDate, Description, DocAmt) "
                                              "VALUES (?1, ?2, ?3, ?3, ?3, 'Sales', ?4)"));
    SqliteStatement detail(db, QStringLiteral("INSERT INTO SL_IVDTL (DocKey, Seq, ItemCode, Qty, UOM, UnitPrice, Tax, Amount, TaxAmt) "
                                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    SqliteStatement ledger(db, QStringLiteral("INSERT INTO AR_IV (DocNo, Code, DocDate, DocAmt) VALUES (?1, ?2, ?3, ?4)"));
    // One document per turn, lines first to first + 4, each in its own transaction committed
    // before the next begins.
    for (size_t first = 0; first < lines.size(); first += kLinesPerDocument) {
        SqliteTransaction transaction(db);
        // DocAmt is the sum of the five net amounts, tax left out, and goes into both SL_IV and
        // AR_IV.
        double amount = 0;
        for (int l = 0; l < kLinesPerDocument; ++l)
            amount += lines[first + size_t(l)][12].toDouble();
        const QStringList& head = lines[first];
        // Each statement is prepared once and reset before it is bound again for the next
        // document.
        header.reset();
        header.bind(1, head[0]);
        header.bind(2, head[2]);
        header.bind(3, QStringLiteral("2026-12-01"));
        header.bind(4, amount);
        header.step();
        // The rowid SQLite gave the header just inserted on this connection, stored in each detail
        // as DocKey; the final count joins details to headers on it.
        const qint64 docKey = sqlite3_last_insert_rowid(db.handle());
        for (int l = 0; l < kLinesPerDocument; ++l) {
            const QStringList& c = lines[first + size_t(l)];
            detail.reset();
            detail.bind(1, docKey);
            // Seq runs 1 to 5 in the sheet's line order.
            detail.bind(2, qint64(l + 1));
            detail.bind(3, c[6]);
            detail.bind(4, c[7].toDouble());
            detail.bind(5, c[8]);
            detail.bind(6, c[9].toDouble());
            detail.bind(7, c[11]);
            detail.bind(8, c[12].toDouble());
            detail.bind(9, c[13].toDouble());
            detail.step();
        }
        ledger.reset();
        ledger.bind(1, head[0]);
        ledger.bind(2, head[2]);
        ledger.bind(3, QStringLiteral("2026-12-01"));
        ledger.bind(4, amount);
        ledger.step();
        transaction.commit();
    }
    *cpu = cpuNanoseconds() - cpuStart;
    return timer.nsecsElapsed();
}

// CLOCK_MONOTONIC counts from one point for the whole machine, so the start and end times the
// posting processes print can be set against the parent's own `go`.
qint64 wallNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Throws Error when the file cannot be opened or the write fails.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        throw Error(QStringLiteral("cannot write %1").arg(path));
}

// Counts only documents whose status is kPostedOk; any other status counts as not stored.
int storedOk(const VerificationReport& report)
{
    int ok = 0;
    for (const auto& d : report.documents)
        ok += d.status == kPostedOk ? 1 : 0;
    return ok;
}

// One of the processes posting at once: loads and verifies its sheet, says "ready", waits for a
// line on its input, posts every document and says how many were stored, between which moments.
int postingProcess(const QString& target, const QString& sheet, const QString& options)
{
    // Opening the target, loading and verifying all happen before "ready", so only posting falls
    // between the start and end it prints.
    const Locale locale = Locale::fromName(QStringLiteral("en_GB"));
    const std::unique_ptr<AccountingServer> server = openCompanyTarget(target, locale);
    ImportSession session(DocType::SalesInvoice, options, locale);
    session.getFile(sheet);
    session.getData(0, RecordRange{1, 0, false});
    session.verify(*server);
    std::printf("ready\n");
    std::fflush(stdout);
    // Blocks until the parent writes a line; at end of input it returns 1 without posting.
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    const qint64 start = wallNanoseconds();
    const VerificationReport report = session.post(*server, 1, std::numeric_limits<int>::max());
    const qint64 end = wallNanoseconds();
    // The parent parses this line with a regular expression; start and end are monotonic
    // nanoseconds.
    std::printf("posted=%d of=%zu start=%lld end=%lld\n", storedOk(report), report.documents.size(), (long long)start,
                (long long)end);
    return 0;
}

// Posting the same sheet, and four sheets from four processes at once, to a copy of the company on
// PostgreSQL. Returns the single posting's seconds.
double postToPostgres(const QString& target, const QDir& dir, const QString& base, const QString& sheet, int documents,
                      const char* self)
{
    const Locale locale = Locale::fromName(QStringLiteral("en_GB"));
    const QString options = dir.filePath(QStringLiteral("ProjectOptions"));
    QElapsedTimer timer;
    timer.start();
    {
        // The connection lives only for the copy and is closed before openCompanyTarget opens its
        // own; the copy's time is printed but not part of any posting time.
        PgConnection connection(target);
        copyCompanyFileToServer(base, connection);
    }
    std::printf("copied the company to %s (in %.1f s)\n", redactedTarget(target).toLocal8Bit().constData(),
                timer.nsecsElapsed() / 1e9);

    // The same sheet as the company-file posting, with verify and post timed apart.
    const std::unique_ptr<AccountingServer> server = openCompanyTarget(target, locale);
    ImportSession session(DocType::SalesInvoice, options, locale);
    session.getFile(sheet);
    session.getData(0, RecordRange{1, 0, false});
    timer.restart();
    session.verify(*server);
    const qint64 verifyTime = timer.nsecsElapsed();
    timer.restart();
    const qint64 cpuStart = cpuNanoseconds();
    const VerificationReport report = session.post(*server, 1, std::numeric_limits<int>::max());
    const qint64 postTime = timer.nsecsElapsed();
    const qint64 postCpu = cpuNanoseconds() - cpuStart;
    // Any document not stored Ok ends the run with an Error rather than a figure.
    if (storedOk(report) != documents)
        throw Error(QStringLiteral("PostgreSQL: %1 of %2 documents Ok").arg(storedOk(report)).arg(documents));
    std::printf("PostgreSQL, one process: verify %.3f s, post %.3f s (this process's processor time %.3f s), "
                "%.0f documents/s\n",
                verifyTime / 1e9, postTime / 1e9, postCpu / 1e9, documents / (postTime / 1e9));

    // Each process gets documents / 4, rounded down: 10,000 gives 2,500; 10 gives 2, so 8 are
    // posted in all. The prefixes P1-BENCH- to P4-BENCH- keep the four sheets' numbers apart from
    // each other and from the sheet posted above.
    constexpr int kProcesses = 4;
    const int each = documents / kProcesses;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int p = 0; p < kProcesses; ++p) {
        std::vector<QStringList> lines;
        const QString file = dir.filePath(QStringLiteral("invoices_%1.csv").arg(p + 1));
        writeFile(file, makeSheet(base, each, &lines, QStringLiteral("P%1-BENCH-").arg(p + 1)));
        auto process = std::make_unique<QProcess>();
        // The children's errors go straight to this process's error output; their standard output
        // is read for "ready" and the result line.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With --post and three more arguments this program runs postingProcess instead of the
        // benchmark.
        process->start(QString::fromLocal8Bit(self), {QStringLiteral("--post"), target, file, options});
        processes.push_back(std::move(process));
    }
    // Each child gets up to ten minutes to load and verify; all must say "ready" before any gets
    // "go", so no load overlaps a posting.
    for (auto& process : processes) {
        while (!process->canReadLine())
            if (!process->waitForReadyRead(600000))
                throw Error(QStringLiteral("a posting process did not get ready"));
        if (process->readLine().trimmed() != "ready")
            throw Error(QStringLiteral("a posting process did not get ready"));
    }
    // Taken before the first "go" is written; lastStart minus this shows how long the last child
    // took to start posting.
    const qint64 go = wallNanoseconds();
    // Without an event loop a process's input goes out only while it is waited for.
    for (auto& process : processes) {
        process->write("go\n");
        process->waitForBytesWritten(10000);
    }
    // firstStart begins at the largest value so that the first child's start replaces it.
    qint64 firstStart = std::numeric_limits<qint64>::max(), lastStart = 0, lastEnd = 0;
    int stored = 0;
    std::vector<double> seconds;
    for (auto& process : processes) {
        // Up to thirty minutes per child; a timeout or a non-zero exit throws.
        if (!process->waitForFinished(1800000) || process->exitCode() != 0)
            throw Error(QStringLiteral("a posting process failed"));
        const QString out = QString::fromLocal8Bit(process->readAll()).trimmed();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"(posted=(\d+) of=(\d+) start=(\d+) end=(\d+))")).match(out);
        // A child counts only when every document of its sheet was stored Ok and their number is
        // exactly `each`.
        if (!m.hasMatch() || m.captured(1) != m.captured(2) || m.captured(1).toInt() != each)
            throw Error(QStringLiteral("a posting process stored less than its sheet: %1").arg(out));
        stored += m.captured(1).toInt();
        firstStart = std::min(firstStart, m.captured(3).toLongLong());
        lastStart = std::max(lastStart, m.captured(3).toLongLong());
        lastEnd = std::max(lastEnd, m.captured(4).toLongLong());
        seconds.push_back((m.captured(4).toLongLong() - m.captured(3).toLongLong()) / 1e9);
    }
    // From the earliest start to the latest end: starts at 0 and 5 ms and ends at 3.0 and 3.2 s
    // give 3.2 s.
    const double together = (lastEnd - firstStart) / 1e9;
    // seconds holds one entry per process, so kProcesses = 4 fills the four indexes printed.
    std::printf("PostgreSQL, %d processes at once: %d documents in %.3f s (each process %.3f, %.3f, %.3f, %.3f s; "
                "the last started %.0f ms after the go), %.0f documents/s against %.0f from one process\n",
                kProcesses, stored, together, seconds[0], seconds[1], seconds[2], seconds[3],
                (lastStart - go) / 1e6, stored / together, documents / (postTime / 1e9));
    // The machine-readable line of the PostgreSQL figures.
    std::printf("pgpost=%.4f pgpostcpu=%.4f pgrate=%.1f pgrate4=%.1f\n", postTime / 1e9, postCpu / 1e9,
                documents / (postTime / 1e9), stored / together);
    return postTime / 1e9;
}

// The first column of the first row as an integer, or -1 when the query gives no row.
int count(const QString& company, const QString& sql)
{
    SqliteDatabase db(company, SqliteDatabase::Mode::OpenExisting);
    SqliteStatement s(db, sql);
    return s.step() ? int(s.integer(0)) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child mode of postingProcess: exactly four arguments after the program name.
    if (argc == 5 && qstrcmp(argv[1], "--post") == 0) {
        try {
            return postingProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                  QString::fromLocal8Bit(argv[4]));
        } catch (const Error& e) {
            std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
            return 1;
        }
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_post DIR [DOCUMENTS]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // std::atoi gives 0 for text that is not a number, which the session then posts as an empty
    // sheet.
    const int documents = argc > 2 ? std::atoi(argv[2]) : 10000;
    const Locale locale = Locale::fromName(QStringLiteral("en_GB"));
    try {
        QDir().mkpath(dir.path());
        // Only the files this program makes are removed, so every run starts from a fresh company
        // and options.
        for (const char* name : {"base.db", "posted.db", "byhand.db", "invoices.csv", "invoices_1.csv", "invoices_2.csv",
                                 "invoices_3.csv", "invoices_4.csv", "ProjectOptions"})
            QFile::remove(dir.filePath(QLatin1String(name)));
        QDir(dir.filePath(QStringLiteral("samples"))).removeRecursively();
        const QString base = dir.filePath(QStringLiteral("base.db"));
        createDemoCompany(base, locale, 1, QDate(2026, 12, 15));
        // QFile::copy keeps the source's permissions, so the owner is given read and write access
        // to the copy.
        QFile::copy(QStringLiteral(BROVAN_SOURCE_DIR "/Common/ProjectOptions.default"), dir.filePath(QStringLiteral("ProjectOptions")));
        QFile::setPermissions(dir.filePath(QStringLiteral("ProjectOptions")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        std::vector<QStringList> lines;
        QFile sheet(dir.filePath(QStringLiteral("invoices.csv")));
        if (!sheet.open(QIODevice::WriteOnly) || sheet.write(makeSheet(base, documents, &lines)) < 0)
            throw Error(QStringLiteral("cannot write %1").arg(sheet.fileName()));
        sheet.close();
        const QString posted = dir.filePath(QStringLiteral("posted.db"));
        const QString byHand = dir.filePath(QStringLiteral("byhand.db"));
        // Both ways start from identical copies of the same company.
        QFile::copy(base, posted);
        QFile::copy(base, byHand);

        // The inserts by hand run first, on their own copy, before the session opens its server.
        qint64 handCpu = 0;
        const qint64 handTime = insertByHand(byHand, lines, &handCpu);

        SqliteAccountingServer server(posted, locale);
        ImportSession session(DocType::SalesInvoice, dir.filePath(QStringLiteral("ProjectOptions")), locale);
        QElapsedTimer timer;
        timer.start();
        // Load covers reading the sheet and Get Data; verify and post are timed after it.
        session.getFile(sheet.fileName());
        session.getData(0, RecordRange{1, 0, false});
        const qint64 loadTime = timer.nsecsElapsed();
        timer.restart();
        session.verify(server);
        const qint64 verifyTime = timer.nsecsElapsed();
        timer.restart();
        const qint64 cpuStart = cpuNanoseconds();
        const VerificationReport report = session.post(server, 1, std::numeric_limits<int>::max());
        const qint64 postTime = timer.nsecsElapsed();
        const qint64 postCpu = cpuNanoseconds() - cpuStart;

        const int ok = storedOk(report);
        // Only lines whose document number starts BENCH- are counted, which leaves out the
        // company's own documents.
        const int storedLines = count(posted, QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL d JOIN SL_IV h USING (DocKey) "
                                                             "WHERE h.DocNo LIKE 'BENCH-%'"));
        const int handLines = count(byHand, QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL d JOIN SL_IV h USING (DocKey) "
                                                           "WHERE h.DocNo LIKE 'BENCH-%'"));
        // A figure is printed only when every document was stored Ok and both ways hold the same
        // number of lines.
        if (ok != documents || storedLines != documents * kLinesPerDocument || handLines != storedLines) {
            std::fprintf(stderr, "check failed: %d of %d documents Ok, %d lines posted, %d lines by hand\n", ok, documents,
                         storedLines, handLines);
            return 1;
        }
        std::printf("%d documents, %d lines: load %.3f s, verify %.3f s, post %.3f s (cpu %.3f s); prepared inserts "
                    "%.3f s (cpu %.3f s); ratio %.2f (cpu %.2f)\n",
                    documents, storedLines, loadTime / 1e9, verifyTime / 1e9, postTime / 1e9, postCpu / 1e9,
                    handTime / 1e9, handCpu / 1e9, double(postTime) / double(handTime), double(postCpu) / double(handCpu));
        std::printf("post=%.4f byhand=%.4f ratio=%.4f postcpu=%.4f byhandcpu=%.4f cpuratio=%.4f\n", postTime / 1e9,
                    handTime / 1e9, double(postTime) / double(handTime), postCpu / 1e9, handCpu / 1e9,
                    double(postCpu) / double(handCpu));
        // Without BENCH_POSTGRES the run ends after the company-file figures.
        const QString target = qEnvironmentVariable("BENCH_POSTGRES");
        if (!target.isEmpty()) {
            const double pgPost = postToPostgres(target, dir, base, sheet.fileName(), documents, argv[0]);
            // The PostgreSQL posting's seconds over the company file's, printed against the target
            // of 2 and again for scripts.
            std::printf("PostgreSQL / company file posting: %.2f (target <= 2)\npgratio=%.4f\n", pgPost / (postTime / 1e9),
                        pgPost / (postTime / 1e9));
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
