/*
 * Runs the shared business-object cases, plus cases that only PostgreSQL can show, against a real
 * PostgreSQL company. PostgresCase gives each shared check its own PostgresCompany and opens
 * PostgresAccountingServer objects on that company's uri. The concurrency tests start several
 * threads at the same moment through together(). Each thread has its own server, and so its own
 * connection, and outcome() reduces each save to a marker that can be counted. The lock tests hold
 * the SL_IV row of SY_DOCSERIES FOR UPDATE from a second connection, which makes a save block, and
 * then let it time out or end its backend.
 */
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/pgtransaction.h"
#include "accounting/postgres/postgresaccountingserver.h"
#include "accounting/postgres/postgresbizobject.h"

#include "bizobject_cases.h"
#include "common/error.h"
#include "postgres_fixture.h"
#include "table/table.h"

#include <QElapsedTimer>
#include <QSet>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace brovan::core;
using namespace brovan::core::testing;

namespace {

// Each instance owns its own PostgresCompany, so each shared check that asks for a company gets a
// separate database; every server from open() reaches it through its uri.
class PostgresCase final : public CaseCompany {
public:
    void exec(const QString& sql) const override { mCompany.exec(sql); }
    std::unique_ptr<AccountingServer> open(const Locale& locale) const override
    {
        return std::make_unique<PostgresAccountingServer>(mCompany.uri(), locale);
    }
    QString lastSavedDocNo(BizObject& object) const override
    {
        // The cast holds only for business objects taken from a server made by open(); passing any
        // other BizObject is undefined behaviour.
        return static_cast<PostgresBizObject&>(object).lastSavedDocNo();
    }

private:
    PostgresCompany mCompany;
};

// This is the factory handed to the shared checks; each call yields a new company.
std::unique_ptr<CaseCompany> makePostgresCompany() { return std::make_unique<PostgresCase>(); }

// What one save came to: "<saved>", "<already stored>" or the error's text.
QString outcome(BizObject& object, const Draft& draft)
{
    // Every AlreadyStored error becomes one marker, whichever column its message names, so the
    // concurrent tests can count refusals. Any other Error gives its text, and exceptions of other
    // types pass on to the caller.
    try {
        write(object, draft);
        object.save();
    } catch (const Error& e) {
        return e.kind() == ErrorKind::AlreadyStored ? QStringLiteral("<already stored>") : e.text();
    }
    return QStringLiteral("<saved>");
}

// Runs `work(i)` on `threads` threads at once, each from the same starting line.
template <typename Work>
void together(int threads, Work work)
{
    // Each thread arrives at the latch once, so no thread starts work until every thread has been
    // created and reached arrive_and_wait.
    std::latch start(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    for (std::thread& t : running)
        t.join();
}

// The server process of a connection that waits for a lock, once it waits.
QString waitingBackend(const PostgresCompany& company)
{
    // Polls up to 200 times, 50 ms apart (about ten seconds), for a backend of this database that
    // is blocked on a lock; only a connection whose application_name is 'brovan-import' counts.
    for (int i = 0; i < 200; ++i) {
        const QString pid = company.value(QStringLiteral(
            "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock' "
            "AND application_name = 'brovan-import'"));
        if (!pid.isEmpty())
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // On timeout the test is marked failed but goes on, and the caller gets an empty pid.
    ADD_FAILURE() << "no save waited for the lock";
    return {};
}

} // namespace

// These seven tests run the shared cases against Postgres through makePostgresCompany.
TEST(PostgresBizObject, aSavedDocumentIsStoredWholeWithItsLedgerRow)
{
    checkASavedDocumentIsStoredWholeWithItsLedgerRow(makePostgresCompany);
}

TEST(PostgresBizObject, aRefusedDocumentNamesDocumentAndLineAndStoresNothing)
{
    checkARefusedDocumentNamesDocumentAndLineAndStoresNothing(makePostgresCompany);
}

TEST(PostgresBizObject, newTakesTheNextNumberOfTheTypesSeries)
{
    checkNewTakesTheNextNumberOfTheTypesSeries(makePostgresCompany);
}

TEST(PostgresBizObject, aDocumentWhoseOwnNumberIsStoredInEitherColumnIsRefusedAsAlreadyStored)
{
    checkADocumentWhoseOwnNumberIsStoredInEitherColumnIsRefusedAsAlreadyStored(makePostgresCompany);
}

TEST(PostgresBizObject, linesWithoutAmountAreWorkedOutAndTheRoundingItemIsAlwaysAccepted)
{
    checkLinesWithoutAmountAreWorkedOutAndTheRoundingItemIsAlwaysAccepted(makePostgresCompany);
}

TEST(PostgresBizObject, textsAreReadInTheUsersDateAndNumberFormats)
{
    checkTextsAreReadInTheUsersDateAndNumberFormats(makePostgresCompany);
}

TEST(PostgresBizObject, dataSetsFollowTheDocumentsLifeCycle)
{
    checkDataSetsFollowTheDocumentsLifeCycle(makePostgresCompany);
}

TEST(PostgresBizObject, aFailureAfterTheFirstWritesRollsTheWholeDocumentBack)
{
    PostgresCompany company;
    // The ledger row is the last write of a sales invoice: refusing it fails the save after the
    // header and lines are already inserted.
    company.exec("CREATE FUNCTION ledger_closed() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$ BEGIN RAISE EXCEPTION 'ledger closed'; END $$;"
                 "CREATE TRIGGER ledger_closed BEFORE INSERT ON AR_IV FOR EACH ROW EXECUTE FUNCTION ledger_closed();");
    PostgresAccountingServer server(company.uri(), kBritish);
    BizObject& object = server.bizObject("SL_IV");
    Draft draft = goodDraft("<<New>>", "300-A0001");
    put(draft.header, "DocNoEx", "SIV-1");
    // The trigger raises inside the save's transaction, so the error carries its message. The
    // header and line counts of zero show that the earlier inserts were rolled back with it.
    const QString error = saveError(object, draft);
    EXPECT_TRUE(error.startsWith("Sales invoice SIV-1 was not stored: ledger closed")) << error.toStdString();
    EXPECT_EQ(count(server, "SL_IV"), 0);
    EXPECT_EQ(count(server, "SL_IVDTL"), 0);

    // The refused document is still there to be saved once the cause is gone, and the number it
    // would have taken is still free.
    company.exec("DROP TRIGGER ledger_closed ON AR_IV");
    // Saving again without write() reuses the draft the object still holds. Getting IV-000001
    // shows that the series number taken in the failed save was rolled back too.
    object.save();
    EXPECT_EQ(static_cast<PostgresBizObject&>(object).lastSavedDocNo(), "IV-000001");
    EXPECT_EQ(count(server, "SL_IV"), 1);
    EXPECT_EQ(count(server, "SL_IVDTL"), 2);
    EXPECT_EQ(count(server, "AR_IV"), 1);
}

// Several workstations post one sheet at once: whichever numbering each uses, each number is
// stored once and every other save of it is refused as already stored.
TEST(PostgresBizObject, workstationsSavingOneNumberAtOnceStoreItOnce)
{
    constexpr int kWorkstations = 4;
    constexpr int kNumbers = 8;
    // The "DocNo" pass puts the number in DocNo on every workstation. The "DocNoEx" pass leaves
    // DocNo as <<New>> and puts the number in DocNoEx. The "both at once" pass does the latter
    // only on workstations 1 and 3, so the same number arrives through both columns.
    struct Numbering {
        const char* name;
        std::function<bool(int workstation)> usesDocNoEx;
    };
    for (const Numbering& numbering : {Numbering{"DocNo", [](int) { return false; }},
                                       Numbering{"DocNoEx", [](int) { return true; }},
                                       Numbering{"both at once", [](int w) { return w % 2 == 1; }}}) {
        SCOPED_TRACE(numbering.name);
        // Each pass gets a new company, so the counts below see only that pass's saves.
        PostgresCompany company;
        std::vector<std::vector<QString>> outcomes(kWorkstations);
        together(kWorkstations, [&](int w) {
            // Each thread opens its own server, so the four workstations save over separate
            // connections.
            PostgresAccountingServer server(company.uri(), kBritish);
            BizObject& invoices = server.bizObject("SL_IV");
            for (int n = 0; n < kNumbers; ++n) {
                // The numbers run from SIV70 to SIV77, and every workstation saves them in the
                // same order.
                const QString number = QStringLiteral("SIV7%1").arg(n);
                Draft draft = goodDraft(numbering.usesDocNoEx(w) ? QStringLiteral("<<New>>") : number, "300-A0001");
                if (numbering.usesDocNoEx(w))
                    put(draft.header, "DocNoEx", number);
                // Each thread appends only to its own vector, so no lock is needed; they are read
                // only after together() has joined all threads.
                outcomes[size_t(w)].push_back(outcome(invoices, draft));
            }
        });
        for (int n = 0; n < kNumbers; ++n) {
            QStringList results;
            for (int w = 0; w < kWorkstations; ++w)
                results << outcomes[size_t(w)][size_t(n)];
            // For each number exactly one of the four saves is stored and the other three are
            // refused as already stored, even when they came in under the other column.
            EXPECT_EQ(results.count("<saved>"), 1) << results.join(" | ").toStdString();
            EXPECT_EQ(results.count("<already stored>"), kWorkstations - 1) << results.join(" | ").toStdString();
            const QString number = QStringLiteral("SIV7%1").arg(n);
            // Matching either column finds the number once in both the header table and the AR_IV
            // ledger, whichever column it was stored in.
            EXPECT_EQ(company.value(QStringLiteral("SELECT count(*) FROM SL_IV WHERE DocNo = '%1' OR DocNoEx = '%1'").arg(number)), "1");
            EXPECT_EQ(company.value(QStringLiteral("SELECT count(*) FROM AR_IV WHERE DocNo = '%1' OR DocNoEx = '%1'").arg(number)), "1");
        }
        // Eight stored invoices of two lines each make 16 detail rows.
        EXPECT_EQ(company.value("SELECT count(*) FROM SL_IVDTL"), QString::number(2 * kNumbers));
    }
}

TEST(PostgresBizObject, newFromSeveralWorkstationsAtOnceNeverGivesOneNumberTwice)
{
    constexpr int kWorkstations = 4;
    constexpr int kDocuments = 10;
    PostgresCompany company;
    // A number typed by hand in the series' form moves the counter past it.
    company.exec("INSERT INTO SL_IV (DocNo) VALUES ('IV-000005')");
    // numbers[w] holds, in order, the series number each save of workstation w took, or the error
    // text if it was not saved.
    std::vector<QStringList> numbers(kWorkstations);
    together(kWorkstations, [&](int w) {
        PostgresAccountingServer server(company.uri(), kBritish);
        auto& invoices = static_cast<PostgresBizObject&>(server.bizObject("SL_IV"));
        for (int d = 0; d < kDocuments; ++d) {
            Draft draft = goodDraft("<<New>>", "300-A0001");
            // Distinct DocNoEx values such as W2-7 keep these saves from refusing one another, so
            // only the series numbering is under test.
            put(draft.header, "DocNoEx", QStringLiteral("W%1-%2").arg(w).arg(d));
            const QString result = outcome(invoices, draft);
            numbers[size_t(w)] << (result == "<saved>" ? invoices.lastSavedDocNo() : result);
        }
    });
    QSet<QString> all;
    for (const QStringList& list : numbers)
        for (const QString& n : list) {
            EXPECT_TRUE(n.startsWith("IV-")) << n.toStdString();
            all.insert(n);
        }
    QSet<QString> expected;
    // Four workstations times ten documents make 40 saves, expected as IV-000006 to IV-000045
    // padded to six digits. Because the result set must equal these 40 distinct numbers, any
    // repeat or gap leaves it short and fails the test.
    for (int i = 6; i < 6 + kWorkstations * kDocuments; ++i)
        expected.insert(QStringLiteral("IV-%1").arg(i, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(all, expected);
}

// Another workstation's save of the same type holds the numbering counter; this one waits for it,
// up to the busy timeout.
TEST(PostgresBizObject, aCompanyBusyForLongerThanTheTimeoutNamesTheDocumentAndStoresNothing)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kBritish);
    // The timeout is in milliseconds: 300 appears as 0.3 seconds in the expected error.
    server.setBusyTimeout(300);
    BizObject& invoices = server.bizObject("SL_IV");
    Draft draft = goodDraft("<<New>>", "300-A0001");
    put(draft.header, "DocNoEx", "SIV7");
    {
        // The second connection's transaction locks the SL_IV row of the numbering table until the
        // block ends, so the save below blocks on that row.
        PgConnection other(company.uri());
        PgTransaction holding(other);
        other.run("SELECT LastNo FROM SY_DOCSERIES WHERE DocType = 'SL_IV' FOR UPDATE");
        QElapsedTimer timer;
        timer.start();
        const QString error = saveError(invoices, draft);
        EXPECT_EQ(error, QStringLiteral("Sales invoice SIV7 was not stored: The company %1 on the accounting server at the "
                                        "socket %2/.s.PGSQL.5432 is busy: another workstation has been storing the same "
                                        "document for 0.3 seconds. Try again when it has finished")
                             .arg(company.name(), brovan::test::PostgresServer::instance().socketFolder()));
        // The save must give up well within five seconds instead of waiting for the lock.
        EXPECT_LT(timer.elapsed(), 5000);
    }
    // Outside the block, the holding transaction and its connection are gone, so the lock is
    // released and the same draft can be stored.
    write(invoices, draft);
    invoices.save();
    EXPECT_EQ(count(server, "SL_IV"), 1);
}

// The connection is cut while the save waits in its transaction: nothing of the document is
// stored, the error says so, and the next save connects again and stores it once.
TEST(PostgresBizObject, aConnectionLostInTheMiddleOfASaveStoresNothingAndTheNextSaveStoresItOnce)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kBritish);
    auto& invoices = static_cast<PostgresBizObject&>(server.bizObject("SL_IV"));
    Draft draft = goodDraft("<<New>>", "300-A0001");
    put(draft.header, "DocNoEx", "SIV9");
    QString error;
    {
        PgConnection other(company.uri());
        PgTransaction holding(other);
        other.run("SELECT LastNo FROM SY_DOCSERIES WHERE DocType = 'SL_IV' FOR UPDATE");
        // The save runs on its own thread because it blocks on the locked row. Meanwhile the main
        // thread finds the save's backend and terminates it.
        std::thread saving([&] { error = saveError(invoices, draft); });
        const QString pid = waitingBackend(company);
        company.value(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        // The join comes before the block ends, so the holding transaction stays open for the
        // whole save.
        saving.join();
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Sales invoice SIV9 was not stored: The connection to the accounting "
                                                "server at the socket %1/.s.PGSQL.5432 was lost")
                                     .arg(brovan::test::PostgresServer::instance().socketFolder())))
        << error.toStdString();
    EXPECT_EQ(company.value("SELECT count(*) FROM SL_IV"), "0");
    EXPECT_EQ(company.value("SELECT count(*) FROM SL_IVDTL"), "0");

    // The same object saves again after its connection was terminated. IV-000001 shows that the
    // counter update of the lost transaction was not kept.
    EXPECT_EQ(saveError(invoices, draft), "<saved>");
    EXPECT_EQ(invoices.lastSavedDocNo(), "IV-000001");
    // A further save of the same draft takes the next series number, IV-000002, and is refused
    // because SIV9 is already in DocNoEx; the detail count stays at 2.
    EXPECT_EQ(saveError(invoices, draft), "Sales invoice IV-000002 (SIV9): the document number SIV9 is already used as DocNoEx in SL_IV");
    EXPECT_EQ(company.value("SELECT count(*) FROM SL_IVDTL"), "2");
}

// The connection ends while the commit is under way: nobody here can tell whether it arrived, and
// the error says so rather than "not stored"; the next save of the document finds out.
TEST(PostgresBizObject, aConnectionLostDuringTheCommitSaysTheDocumentMayBeStoredAndTheNextSaveFindsOut)
{
    PostgresCompany company;
    // A deferred trigger runs as the transaction commits; this one ends its own connection there.
    company.exec("CREATE FUNCTION end_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NULL; END $$;"
                 "CREATE CONSTRAINT TRIGGER end_at_commit AFTER INSERT ON AR_IV DEFERRABLE INITIALLY DEFERRED "
                 "FOR EACH ROW EXECUTE FUNCTION end_at_commit();");
    PostgresAccountingServer server(company.uri(), kBritish);
    BizObject& invoices = server.bizObject("SL_IV");
    // Here the number is given in DocNo, so the repeat save is checked against DocNo.
    Draft draft = goodDraft("SIV-5", "300-A0001");
    const QString error = saveError(invoices, draft);
    EXPECT_TRUE(error.startsWith("Sales invoice SIV-5 may or may not have been stored: The connection to")) << error.toStdString();
    EXPECT_TRUE(error.contains("posting it again stores it only if it is not there")) << error.toStdString();

    company.exec("DROP TRIGGER end_at_commit ON AR_IV");
    // The test reads from the database, after the trigger is gone, whether the commit landed, and
    // the expected result of the next save depends on it. Either way, one header and two lines end
    // up stored.
    const QString stored = company.value("SELECT count(*) FROM SL_IV");
    const QString again = saveError(invoices, draft);
    if (stored == "1")
        EXPECT_EQ(again, "Sales invoice SIV-5: the document number SIV-5 is already used in SL_IV");
    else
        EXPECT_EQ(again, "<saved>");
    EXPECT_EQ(company.value("SELECT count(*) FROM SL_IV"), "1");
    EXPECT_EQ(company.value("SELECT count(*) FROM SL_IVDTL"), "2");
}
