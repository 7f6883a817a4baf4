/*
 * Runs the shared business-object checks against the SQLite accounting server and adds two cases
 * of its own. SmallCompanyCase adapts a SmallCompany fixture to the CaseCompany interface, so a
 * shared check can run SQL on the company file, open a SqliteAccountingServer on its path and read
 * the number the last save stored. makeSmallCompany is the factory handed to each shared check.
 * The two local tests make a save fail partway, once with a trigger and once with a second
 * connection holding the write lock, then save the same document once the cause is gone.
 */
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting/sqlite/sqlitebizobject.h"

#include "accounting_fixture.h"
#include "bizobject_cases.h"
#include "common/error.h"
#include "table/table.h"

#include <gtest/gtest.h>

using namespace brovan::core;
using namespace brovan::core::testing;

namespace {

// Each instance owns its own SmallCompany, so each call of the factory gives a check a company
// file of its own.
class SmallCompanyCase final : public CaseCompany {
public:
    void exec(const QString& sql) const override { mCompany.exec(sql); }
    std::unique_ptr<AccountingServer> open(const Locale& locale) const override
    {
        return std::make_unique<SqliteAccountingServer>(mCompany.path(), locale);
    }
    // The downcast is unchecked: it is valid only when the object's dynamic type is
    // SqliteBizObject, which an object from a server built by open() above is expected to be.
    QString lastSavedDocNo(BizObject& object) const override
    {
        return static_cast<SqliteBizObject&>(object).lastSavedDocNo();
    }

private:
    SmallCompany mCompany;
};

// Passed as a function rather than as a company, so the shared check decides when a company is
// built.
std::unique_ptr<CaseCompany> makeSmallCompany() { return std::make_unique<SmallCompanyCase>(); }

} // namespace

TEST(SqliteBizObject, aSavedDocumentIsStoredWholeWithItsLedgerRow)
{
    checkASavedDocumentIsStoredWholeWithItsLedgerRow(makeSmallCompany);
}

TEST(SqliteBizObject, aRefusedDocumentNamesDocumentAndLineAndStoresNothing)
{
    checkARefusedDocumentNamesDocumentAndLineAndStoresNothing(makeSmallCompany);
}

TEST(SqliteBizObject, aFailureAfterTheFirstWritesRollsTheWholeDocumentBack)
{
    SmallCompany company;
    // The ledger row is the last write of a sales invoice: refusing it fails the save after the
    // header and lines are already inserted.
    company.exec("CREATE TRIGGER ledger_closed BEFORE INSERT ON AR_IV BEGIN SELECT RAISE(ABORT, 'ledger closed'); END;");
    // The server is opened after the trigger exists, so its connection sees the trigger on its
    // first insert.
    SqliteAccountingServer server(company.path(), kBritish);
    BizObject& object = server.bizObject("SL_IV");
    // goodDraft builds a header with two lines, as the counts after the retry show; the header and
    // line rows were inserted before the ledger row was refused, so the zero counts prove they
    // were undone with it.
    EXPECT_TRUE(saveError(object, goodDraft("SIV-1", "300-A0001")).contains("ledger closed"));
    EXPECT_EQ(count(server, "SL_IV"), 0);
    EXPECT_EQ(count(server, "SL_IVDTL"), 0);

    // The refused document is still there to be saved once the cause is gone.
    company.exec("DROP TRIGGER ledger_closed");
    // No new write before this save: the object still holds the refused document.
    object.save();
    EXPECT_EQ(count(server, "SL_IV"), 1);
    EXPECT_EQ(count(server, "SL_IVDTL"), 2);
    EXPECT_EQ(count(server, "AR_IV"), 1);
}

TEST(SqliteBizObject, newTakesTheNextNumberOfTheTypesSeries)
{
    checkNewTakesTheNextNumberOfTheTypesSeries(makeSmallCompany);
}

TEST(SqliteBizObject, aDocumentWhoseOwnNumberIsStoredInEitherColumnIsRefusedAsAlreadyStored)
{
    checkADocumentWhoseOwnNumberIsStoredInEitherColumnIsRefusedAsAlreadyStored(makeSmallCompany);
}

TEST(SqliteBizObject, aCompanyBusyForLongerThanItsTimeoutNamesTheFileAndTheDocumentAndStoresNothing)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kBritish);
    // The 200 ms timeout is what the message reports as 0.2 seconds.
    server.setBusyTimeout(200);
    BizObject& invoices = server.bizObject("SL_IV");
    // "<<New>>" asks for a number from the series, so the message names the document by its
    // DocNoEx, SIV7.
    Draft d = goodDraft("<<New>>", "300-A0001");
    put(d.header, "DocNoEx", "SIV7");
    {
        // Another clerk's program holds the write lock.
        SqliteDatabase other(company.path(), SqliteDatabase::Mode::OpenExisting);
        // BEGIN IMMEDIATE takes the write lock at once, so the save has to wait out the whole busy
        // timeout and then fail.
        other.exec("BEGIN IMMEDIATE");
        write(invoices, d);
        try {
            invoices.save();
            ADD_FAILURE() << "stored into a company another program was writing";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Sales invoice SIV7 was not stored: The company file %1 is busy: another "
                                               "program has been storing in it for 0.2 seconds. Try again when it has "
                                               "finished")
                                    .arg(company.path()));
            EXPECT_EQ(e.where().file, company.path());
            EXPECT_NE(e.databaseCode(), 0);
        }
        // Releasing the lock before leaving the block lets the retry below take it.
        other.exec("ROLLBACK");
    }
    // Once the other program is done the same document goes through.
    write(invoices, d);
    invoices.save();
    EXPECT_EQ(count(server, "SL_IV"), 1);
}

TEST(SqliteBizObject, linesWithoutAmountAreWorkedOutAndTheRoundingItemIsAlwaysAccepted)
{
    checkLinesWithoutAmountAreWorkedOutAndTheRoundingItemIsAlwaysAccepted(makeSmallCompany);
}

TEST(SqliteBizObject, textsAreReadInTheUsersDateAndNumberFormats)
{
    checkTextsAreReadInTheUsersDateAndNumberFormats(makeSmallCompany);
}

TEST(SqliteBizObject, dataSetsFollowTheDocumentsLifeCycle)
{
    checkDataSetsFollowTheDocumentsLifeCycle(makeSmallCompany);
}
