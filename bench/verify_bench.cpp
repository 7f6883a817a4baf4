// Verification of the invoice-lines file as purchase invoices against a company of 50,000 items,
// 10,000 customers and 5,000 suppliers, beside Get Data of the same file, in one process.
//
//   bench_verify FILE OPTIONS [RUNS]
//
// FILE is bench_generate's 100,000-line xlsx, OPTIONS the shipped default options file (supplier by
// CreditorCode, duplicates by DocNo). The company is the demo company with master data added that
// matches the file (see addMasterData); it is made once in a temporary folder, outside the timing.
// Every run loads the file into a fresh session (Get Data, timed), opens the company and verifies
// (timed); the server is wrapped by StepTimer, which times every statement by the step that sent it.
// Every run is checked against what the master data makes of each line: its item, its status, its
// document's supplier and mark, and the number of statements asked, sent and remembered.
// BENCH_COMPANY=PATH makes the company at PATH (which must not exist) and keeps it.
// BENCH_POSTGRES=URI copies that company, once made, into the empty PostgreSQL database the URI
// names (outside the timing) and verifies against it instead; the checks are the same. Each run
// then verifies the same session against the company file too, for the ratio of the two in the
// same run. Statements sent together (executeAll) share their round trip's time evenly.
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
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

using namespace brovan::core;

namespace {

// --- what the file holds (bench/generate.cpp's makeLine)
constexpr int kLines = 100000;
constexpr int kLinesPerInvoice = 8;
constexpr int kInvoices = kLines / kLinesPerInvoice;
constexpr int kItemKeys = 62500;   // item codes 000000 to 062499
constexpr int kCreditorKeys = 4000; // creditor codes C00000 to C03999
const char* const kUoms[4] = {"PCS", "BOX", "CTN", "KG"};

int invoiceOf(int row) { return row / kLinesPerInvoice + 1; }
int itemKeyOf(int row) { return int(qint64(row) * 7919 % kItemKeys); }
int creditorKeyOf(int invoice) { return invoice % kCreditorKeys; }
QString docNoText(int invoice) { return QString::asprintf("INV-%07d", invoice); }
QString itemText(int key) { return QString::asprintf("%06d", key); }
QString creditorText(int key) { return QString::asprintf("C%05d", key); }

// --- the company's master data: how each code of the file resolves
constexpr int kItems = 50000;
constexpr int kCustomers = 10000;
constexpr int kSuppliers = 5000;

// Items by the code's key modulo 20: 0-14 an item of that code (75 %); the rest belong to the item
// of key - key % 20 under another name: 15 its bar code, 16 the old code in its note, 17 and 18 a
// supplier's item code (18 also a customer's item code of the next item, which a purchase must
// not find); 19 nothing (5 %).
enum class ItemPath { Code, BarCode, Note, SupplierCode, None };
ItemPath itemPath(int key)
{
    switch (key % 20) {
    case 15: return ItemPath::BarCode;
    case 16: return ItemPath::Note;
    case 17: case 18: return ItemPath::SupplierCode;
    case 19: return ItemPath::None;
    default: return ItemPath::Code;
    }
}
QString itemFound(int key)
{
    switch (itemPath(key)) {
    case ItemPath::Code: return itemText(key);
    case ItemPath::None: return {};
    default: return itemText(key - key % 20);
    }
}
// Every item of the file's codes has PCS, BOX and CTN; KG all but every 7th.
bool itemHasKg(int key) { return key % 7 != 0; }
// Statements the item search asks: by Code, Remark1, Remark2, Shelf, Description2, BarCode, Note,
// then the supplier's item code.
int itemStatements(int key)
{
    switch (itemPath(key)) {
    case ItemPath::Code: return 1;
    case ItemPath::BarCode: return 6;
    case ItemPath::Note: return 7;
    default: return 8;
    }
}

// Suppliers by the creditor code's key modulo 10: 0-6 a supplier of that code, 7 a supplier whose
// BRN it is, 8 one whose REMARK it is (after BRN, BRN2 and GSTNO), 9 none.
enum class SupplierPath { Code, Brn, Remark, None };
SupplierPath supplierPath(int key)
{
    switch (key % 10) {
    case 7: return SupplierPath::Brn;
    case 8: return SupplierPath::Remark;
    case 9: return SupplierPath::None;
    default: return SupplierPath::Code;
    }
}
QString supplierFound(int key)
{
    switch (supplierPath(key)) {
    case SupplierPath::Code: return creditorText(key);
    case SupplierPath::None: return {};
    default: return QString::asprintf("V%05d", key);
    }
}
int supplierStatements(int key)
{
    switch (supplierPath(key)) {
    case SupplierPath::Code: return 1;
    case SupplierPath::Brn: return 2;
    case SupplierPath::Remark: return 5;
    default: return 7; // Code, BRN, BRN2, GSTNO, REMARK, BIZNATURE, COMPANYNAME2
    }
}
// Every 50th invoice was imported before.
bool isDuplicate(int invoice) { return invoice % 50 == 0; }

int countOf(SqliteDatabase& db, const char* table)
{
    SqliteStatement s(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    s.step();
    return int(s.integer(0));
}

void insert(SqliteStatement& s, std::initializer_list<QString> values)
{
    s.reset();
    int index = 0;
    for (const QString& v : values) {
        ++index;
        if (v.isNull())
            s.bindNull(index);
        else
            s.bind(index, v);
    }
    s.step();
}

// Tops the demo company up to kItems items, kCustomers customers and kSuppliers suppliers, with
// the codes of the file resolving as itemPath and supplierPath say, and records the duplicates.
void addMasterData(const QString& path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
    SqliteTransaction transaction(db);

    SqliteStatement item(db, QStringLiteral("INSERT INTO ST_ITEM (Code, Description, Shelf, Note) VALUES (?1, ?2, ?3, ?4)"));
    SqliteStatement unit(db, QStringLiteral("INSERT INTO ST_ITEM_UOM (CODE, UOM, Rate) VALUES (?1, ?2, ?3)"));
    SqliteStatement barcode(db, QStringLiteral("INSERT INTO ST_ITEM_BARCODE (Code, BarCode) VALUES (?1, ?2)"));
    SqliteStatement company(db, QStringLiteral("INSERT INTO ST_ITEM_COMPANY (Code, CompanyItemCode, CType) VALUES (?1, ?2, ?3)"));
    const QStringList notes = {QStringLiteral("Store in a cool, dry place."), QStringLiteral("Halal certified."),
                               QStringLiteral("Fragile: stack no more than five cartons.")};
    int items = countOf(db, "ST_ITEM");
    for (int key = 0; key < kItemKeys; ++key) {
        const QString code = itemText(key);
        switch (itemPath(key)) {
        case ItemPath::Code: {
            QString note;
            if (key % 20 == 0 && itemPath(key + 16) == ItemPath::Note)
                note = QStringLiteral("Formerly %1, renumbered with the new pack.").arg(itemText(key + 16));
            else if (key % 5 == 1)
                note = notes[(key / 5) % notes.size()];
            insert(item, {code, QStringLiteral("Item %1").arg(key), QString::asprintf("%c-%02d-%d", 'A' + key % 8, key % 20 + 1, key % 4 + 1),
                          note});
            ++items;
            for (const char* uom : kUoms) {
                if (uom == QLatin1String("KG") && !itemHasKg(key))
                    continue;
                unit.reset();
                unit.bind(1, code);
                unit.bind(2, QLatin1String(uom));
                unit.bind(3, qint64(uom == QLatin1String("BOX") ? 12 : uom == QLatin1String("CTN") ? 48 : 1));
                unit.step();
            }
            break;
        }
        case ItemPath::BarCode:
            insert(barcode, {itemFound(key), code});
            break;
        case ItemPath::SupplierCode:
            insert(company, {itemFound(key), code, QStringLiteral("S")});
            if (key % 20 == 18)
                insert(company, {itemText(key - key % 20 + 1), code, QStringLiteral("C")});
            break;
        case ItemPath::Note: // in the note of its item, above
        case ItemPath::None:
            break;
        }
    }
    for (int n = 0; items < kItems; ++n, ++items)
        insert(item, {QString::asprintf("NX-%05d", n), QStringLiteral("Other item %1").arg(n), QString(), QString()});

    SqliteStatement supplier(db, QStringLiteral(
        "INSERT INTO AP_SUPPLIER (Code, CompanyName, BRN, REMARK, BIZNATURE) VALUES (?1, ?2, ?3, ?4, 'Supplier')"));
    int suppliers = countOf(db, "AP_SUPPLIER");
    for (int key = 0; key < kCreditorKeys; ++key) {
        const QString name = QStringLiteral("Supplier %1 Sdn Bhd").arg(key);
        switch (supplierPath(key)) {
        case SupplierPath::Code: insert(supplier, {creditorText(key), name, QString(), QString()}); break;
        case SupplierPath::Brn: insert(supplier, {supplierFound(key), name, creditorText(key), QString()}); break;
        case SupplierPath::Remark: insert(supplier, {supplierFound(key), name, QString(), creditorText(key)}); break;
        case SupplierPath::None: continue;
        }
        ++suppliers;
    }
    for (int n = 0; suppliers < kSuppliers; ++n, ++suppliers)
        insert(supplier, {QString::asprintf("W%05d", n), QStringLiteral("Other supplier %1").arg(n), QString(), QString()});

    SqliteStatement customer(db, QStringLiteral("INSERT INTO AR_CUSTOMER (Code, CompanyName, REMARK) VALUES (?1, ?2, ?3)"));
    for (int n = countOf(db, "AR_CUSTOMER"); n < kCustomers; ++n)
        insert(customer, {QString::asprintf("D%05d", n), QStringLiteral("Customer %1").arg(n), QString::asprintf("OUT-%05d", n)});

    SqliteStatement earlier(db, QStringLiteral("INSERT INTO AP_PI (DocNo, Code, DocDate, DocAmt) VALUES (?1, ?2, '2024-01-01', 100)"));
    for (int invoice = 1; invoice <= kInvoices; ++invoice)
        if (isDuplicate(invoice))
            insert(earlier, {docNoText(invoice), supplierFound(creditorKeyOf(invoice))});
    transaction.commit();

    if (countOf(db, "ST_ITEM") != kItems || countOf(db, "AP_SUPPLIER") != kSuppliers ||
        countOf(db, "AR_CUSTOMER") != kCustomers)
        throw Error(QStringLiteral("the company does not have %1 items, %2 suppliers and %3 customers: the demo "
                                   "company has more than that already").arg(kItems).arg(kSuppliers).arg(kCustomers));
}

// --- timing the statements by the step that sends them
enum Step { CompanySearch, DuplicateCheck, ItemSearch, UnitCheck, OtherStatement, StepCount };
const char* const kStepNames[StepCount] = {"company search", "duplicate check", "item search", "unit check", "other"};
// The item search's statements by the column they compare.
const char* const kItemColumns[] = {"Code", "Remark1", "Remark2", "Shelf", "Description2", "BarCode", "Note",
                                    "CompanyItemCode"};
constexpr int kItemColumnCount = int(std::size(kItemColumns));

struct StepFigures {
    std::array<qint64, StepCount> nanoseconds{};
    std::array<int, StepCount> statements{};
    std::array<qint64, kItemColumnCount> itemNanoseconds{};
    std::array<int, kItemColumnCount> itemStatements{};
    int batches = 0; // executeAll() calls: round trips that carried many statements
};

// Forwards everything to the real server and adds each statement's time to its step.
class StepTimer final : public AccountingServer {
public:
    explicit StepTimer(AccountingServer& server) : mServer(server) {}

    bool isLogin() const override { return mServer.isLogin(); }
    int buildNo() const override { return mServer.buildNo(); }
    BizObject& bizObject(const QString& docType) override { return mServer.bizObject(docType); }
    bool sendsStatementsTogether() const override { return mServer.sendsStatementsTogether(); }
    std::unique_ptr<Table> execute(const QString& statement) override
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<Table> rows = mServer.execute(statement);
        add({statement}, start);
        return rows;
    }
    // Statements sent together share their round trip's time evenly: a step's figure is then
    // its share of the batches, not its own statements' time.
    std::vector<std::unique_ptr<Table>> executeAll(const QStringList& statements) override
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Table>> rows = mServer.executeAll(statements);
        add(statements, start);
        ++mFigures.batches;
        return rows;
    }

    std::vector<FirstRow> firstRowsOfAll(const QStringList& statements, const QString& column) override
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<FirstRow> rows = mServer.firstRowsOfAll(statements, column);
        add(statements, start);
        ++mFigures.batches;
        return rows;
    }

    const StepFigures& figures() const { return mFigures; }

private:
    void add(const QStringList& statements, std::chrono::steady_clock::time_point start)
    {
        const qint64 total = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        const qint64 ns = statements.isEmpty() ? 0 : total / statements.size();
        for (const QString& statement : statements) {
            int column = -1;
            const Step step = stepOf(statement, column);
            mFigures.nanoseconds[step] += ns;
            ++mFigures.statements[step];
            if (column >= 0) {
                mFigures.itemNanoseconds[size_t(column)] += ns;
                ++mFigures.itemStatements[size_t(column)];
            }
        }
    }

    static Step stepOf(const QString& statement, int& itemColumn)
    {
        if (statement.startsWith(QLatin1String("SELECT Code FROM AP_Supplier")) ||
            statement.startsWith(QLatin1String("SELECT Code FROM AR_Customer")))
            return CompanySearch;
        if (statement.startsWith(QLatin1String("SELECT DocNo")))
            return DuplicateCheck;
        if (statement.startsWith(QLatin1String("SELECT UOM FROM ST_ITEM_UOM")))
            return UnitCheck;
        if (statement.startsWith(QLatin1String("SELECT Code FROM ST_ITEM"))) {
            const qsizetype where = statement.indexOf(QLatin1String("WHERE "));
            if (where >= 0) {
                const QStringView rest = QStringView(statement).mid(where + 6);
                for (int c = 0; c < kItemColumnCount; ++c) {
                    const QLatin1String name(kItemColumns[c]);
                    if (rest.startsWith(name) && rest.size() > name.size() &&
                        (rest.at(name.size()) == QLatin1Char('=') || rest.at(name.size()) == QLatin1Char(' ')))
                        itemColumn = c;
                }
            }
            return ItemSearch;
        }
        return OtherStatement;
    }

    AccountingServer& mServer;
    StepFigures mFigures;
};

// --- checking a run
struct Expected {
    std::vector<QString> itemCode; // by sheet row
    std::vector<QString> status;
    std::vector<QString> supplier; // by invoice - 1
    std::vector<bool> marked;
    int asked = 0;
    int sent = 0;
};

Expected expectations()
{
    Expected e;
    e.itemCode.resize(kLines);
    e.status.resize(kLines);
    e.supplier.resize(kInvoices);
    e.marked.assign(kInvoices, true);
    QSet<QString> units; // distinct unit statements: the code tested and the unit
    for (int row = 0; row < kLines; ++row) {
        const int invoice = invoiceOf(row);
        const int key = itemKeyOf(row);
        const int creditor = creditorKeyOf(invoice);
        QString status;
        if (row % kLinesPerInvoice == 0) {
            e.supplier[size_t(invoice - 1)] = supplierFound(creditor);
            e.asked += supplierStatements(creditor);
            if (supplierPath(creditor) == SupplierPath::None)
                status += kStatusInvalidCompany + QStringLiteral("\r\n");
            // The number in DocNo, then in DocNoEx unless DocNo had it; once per document.
            const int duplicateChecks = isDuplicate(invoice) ? 1 : 2;
            e.asked += duplicateChecks;
            e.sent += duplicateChecks;
        }
        if (isDuplicate(invoice))
            status += kStatusDuplicateDocNo + QStringLiteral("\r\n");
        const QString found = itemFound(key);
        const QString uom = QLatin1String(kUoms[row % 4]);
        const int foundKey = itemPath(key) == ItemPath::Code ? key : key - key % 20;
        const bool unitKnown = !found.isEmpty() && (uom != QLatin1String("KG") || itemHasKg(foundKey));
        if (!unitKnown)
            status += kStatusInvalidItem + QStringLiteral("\r\n");
        units.insert((found.isEmpty() ? itemText(key) : found) + QLatin1Char('|') + uom);
        e.asked += itemStatements(key) + 1; // item search, unit check
        e.itemCode[size_t(row)] = found;
        e.status[size_t(row)] = status.isEmpty() ? kStatusOk : status;
        if (!status.isEmpty())
            e.marked[size_t(invoice - 1)] = false;
    }
    for (int key = 0; key < kCreditorKeys; ++key)
        e.sent += supplierStatements(key);
    for (int key = 0; key < kItemKeys; ++key)
        e.sent += itemStatements(key);
    e.sent += int(units.size());
    return e;
}

// A few lines by hand, one for each way a line can end, written out in full so that a fault shared
// by addMasterData and expectations() still shows.
struct KnownLine {
    int autoKey;
    const char* docNo;
    const char* supplier; // the document's
    const char* itemCode;
    const char* status;
};
const KnownLine kKnownLines[] = {
    {1, "INV-0000001", "C00001", "000000", "Ok"},                      // item and supplier by code
    {2, "INV-0000001", "C00001", "", "Invalid Item Code/UOM\r\n"},     // 007919 is nothing
    {3, "INV-0000001", "C00001", "015820", "Ok"},                      // 015838 by a supplier's item code
    {5, "INV-0000001", "C00001", "031660", "Ok"},                      // 031676 by a note
    {6, "INV-0000001", "C00001", "039580", "Ok"},                      // 039595 by a bar code
    {8, "INV-0000001", "C00001", "055433", "Invalid Item Code/UOM\r\n"}, // 055433 has no KG
    {49, "INV-0000007", "V00007", "005112", "Ok"},                     // C00007 by BRN
    {57, "INV-0000008", "V00008", "005964", "Ok"},                     // C00008 by REMARK
    {65, "INV-0000009", "", "006800", "Invalid Company Code\r\n"},     // C00009 is nobody
    {796, "INV-0000100", "C00100", "045605", "Duplicate Doc No\r\nInvalid Item Code/UOM\r\n"},
};

QString describe(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("|"));
    return QLatin1Char('\'') + shown + QLatin1Char('\'');
}

// Empty when the run's report is what the master data makes of the file, else what differs.
QString check(const VerificationReport& report, const Expected& e)
{
    QStringList wrong;
    if (int(report.rows.size()) != kLines)
        wrong << QStringLiteral("%1 lines where %2 were expected").arg(report.rows.size()).arg(kLines);
    if (int(report.documents.size()) != kInvoices)
        wrong << QStringLiteral("%1 documents where %2 were expected").arg(report.documents.size()).arg(kInvoices);
    if (!wrong.isEmpty())
        return wrong.join(QStringLiteral("; "));
    for (int row = 0; row < kLines && wrong.size() < 5; ++row) {
        const VerificationReport::Row& r = report.rows[size_t(row)];
        if (r.autoKey != row + 1 || r.docNo != docNoText(invoiceOf(row)) || r.itemCode != e.itemCode[size_t(row)] ||
            r.status != e.status[size_t(row)])
            wrong << QStringLiteral("line %1 (AutoKey %2, %3, item %4): _ItemCode %5 status %6, expected %7 and %8")
                         .arg(row).arg(r.autoKey).arg(r.docNo, itemText(itemKeyOf(row)), describe(r.itemCode),
                                                       describe(r.status), describe(e.itemCode[size_t(row)]),
                                                       describe(e.status[size_t(row)]));
    }
    for (int i = 0; i < kInvoices && wrong.size() < 10; ++i) {
        const VerificationReport::Document& d = report.documents[size_t(i)];
        const QString checked = e.marked[size_t(i)] ? QStringLiteral("T") : QStringLiteral("F");
        if (d.seq != i + 1 || d.docNo != docNoText(i + 1) || d.code != e.supplier[size_t(i)] || d.checked != checked)
            wrong << QStringLiteral("document %1 (%2): supplier %3 checked %4, expected %5 and %6")
                         .arg(d.seq).arg(d.docNo, describe(d.code), d.checked, describe(e.supplier[size_t(i)]), checked);
    }
    for (const KnownLine& k : kKnownLines) {
        const VerificationReport::Row& r = report.rows[size_t(k.autoKey - 1)];
        const QString supplier = report.documents[size_t(invoiceOf(k.autoKey - 1) - 1)].code;
        if (r.docNo != QLatin1String(k.docNo) || supplier != QLatin1String(k.supplier) ||
            r.itemCode != QLatin1String(k.itemCode) || r.status != QLatin1String(k.status))
            wrong << QStringLiteral("known line AutoKey %1: %2 of %3, _ItemCode %4, status %5; expected %6 of %7, %8, %9")
                         .arg(k.autoKey)
                         .arg(r.docNo, describe(supplier), describe(r.itemCode), describe(r.status),
                              QLatin1String(k.docNo), describe(QLatin1String(k.supplier)),
                              describe(QLatin1String(k.itemCode)), describe(QLatin1String(k.status)));
    }
    if (report.statementsSent != e.sent || report.statementsSent + report.statementsRemembered != e.asked)
        wrong << QStringLiteral("%1 statements sent and %2 remembered, expected %3 sent of %4 asked")
                     .arg(report.statementsSent).arg(report.statementsRemembered).arg(e.sent).arg(e.asked);
    return wrong.join(QStringLiteral("; "));
}

// --- figures
struct Spread {
    double median, min, max;
};
Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}
// Processor time of this process: with a server of its own, what the verification costs on this
// side of the connection, the rest of its wall-clock time being the server's and the waits.
qint64 processorNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString seconds(const Spread& s) { return QString::asprintf("%.3f [%.3f-%.3f] s", s.median, s.min, s.max); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_verify FILE OPTIONS [RUNS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const Locale locale = Locale::fromName(QStringLiteral("en_GB"));
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw Error(QStringLiteral("cannot make a temporary folder: %1").arg(dir.errorString()));
        const QString options = dir.filePath(QStringLiteral("ProjectOptions"));
        if (!QFile::copy(QString::fromLocal8Bit(argv[2]), options))
            throw Error(QStringLiteral("cannot copy the options file %1").arg(QString::fromLocal8Bit(argv[2])));
        // BENCH_COMPANY keeps the company at that path for a look at it afterwards.
        const QString kept = qEnvironmentVariable("BENCH_COMPANY");
        const QString company = kept.isEmpty() ? dir.filePath(QStringLiteral("company.db")) : kept;
        QElapsedTimer timer;
        timer.start();
        createDemoCompany(company, locale, 1, QDate(2025, 1, 15));
        addMasterData(company);
        std::printf("company: %d items, %d customers, %d suppliers, %d earlier purchase invoices (made in %.1f s)\n",
                    kItems, kCustomers, kSuppliers, kInvoices / 50, timer.nsecsElapsed() / 1e9);
        const QString target = qEnvironmentVariable("BENCH_POSTGRES");
        if (!target.isEmpty()) {
            timer.restart();
            {
                PgConnection connection(target);
                copyCompanyFileToServer(company, connection);
            }
            std::printf("copied to %s (in %.1f s)\n", redactedTarget(target).toLocal8Bit().constData(),
                        timer.nsecsElapsed() / 1e9);
        }
        const Expected expected = expectations();

        std::vector<double> getDataSeconds, verifySeconds, ratios;
        std::vector<double> fileVerifySeconds, fileRatios; // BENCH_POSTGRES: the company file in the same runs
        std::array<std::vector<double>, StepCount + 1> stepSeconds; // the last: outside execute()
        std::array<std::vector<double>, kItemColumnCount> itemSeconds;
        StepFigures counts;
        int sent = 0, remembered = 0;
        for (int run = 0; run < runs; ++run) {
            ImportSession session(DocType::PurchaseInvoice, options, locale);
            session.getFile(file, QString());
            timer.restart();
            session.getData(0, RecordRange{1, 0, false});
            // The grid asks for the row count and the first rows at once; the view is built here.
            const int rows = session.data().rowCount();
            (void)session.data().value(0, 0);
            const qint64 getData = timer.nsecsElapsed();
            if (rows != kLines)
                throw Error(QStringLiteral("Get Data gave %1 lines where %2 were expected").arg(rows).arg(kLines));

            const std::unique_ptr<AccountingServer> server = openCompanyTarget(target.isEmpty() ? company : target, locale);
            StepTimer timed(*server);
            timer.restart();
            const qint64 cpuBefore = processorNanoseconds();
            const VerificationReport report = session.verify(timed);
            const qint64 verify = timer.nsecsElapsed();
            const qint64 verifyCpu = processorNanoseconds() - cpuBefore;

            const QString wrong = check(report, expected);
            if (!wrong.isEmpty()) {
                std::fprintf(stderr, "run %d: the verification is wrong: %s\n", run + 1, wrong.toLocal8Bit().constData());
                return 1;
            }
            const StepFigures& f = timed.figures();
            qint64 inStatements = 0;
            for (int s = 0; s < StepCount; ++s) {
                stepSeconds[size_t(s)].push_back(f.nanoseconds[size_t(s)] / 1e9);
                inStatements += f.nanoseconds[size_t(s)];
            }
            stepSeconds[StepCount].push_back((verify - inStatements) / 1e9);
            for (int c = 0; c < kItemColumnCount; ++c)
                itemSeconds[size_t(c)].push_back(f.itemNanoseconds[size_t(c)] / 1e9);
            counts = f;
            sent = report.statementsSent;
            remembered = report.statementsRemembered;
            getDataSeconds.push_back(getData / 1e9);
            verifySeconds.push_back(verify / 1e9);
            ratios.push_back(double(verify) / double(getData));
            std::printf("run %d: Get Data %.3f s, verify %.3f s (this process's processor time %.3f s), ratio %.2f\n",
                        run + 1, getData / 1e9, verify / 1e9, verifyCpu / 1e9, ratios.back());
            if (!target.isEmpty()) {
                // The company file in the same run, on the same session, for the figure PostgreSQL is held to.
                const std::unique_ptr<AccountingServer> file = openCompanyTarget(company, locale);
                timer.restart();
                const VerificationReport onFile = session.verify(*file);
                const qint64 fileVerify = timer.nsecsElapsed();
                const QString wrongOnFile = check(onFile, expected);
                if (!wrongOnFile.isEmpty()) {
                    std::fprintf(stderr, "run %d: the verification on the company file is wrong: %s\n", run + 1,
                                 wrongOnFile.toLocal8Bit().constData());
                    return 1;
                }
                fileVerifySeconds.push_back(fileVerify / 1e9);
                std::printf("run %d: the company file's verify %.3f s; PostgreSQL / company file %.2f\n", run + 1,
                            fileVerify / 1e9, double(verify) / double(fileVerify));
                fileRatios.push_back(double(verify) / double(fileVerify));
            }
            std::fflush(stdout);
        }

        const Spread verify = spread(verifySeconds);
        std::printf("%s: %d lines, %d documents; median [min-max] of %d runs\n", argv[1], kLines, kInvoices, runs);
        std::printf("Get Data %s\n", seconds(spread(getDataSeconds)).toLocal8Bit().constData());
        std::printf("verify   %s\n", seconds(verify).toLocal8Bit().constData());
        const Spread ratio = spread(ratios);
        std::printf("ratio    %.2f [%.2f-%.2f] (verify / Get Data of each run)\n", ratio.median, ratio.min, ratio.max);
        std::printf("steps (statements sent, time in execute(); other: verify outside execute()):\n");
        for (int s = 0; s <= StepCount; ++s) {
            const Spread t = spread(stepSeconds[size_t(s)]);
            if (s < StepCount && counts.statements[size_t(s)] == 0)
                continue;
            std::printf("  %-26s %8s %s %5.1f %%\n", s < StepCount ? kStepNames[s] : "outside the statements",
                        s < StepCount ? QByteArray::number(counts.statements[size_t(s)]).constData() : "",
                        seconds(t).toLocal8Bit().constData(), 100 * t.median / verify.median);
        }
        std::printf("item search by column:\n");
        for (int c = 0; c < kItemColumnCount; ++c) {
            const Spread t = spread(itemSeconds[size_t(c)]);
            std::printf("  %-26s %8d %s %6.1f us each\n", kItemColumns[c], counts.itemStatements[size_t(c)],
                        seconds(t).toLocal8Bit().constData(),
                        counts.itemStatements[size_t(c)] ? 1e6 * t.median / counts.itemStatements[size_t(c)] : 0.0);
        }
        std::printf("statements: %d asked, %d sent, %d remembered; %d sent in %d batches\n", sent + remembered, sent,
                    remembered, std::accumulate(counts.statements.begin(), counts.statements.end(), 0), counts.batches);
        std::printf("ratio=%.4f getdata=%.4f verify=%.4f\n", ratio.median, spread(getDataSeconds).median, verify.median);
        if (!fileVerifySeconds.empty()) {
            const Spread onFile = spread(fileVerifySeconds);
            const Spread pgRatio = spread(fileRatios);
            std::printf("company file verify %s; PostgreSQL / company file %.2f [%.2f-%.2f] (target <= 3)\n",
                        seconds(onFile).toLocal8Bit().constData(), pgRatio.median, pgRatio.min, pgRatio.max);
            std::printf("fileverify=%.4f pgratio=%.4f\n", onFile.median, pgRatio.median);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
