// Posting of 10,000 sales invoices of 5 lines each to the demo company, against the same headers and
// lines inserted with prepared statements, one transaction per document, in the same run: what the
// session and the accounting stand-in's checks add over the bare inserts.
//
//   bench_post DIR [DOCUMENTS]     works in DIR (made when missing, emptied of its own files first)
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

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

using namespace brovan::core;

namespace {

constexpr int kLinesPerDocument = 5;

// Processor time of this process: the commits' waits for the disk left out, so what the checks
// cost shows beside the wall-clock time that the disk dominates.
qint64 cpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Unit {
    QString item;
    QString uom;
};

// The sheet: DOCUMENTS invoices of the company's own customers, items and units.
QByteArray makeSheet(const QString& company, int documents, std::vector<QStringList>* lines)
{
    SqliteDatabase db(company, SqliteDatabase::Mode::OpenExisting);
    QStringList customers;
    for (SqliteStatement s(db, QStringLiteral("SELECT Code FROM AR_CUSTOMER ORDER BY Code")); s.step();)
        customers << s.text(0);
    std::vector<Unit> units;
    for (SqliteStatement s(db, QStringLiteral("SELECT CODE, UOM FROM ST_ITEM_UOM WHERE CODE <> 'RTN5Cents' ORDER BY CODE, UOM"));
         s.step();)
        units.push_back({s.text(0), s.text(1)});

    QByteArray text = "SalesInvoiceCode,InvoiceDate,CustomerCode,Line,LineType,HLine,ItemCode,Quantity,UOM,UnitPrice,"
                      "DiscountRate,TAX,NetAmount,TotalTaxAmount,RoundingAmount\n";
    quint32 state = 12345;
    const auto next = [&state](quint32 below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int d = 1; d <= documents; ++d) {
        const QString docNo = QStringLiteral("BENCH-%1").arg(d, 6, 10, QLatin1Char('0'));
        const QString& customer = customers[qsizetype(next(quint32(customers.size())))];
        for (int l = 1; l <= kLinesPerDocument; ++l) {
            const Unit& u = units[next(quint32(units.size()))];
            const int qty = int(next(20)) + 1;
            const double price = (next(10000) + 100) / 100.0;
            const QStringList cells = {docNo, QStringLiteral("01/12/2026"), customer, QString::number(l), QStringLiteral("0"),
                                       QString(), u.item, QString::number(qty), u.uom, QString::number(price, 'f', 2),
                                       QString(), QStringLiteral("SR"), QString::number(qty * price, 'f', 2),
                                       QString::number(qty * price * 0.06, 'f', 2), QStringLiteral("0")};
            lines->push_back(cells);
            text += cells.join(QLatin1Char(',')).toUtf8() + '\n';
        }
    }
    return text;
}

// The same documents stored by hand: one transaction each, statements prepared once.
qint64 insertByHand(const QString& company, const std::vector<QStringList>& lines, qint64* cpu)
{
    SqliteDatabase db(company, SqliteDatabase::Mode::OpenExisting);
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuStart = cpuNanoseconds();
    SqliteStatement header(db, QStringLiteral("INSERT INTO SL_IV (DocNo, Code, DocDate, PostDate, TaxDate, Description, DocAmt) "
                                              "VALUES (?1, ?2, ?3, ?3, ?3, 'Sales', ?4)"));
    SqliteStatement detail(db, QStringLiteral("INSERT INTO SL_IVDTL (DocKey, Seq, ItemCode, Qty, UOM, UnitPrice, Tax, Amount, TaxAmt) "
                                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    SqliteStatement ledger(db, QStringLiteral("INSERT INTO AR_IV (DocNo, Code, DocDate, DocAmt) VALUES (?1, ?2, ?3, ?4)"));
    for (size_t first = 0; first < lines.size(); first += kLinesPerDocument) {
        SqliteTransaction transaction(db);
        double amount = 0;
        for (int l = 0; l < kLinesPerDocument; ++l)
            amount += lines[first + size_t(l)][12].toDouble();
        const QStringList& head = lines[first];
        header.reset();
        header.bind(1, head[0]);
        header.bind(2, head[2]);
        header.bind(3, QStringLiteral("2026-12-01"));
        header.bind(4, amount);
        header.step();
        const qint64 docKey = sqlite3_last_insert_rowid(db.handle());
        for (int l = 0; l < kLinesPerDocument; ++l) {
            const QStringList& c = lines[first + size_t(l)];
            detail.reset();
            detail.bind(1, docKey);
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_post DIR [DOCUMENTS]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int documents = argc > 2 ? std::atoi(argv[2]) : 10000;
    const Locale locale = Locale::fromName(QStringLiteral("en_GB"));
    try {
        QDir().mkpath(dir.path());
        for (const char* name : {"base.db", "posted.db", "byhand.db", "invoices.csv", "ProjectOptions"})
            QFile::remove(dir.filePath(QLatin1String(name)));
        QDir(dir.filePath(QStringLiteral("samples"))).removeRecursively();
        const QString base = dir.filePath(QStringLiteral("base.db"));
        createDemoCompany(base, locale, 1, QDate(2026, 12, 15));
        QFile::copy(QStringLiteral(BROVAN_SOURCE_DIR "/Common/ProjectOptions.default"), dir.filePath(QStringLiteral("ProjectOptions")));
        QFile::setPermissions(dir.filePath(QStringLiteral("ProjectOptions")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        std::vector<QStringList> lines;
        QFile sheet(dir.filePath(QStringLiteral("invoices.csv")));
        if (!sheet.open(QIODevice::WriteOnly) || sheet.write(makeSheet(base, documents, &lines)) < 0)
            throw Error(QStringLiteral("cannot write %1").arg(sheet.fileName()));
        sheet.close();
        const QString posted = dir.filePath(QStringLiteral("posted.db"));
        const QString byHand = dir.filePath(QStringLiteral("byhand.db"));
        QFile::copy(base, posted);
        QFile::copy(base, byHand);

        qint64 handCpu = 0;
        const qint64 handTime = insertByHand(byHand, lines, &handCpu);

        SqliteAccountingServer server(posted, locale);
        ImportSession session(DocType::SalesInvoice, dir.filePath(QStringLiteral("ProjectOptions")), locale);
        QElapsedTimer timer;
        timer.start();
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

        int ok = 0;
        for (const auto& d : report.documents)
            ok += d.status == kPostedOk ? 1 : 0;
        const int storedLines = count(posted, QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL d JOIN SL_IV h USING (DocKey) "
                                                             "WHERE h.DocNo LIKE 'BENCH-%'"));
        const int handLines = count(byHand, QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL d JOIN SL_IV h USING (DocKey) "
                                                           "WHERE h.DocNo LIKE 'BENCH-%'"));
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
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
