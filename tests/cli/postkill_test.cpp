// Runs brovan-batch posts as an office would, and checks the company after each: killed again and
// again, whatever moment the kill hits, a document is stored whole or not at all; started several
// at once on one file, under either numbering, each document is stored once. Never twice. Each
// test runs on a company file and on a company on PostgreSQL.
//
// The kill plan and the sheet come from one seed; BROVAN_POSTKILL_SEED=N runs another one. The
// kill waits for a number of stored documents rather than for a time, so the same seed kills at
// the same document on a fast or a slow disk; only the moment within that document varies.
#include "testcompany.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

const QString kRoundingItem = QStringLiteral("RTN5Cents");

// Bounded draws written out by hand: std's distributions may differ between standard libraries,
// mt19937 itself does not, so a seed means the same plan everywhere.
class Dice {
public:
    explicit Dice(quint32 seed) : mEngine(seed) {}
    int between(int low, int high) { return low + int(mEngine() % quint32(high - low + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::mt19937 mEngine;
};

// A document as the sheet has it, and so as the company must hold it once stored.
struct Document {
    QString docNo;
    QString customer;
    QStringList items;   // the stored lines' items in order, the rounding line included
    qint64 cents = 0;    // the document amount
};

// What the company holds of one document.
struct Stored {
    QString code;
    QStringList items;
    qint64 cents = 0;
    bool seqInOrder = true;
};

qint64 centsOf(double amount) { return std::llround(amount * 100); }
QString amountText(qint64 cents) { return QString::number(double(cents) / 100, 'f', 2); }

QString csvCell(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

// How many documents the company has stored. For a company file, how many transactions it has
// committed, read from its header (the file change counter, 4 bytes at offset 24) without a lock,
// so watching the run does not slow it down: each document is one transaction. For a database,
// its count of invoices, asked on a connection of its own.
class StoredCounter {
public:
    explicit StoredCounter(const brovan::test::TestCompany& company)
    {
        if (company.kind() == brovan::test::CompanyKind::File) {
            mFile.setFileName(company.target());
            mFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        } else {
            mConnection = PQconnectdb(company.target().toUtf8().constData());
        }
    }
    ~StoredCounter() { PQfinish(mConnection); }
    StoredCounter(const StoredCounter&) = delete;
    StoredCounter& operator=(const StoredCounter&) = delete;

    qint64 read()
    {
        if (mConnection) {
            PGresult* result = PQexec(mConnection, "SELECT count(*) FROM SL_IV");
            const qint64 count = PQresultStatus(result) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(result, 0, 0)).toLongLong() : -1;
            PQclear(result);
            return count;
        }
        uchar bytes[4] = {};
        if (!mFile.seek(24) || mFile.read(reinterpret_cast<char*>(bytes), 4) != 4)
            return -1;
        return qint64(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    }

private:
    QFile mFile;
    PGconn* mConnection = nullptr;
};

using brovan::test::CompanyKind;

class PostingProcesses : public ::testing::TestWithParam<CompanyKind> {
protected:
    QTemporaryDir dir;
    QString options = dir.filePath("ProjectOptions");
    brovan::test::TestCompany company{GetParam(), dir.path(), QStringLiteral("company")};
    QString db = company.target();
    QString sheet = dir.filePath("invoices.csv");
    std::vector<Document> documents;
    std::map<QString, const Document*> byNumber;

    QProcess* start(const QStringList& args)
    {
        auto* p = new QProcess;
        p->setProgram(QStringLiteral(BROVAN_BATCH));
        p->setArguments(QStringList{"--options", options, "--locale", "en_GB", "--company", db} + args);
        p->start();
        return p;
    }

    // The report of a run that ends by itself.
    QJsonObject report(const QStringList& args)
    {
        std::unique_ptr<QProcess> p(start(args));
        EXPECT_TRUE(p->waitForFinished(60000)) << args.join(' ').toStdString();
        EXPECT_EQ(p->exitCode(), 0) << args.join(' ').toStdString() << ": " << p->readAllStandardError().toStdString();
        return QJsonDocument::fromJson(p->readAllStandardOutput()).object();
    }

    QJsonObject verify() { return report({"verify", sheet, "--type", "SL_IV"}); }

    void makeCompanyAndSheet(Dice& dice);
    // The invoices the demo company holds before any posting.
    std::map<QString, Stored> storedBefore() const;
    std::set<QString> checkCompany(const std::map<QString, Stored>& before);
    void checkMarks(const QJsonObject& report, const std::set<QString>& stored);
};

// Customers and items come from the company, so every document passes verification. Lines carry
// discount lines now and then, and a third of the documents a rounding amount on the last line.
void PostingProcesses::makeCompanyAndSheet(Dice& dice)
{
    brovan::test::copyShippedOptions(options);
    QProcess demo;
    demo.start(QStringLiteral(BROVAN_BATCH), {"--options", options, "--locale", "en_GB", "demo-company", db, "--samples",
                                              dir.filePath("samples")});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();

    std::vector<QString> customers;
    for (const QStringList& r : company.rows("SELECT Code FROM AR_CUSTOMER ORDER BY Code"))
        customers.push_back(r[0]);
    struct Unit {
        QString item, name, uom;
    };
    std::vector<Unit> units;
    for (const QStringList& r : company.rows("SELECT u.CODE, i.Description, u.UOM FROM ST_ITEM_UOM u "
                                             "JOIN ST_ITEM i ON i.Code = u.CODE WHERE u.CODE <> 'RTN5Cents' "
                                             "ORDER BY u.CODE, u.UOM"))
        units.push_back({r[0], r[1], r[2]});
    ASSERT_GT(customers.size(), 10u);
    ASSERT_GT(units.size(), 100u);

    QString out = QStringLiteral("SalesInvoiceCode,InvoiceDate,CustomerCode,ExternalReferenceNo2,Line,LineType,HLine,"
                                 "ItemCode,ItemName,Quantity,UOM,UnitPrice,DiscountRate,Tax,NetAmount,"
                                 "TotalTaxAmount,RoundingAmount\r\n");
    const QDate firstDay = QDate::currentDate().addDays(-60);
    const qint64 roundings[] = {-2, -1, 1, 2};
    const int rates[] = {100, 50, 25};   // tenths of a percent
    for (int k = 0; k < 300; ++k) {
        Document doc;
        doc.docNo = QStringLiteral("PKV%1").arg(500001 + k);
        doc.customer = customers[size_t(dice.between(0, int(customers.size()) - 1))];
        const QString head = doc.docNo + ',' + firstDay.addDays(k / 5).toString("dd/MM/yyyy") + ',' + doc.customer + ",,";
        const int itemLines = dice.between(1, 6);
        const qint64 rounding = dice.chance(33) ? roundings[dice.between(0, 3)] : 0;
        std::set<QString> taken;
        int line = 0;
        for (int j = 0; j < itemLines; ++j) {
            Unit unit;
            do
                unit = units[size_t(dice.between(0, int(units.size()) - 1))];
            while (!taken.insert(unit.item).second);
            const int qty = dice.between(1, 24);
            const qint64 price = dice.between(50, 50000);
            std::vector<int> discounts;   // in tenths of a percent
            if (dice.chance(25))
                discounts.push_back(rates[dice.between(0, 2)]);
            if (!discounts.empty() && dice.chance(30))
                discounts.push_back(50);
            double net = double(qty * price);
            for (int d : discounts)
                net -= net * d / 1000.0;
            const qint64 netCents = std::llround(net);
            const bool taxed = dice.chance(50);
            const int itemLine = ++line;
            out += head + QStringLiteral("%1,0,0,%2,%3,%4,%5,%6,0.00,%7,%8,%9,%10\r\n")
                              .arg(itemLine)
                              .arg(unit.item, csvCell(unit.name))
                              .arg(qty)
                              .arg(unit.uom, amountText(price), taxed ? "SR" : "ZR", amountText(netCents),
                                   amountText(taxed ? std::llround(netCents * 0.06) : 0),
                                   amountText(j == itemLines - 1 ? rounding : 0));
            for (int d : discounts)
                out += head + QStringLiteral("%1,1,%2,%3,%4,0,,0.00,%5,,0.00,0.00,0.00\r\n")
                                  .arg(++line)
                                  .arg(itemLine)
                                  .arg(unit.item, csvCell(unit.name), QString::number(d / 10.0, 'f', 2));
            doc.items << unit.item;
            doc.cents += netCents;
        }
        if (rounding != 0)
            doc.items << kRoundingItem;
        doc.cents += rounding;
        documents.push_back(doc);
    }
    for (const Document& d : documents)
        byNumber[d.docNo] = &d;
    QFile file(sheet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(out.toUtf8());
}

std::map<QString, Stored> PostingProcesses::storedBefore() const
{
    std::map<QString, Stored> before;
    for (const QStringList& r : company.rows("SELECT coalesce(h.DocNoEx, h.DocNo), h.DocAmt, d.ItemCode FROM SL_IV h "
                                             "JOIN SL_IVDTL d ON d.DocKey = h.DocKey ORDER BY h.DocKey, d.Seq")) {
        before[r[0]].items << r[2];
        before[r[0]].cents = centsOf(r[1].toDouble());
    }
    return before;
}

// Checks the company as a whole and returns the sheet's documents it holds. `before` is what the
// company held before any posting: those documents stay as they were.
std::set<QString> PostingProcesses::checkCompany(const std::map<QString, Stored>& before)
{
    if (GetParam() == CompanyKind::File) {
        EXPECT_EQ(company.rows("PRAGMA integrity_check"), std::vector<QStringList>{{"ok"}});
    }
    // A document's key is the number it came with: DocNoEx under "SL-UseDocNoEx" 1, DocNo under 0.
    for (const char* table : {"SL_IV", "AR_IV"}) {
        EXPECT_EQ(company.rows(QStringLiteral("SELECT DocNo FROM %1 GROUP BY DocNo HAVING count(*) > 1").arg(table).toUtf8()),
                  std::vector<QStringList>{})
            << "a number stored twice in " << table;
        EXPECT_EQ(company.rows(QStringLiteral("SELECT coalesce(DocNoEx, DocNo) k FROM %1 GROUP BY k HAVING count(*) > 1")
                                   .arg(table).toUtf8()),
                  std::vector<QStringList>{})
            << "a document stored twice in " << table;
    }
    EXPECT_EQ(company.rows("SELECT DocKey FROM SL_IVDTL WHERE DocKey NOT IN (SELECT DocKey FROM SL_IV)"),
              std::vector<QStringList>{})
        << "lines without their document";

    std::map<QString, Stored> held;
    for (const QStringList& r : company.rows("SELECT coalesce(h.DocNoEx, h.DocNo), h.Code, h.DocAmt, d.ItemCode, d.Seq FROM SL_IV h "
                                             "LEFT JOIN SL_IVDTL d ON d.DocKey = h.DocKey ORDER BY h.DocKey, d.Seq")) {
        Stored& s = held[r[0]];
        s.code = r[1];
        s.cents = centsOf(r[2].toDouble());
        if (!r[4].isEmpty()) {
            s.items << r[3];
            s.seqInOrder = s.seqInOrder && r[4].toInt() == s.items.size();
        }
    }
    std::map<QString, QStringList> ledger;
    for (const QStringList& r : company.rows("SELECT coalesce(DocNoEx, DocNo), Code, DocAmt FROM AR_IV"))
        ledger[r[0]] = QStringList{r[1], QString::number(centsOf(r[2].toDouble()))};

    std::set<QString> stored;
    for (const auto& [docNo, s] : held) {
        SCOPED_TRACE(docNo.toStdString());
        const auto it = ledger.find(docNo);
        if (it == ledger.end())
            ADD_FAILURE() << "in SL_IV but not in AR_IV";
        else
            EXPECT_EQ(it->second, (QStringList{s.code, QString::number(s.cents)})) << "AR_IV disagrees with SL_IV";
        EXPECT_TRUE(s.seqInOrder);
        const auto doc = byNumber.find(docNo);
        if (doc == byNumber.end()) {
            const auto old = before.find(docNo);
            if (old == before.end()) {
                ADD_FAILURE() << "a document the sheet does not have";
            } else {
                EXPECT_EQ(s.items, old->second.items);
                EXPECT_EQ(s.cents, old->second.cents);
            }
            continue;
        }
        stored.insert(docNo);
        EXPECT_EQ(s.code, doc->second->customer);
        EXPECT_EQ(s.items, doc->second->items) << "a partial document";
        EXPECT_EQ(s.cents, doc->second->cents);
    }
    for (const auto& [docNo, old] : before)
        EXPECT_TRUE(held.count(docNo)) << docNo.toStdString() << " was there before posting and is gone";
    for (const auto& entry : ledger)
        EXPECT_TRUE(held.count(entry.first)) << entry.first.toStdString() << " is in AR_IV but not in SL_IV";
    return stored;
}

// Verification refuses exactly the stored documents as duplicates and passes the rest.
void PostingProcesses::checkMarks(const QJsonObject& report, const std::set<QString>& stored)
{
    const QJsonArray docs = report["documents"].toArray();
    ASSERT_EQ(docs.size(), qsizetype(documents.size()));
    QStringList wrongDocuments;
    for (const QJsonValue& d : docs) {
        const QString docNo = d["DocNo"].toString();
        if (d["Checked"].toString() != (stored.count(docNo) ? "F" : "T"))
            wrongDocuments << docNo + ' ' + d["Checked"].toString();
    }
    EXPECT_EQ(wrongDocuments, QStringList{}) << "marks that disagree with what the company holds";
    QStringList wrongRows;
    for (const QJsonValue& row : report["rows"].toArray()) {
        const QString docNo = row["DocNo"].toString();
        const QString status = row["Status"].toString();
        if (status != (stored.count(docNo) ? "Duplicate Doc No\r\n" : "Ok"))
            wrongRows << QStringLiteral("%1 row %2: %3").arg(docNo).arg(row["AutoKey"].toInteger()).arg(status.trimmed());
    }
    EXPECT_EQ(wrongRows, QStringList{}) << "line statuses that disagree with what the company holds";
}

INSTANTIATE_TEST_SUITE_P(BothCompanies, PostingProcesses, ::testing::Values(CompanyKind::File, CompanyKind::Server),
                         brovan::test::companyKindName);

} // namespace

TEST_P(PostingProcesses, aKilledPostLeavesEveryDocumentWholeOrAbsentAndTheNextPostStoresTheRest)
{
    const QByteArray seedText = qgetenv("BROVAN_POSTKILL_SEED");
    const quint32 seed = seedText.isEmpty() ? 20261215u : seedText.toUInt();
    SCOPED_TRACE("BROVAN_POSTKILL_SEED=" + std::to_string(seed));
    Dice dice(seed);
    makeCompanyAndSheet(dice);
    if (HasFatalFailure())
        return;

    const std::map<QString, Stored> before = storedBefore();

    // Load and verification before the first document: how long a kill may wait and still land there.
    QElapsedTimer clock;
    clock.start();
    checkMarks(verify(), {});
    const qint64 startup = clock.elapsed();
    qint64 perDocument = 20;   // ms, learnt from the rounds

    std::set<QString> stored;
    const int rounds = 25;
    int insideTransaction = 0;
    int finished = 0;
    for (int round = 1; round <= rounds; ++round) {
        const int remaining = int(documents.size() - stored.size());
        // Most rounds kill after a share of the rest is stored, some during load and verification,
        // some as the run is about to end: a range (--docs) ends at a share of the rest and the kill
        // comes at its last documents. The first and the last round are sure to be of the latter two.
        // Shares are sized to leave documents for the run that ends by itself.
        enum { Before, During, End } kind = round == 1 ? Before : round == rounds ? End
                                          : dice.chance(20) ? Before : dice.chance(25) ? End : During;
        const int share = std::min(remaining, dice.between(1, std::max(1, 2 * remaining / (rounds - round + 3))));
        QStringList args{"post", sheet, "--type", "SL_IV"};
        int target = kind == During ? share : 0;
        if (kind == End) {
            int last = 0;
            for (int inRange = 0; inRange < share; ++last)
                inRange += stored.count(documents[size_t(last)].docNo) ? 0 : 1;
            args << "--docs" << QStringLiteral("1-%1").arg(last);
            target = std::max(0, share - dice.between(0, 2));
        }
        const int wait = kind == Before ? dice.between(0, int(startup)) : dice.between(0, int(2 * perDocument));
        SCOPED_TRACE(QStringLiteral("round %1: %2 stored, kill %3 ms after %4 more are stored%5")
                         .arg(round).arg(stored.size()).arg(wait).arg(target)
                         .arg(kind == End ? " (post " + args.mid(4).join(' ') + ")" : QString()).toStdString());

        // Each document is one transaction, so the count of commits is the count of documents stored.
        StoredCounter counter(company);
        const qint64 commitsBefore = counter.read();
        std::unique_ptr<QProcess> p(start(args));
        ASSERT_TRUE(p->waitForStarted());
        {
            QElapsedTimer since;
            since.start();
            qint64 firstStored = -1;
            // Waiting on the process, not sleeping, keeps its output read: a full pipe would stop it.
            while (!p->waitForFinished(1)) {
                ASSERT_LT(since.elapsed(), 60000) << "the run neither ends nor stores " << target << " more documents";
                const qint64 added = counter.read() - commitsBefore;
                if (added >= 1 && firstStored < 0)
                    firstStored = since.elapsed();
                if (added >= target) {
                    if (target >= 3)
                        perDocument = std::max<qint64>(1, (since.elapsed() - firstStored) / (target - 1));
                    p->waitForFinished(wait);
                    break;
                }
            }
        }
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            ASSERT_TRUE(p->waitForFinished(60000));
        }
        if (p->exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            ++finished;
        }
        // A journal left behind: the kill hit a document between its first write and its commit.
        if (GetParam() == CompanyKind::File && QFile::exists(db + "-journal"))
            ++insideTransaction;

        // brovan-batch meets the file as the kill left it, before anything else opens it.
        const QJsonObject marks = verify();
        const std::set<QString> now = checkCompany(before);
        for (const QString& docNo : stored)
            EXPECT_TRUE(now.count(docNo)) << docNo.toStdString() << " was stored and is gone";
        stored = now;
        checkMarks(marks, stored);
        if (HasFailure())
            return;
    }

    // Only a company file shows a kill inside a transaction, by the journal it leaves.
    if (GetParam() == CompanyKind::File)
        std::printf("%d of %d kills hit a document being written; ", insideTransaction, rounds);
    std::printf("%d runs ended before the kill; %zu of %zu documents stored by killed runs\n", finished, stored.size(),
                documents.size());

    // A run to its end stores exactly the rest, and refuses what is already there.
    const QJsonObject posted = report({"post", sheet, "--type", "SL_IV"});
    const QJsonArray docs = posted["documents"].toArray();
    ASSERT_EQ(docs.size(), qsizetype(documents.size()));
    QStringList wrongStatus;
    for (const QJsonValue& d : docs)
        if (d["Status"].toString() != (stored.count(d["DocNo"].toString()) ? "Fail" : "Ok"))
            wrongStatus << d["DocNo"].toString() + ' ' + d["Status"].toString();
    EXPECT_EQ(wrongStatus, QStringList{}) << "stored before the last run: Fail, the rest: Ok";
    stored = checkCompany(before);
    EXPECT_EQ(stored.size(), documents.size());
    checkMarks(verify(), stored);
}

TEST_P(PostingProcesses, severalPostsOfOneFileAtOnceStoreEveryDocumentOnceUnderEitherNumbering)
{
    Dice dice(20261216u);
    makeCompanyAndSheet(dice);
    if (HasFatalFailure())
        return;
    const std::map<QString, Stored> before = storedBefore();
    company.keep();
    const auto invoices = [this] { return company.value("SELECT count(*) FROM SL_IV").toInt(); };

    for (const auto& [numbering, other] : {std::pair{"0", "1"}, std::pair{"1", "0"}}) {
        SCOPED_TRACE(std::string("SL-UseDocNoEx ") + numbering);
        company.restore();
        report({"option", "set", "SL-UseDocNoEx", numbering});

        // Four clerks post the same file at the same moment: each verifies it before the others
        // have stored much, so each sends most documents, and the accounting system must take
        // each only once.
        std::vector<std::unique_ptr<QProcess>> clerks;
        for (int i = 0; i < 4; ++i)
            clerks.emplace_back(start({"post", sheet, "--type", "SL_IV"}));
        int reportedStored = 0;
        bool allFinished = true;
        for (const auto& p : clerks) {
            ASSERT_TRUE(p->waitForFinished(180000));
            ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
            const QString err = QString::fromUtf8(p->readAllStandardError());
            if (p->exitCode() != 0) {
                // A clerk may be stopped, but only with a reason.
                EXPECT_EQ(p->exitCode(), 1);
                EXPECT_FALSE(err.trimmed().isEmpty());
                allFinished = false;
                continue;
            }
            EXPECT_TRUE(err.contains("documents stored") || err.contains("document stored")) << err.toStdString();
            for (const QJsonValue& d : QJsonDocument::fromJson(p->readAllStandardOutput()).object()["documents"].toArray()) {
                const QString status = d["Status"].toString();
                // Stored by this clerk; by another since this one verified; or before it verified,
                // so that verification found it a duplicate and it was not sent.
                EXPECT_TRUE(status == "Ok" || status == "Duplicate Doc No" || status == "Fail") << status.toStdString();
                reportedStored += status == "Ok" ? 1 : 0;
            }
        }
        std::set<QString> stored = checkCompany(before);
        // Between them the clerks reported each document stored exactly once.
        if (allFinished) {
            EXPECT_EQ(reportedStored, int(documents.size()));
        }

        // Once more: whatever a stopped clerk left is stored now, and nothing twice.
        report({"post", sheet, "--type", "SL_IV"});
        stored = checkCompany(before);
        EXPECT_EQ(stored.size(), documents.size());
        const int held = invoices();

        // The other numbering finds every document stored, and stores nothing.
        report({"option", "set", "SL-UseDocNoEx", other});
        checkMarks(verify(), stored);
        const QJsonObject again = report({"post", sheet, "--type", "SL_IV"});
        for (const QJsonValue& d : again["documents"].toArray())
            EXPECT_EQ(d["Status"].toString(), "Fail") << d["DocNo"].toString().toStdString();
        EXPECT_EQ(invoices(), held);
        if (HasFailure())
            return;
    }
}
