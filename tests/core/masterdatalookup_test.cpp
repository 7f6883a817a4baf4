/*
 * Checks how MasterDataLookup turns a key into a customer, supplier or item code, and how it tests
 * that a record or a stock unit exists. It runs against a recording server that keeps the text of
 * each statement sent. The tests check both the answer and the exact sequence of queries. Every
 * test runs once for a file company and once for a server company, on the same rows inserted in
 * SetUp.
 */
#include "accounting_fixture.h"
#include "recordingserver.h"

#include "common/error.h"
#include "common/text.h"
#include "import/masterdatalookup.h"

#include <gtest/gtest.h>

using namespace brovan::core;
using brovan::core::testing::RecordingServer;
using brovan::core::testing::CompanyKind;
using brovan::core::testing::SmallCompany;

namespace {

// SetUp adds customers and items whose keys sit in different columns, one per search step. It also
// adds two customers sharing one remark, values holding a quote, a percent sign or a backslash,
// and codes stored with trailing blanks, so each stopping point and each escaping rule has a row
// to hit.
class MasterDataLookupTest : public ::testing::TestWithParam<CompanyKind> {
protected:
    SmallCompany company{GetParam()};

    void SetUp() override
    {
        company.exec(QStringLiteral(R"SQL(
INSERT INTO AR_CUSTOMER (Code, CompanyName, REGISTERNO, BRN, BRN2, GSTNO, REMARK, BIZNATURE, COMPANYNAME2) VALUES
  ('300-R0001', 'Old Register', 'REG-1', NULL, NULL, NULL, NULL, NULL, NULL),
  ('300-N0001', 'New Register', NULL, NULL, 'REG-2', NULL, NULL, NULL, NULL),
  ('300-G0001', 'By GST', 'GST-1', NULL, NULL, 'GST-1', NULL, NULL, NULL),
  ('300-D0001', 'First Of Two', NULL, NULL, NULL, NULL, 'SHARED', NULL, NULL),
  ('300-D0002', 'Second Of Two', NULL, NULL, NULL, NULL, 'SHARED', NULL, NULL),
  ('300-Q0001', 'Quoted', NULL, NULL, NULL, NULL, NULL, NULL, 'O''Neil & Sons'),
  ('300-T0001  ', 'Padded', NULL, NULL, NULL, NULL, NULL, 'PADDED', NULL),
  ('300-P0001', 'Percent', NULL, NULL, NULL, NULL, NULL, NULL, '100%');
INSERT INTO ST_ITEM (Code, Remark1, Remark2, Shelf, Description2, Note) VALUES
  ('SNK-0001', 'It''s crisp', NULL, NULL, NULL, 'Promo 50% off'),
  ('SNK-0002', NULL, 'R2-KEY', NULL, NULL, 'abc'),
  ('SNK-0003', NULL, NULL, 'A-01', NULL, 'path C:\tmp\x'),
  ('SNK-0004', NULL, NULL, NULL, 'D2-KEY', NULL),
  ('SNK-0005   ', NULL, NULL, NULL, NULL, 'padded code');
)SQL"));
    }
};

// Builds the statement expected for one column of the company search. The key must already be a
// quoted SQL literal, so quote doubling is checked through quotedLiteral rather than spelled out
// here.
QString companyStatement(const QString& table, const QString& column, const QString& literal)
{
    return QStringLiteral("SELECT Code FROM %1 WHERE %2=%3").arg(table, column, literal);
}

} // namespace

TEST_P(MasterDataLookupTest, companySearchWalksTheColumnsOfTheServersBuildAndStopsAtTheFirstRow)
{
    struct Case {
        int build;
        QString key;
        QString table;
        QString code;
        QStringList columns; // the columns asked, in order
    };
    const QStringList all782 = {"Code", "BRN", "BRN2", "GSTNO", "REMARK", "BIZNATURE", "COMPANYNAME2"};
    const QStringList all781 = {"Code", "REGISTERNO", "GSTNO", "REMARK", "BIZNATURE", "COMPANYNAME2"};
    // The order of the searched columns depends on the build. Build 782 tries BRN and then BRN2,
    // and build 781 tries REGISTERNO; both then go on to GSTNO, REMARK, BIZNATURE and
    // COMPANYNAME2. The search stops at the first column that returns a row, so REG-1 is missed on
    // build 782 and REG-2 on build 781, each after running every statement. A trailing-blank code
    // comes back trimmed. A lone "%" or an empty key matches nothing.
    const Case cases[] = {
        {782, "300-A0001", "AR_Customer", "300-A0001", {"Code"}},
        {782, "201901000001", "AR_Customer", "300-A0001", {"Code", "BRN"}},
        {782, "REG-2", "AR_Customer", "300-N0001", {"Code", "BRN", "BRN2"}},
        {781, "REG-2", "AR_Customer", "", all781},
        {781, "REG-1", "AR_Customer", "300-R0001", {"Code", "REGISTERNO"}},
        {782, "REG-1", "AR_Customer", "", all782},
        // Found by its GST number only after the build's register columns came back empty.
        {782, "GST-1", "AR_Customer", "300-G0001", {"Code", "BRN", "BRN2", "GSTNO"}},
        {781, "GST-1", "AR_Customer", "300-G0001", {"Code", "REGISTERNO"}},
        {782, "000111222333", "AP_Supplier", "400-P0001", {"Code", "BRN", "BRN2", "GSTNO"}},
        // Two customers share the remark: the first row delivered wins, without a word.
        {782, "SHARED", "AR_Customer", "300-D0001", {"Code", "BRN", "BRN2", "GSTNO", "REMARK"}},
        {782, "O'Neil & Sons", "AR_Customer", "300-Q0001", all782},
        {782, "PADDED", "AR_Customer", "300-T0001", {"Code", "BRN", "BRN2", "GSTNO", "REMARK", "BIZNATURE"}},
        // A percent sign means itself.
        {782, "100%", "AR_Customer", "300-P0001", all782},
        {782, "%", "AR_Customer", "", all782},
        {782, "", "AR_Customer", "", all782},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " on build " + std::to_string(c.build));
        // A fresh server per case keeps the recorded statements to that one case.
        RecordingServer server(company.path());
        server.setBuildNo(c.build);
        MasterDataLookup lookup(server);
        EXPECT_EQ(lookup.getCompanyCode(c.key, c.table), c.code);
        QStringList expected;
        for (const QString& column : c.columns)
            expected << companyStatement(c.table, column, quotedLiteral(c.key));
        EXPECT_EQ(server.statements, expected);
    }
}

TEST_P(MasterDataLookupTest, itemSearchStepsThroughCodesBarCodesNotesAndPartnerCodes)
{
    struct Case {
        QString key;
        QString family;
        QString code;
        int statements;
    };
    // The count tells which step found the key: Code, Remark1, Remark2, Shelf, Description2, bar
    // code, note (seven), then the partner's item code (eight). The note step is a LIKE search, so
    // "%", "_" and the backslash are escaped to match only themselves. "50%" and "%" therefore
    // find the note "Promo 50% off", while "_" and "a_c" fall through to step eight. The family
    // decides whether the partner step searches customer or supplier codes.
    const Case cases[] = {
        {"BEV-0001", "SL", "BEV-0001", 1},
        {"It's crisp", "SL", "SNK-0001", 2},
        {"R2-KEY", "SL", "SNK-0002", 3},
        {"A-01", "PH", "SNK-0003", 4},
        {"D2-KEY", "SL", "SNK-0004", 5},
        {"9551234500017", "SL", "BEV-0001", 6},
        {"OLD-0001", "SL", "BEV-0001", 7},
        {"padded code", "SL", "SNK-0005", 7},
        // The wildcards of LIKE and its escape character match only themselves.
        {"50%", "SL", "SNK-0001", 7},
        {"%", "SL", "SNK-0001", 7},
        {"_", "SL", "", 8},
        {"a_c", "SL", "", 8},
        {"C:\\tmp", "SL", "SNK-0003", 7},
        // A customer's code for the sales family, a supplier's for any other.
        {"BRV-10002", "SL", "BEV-0002", 8},
        {"BRV-10002", "PH", "", 8},
        {"SUP-77", "PH", "BEV-0002", 8},
        {"SUP-77", "SL", "", 8},
        // Every note contains the empty text, so an empty or blank key skips the note step.
        {"", "SL", "", 7},
        {"  ", "PH", "", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + c.family.toStdString());
        RecordingServer server(company.path());
        MasterDataLookup lookup(server);
        EXPECT_EQ(lookup.getItemCode(c.key, c.family), c.code);
        EXPECT_EQ(server.statements.size(), c.statements);
    }
}

TEST_P(MasterDataLookupTest, statementsAreSentAsTheAccountingSystemExpectsThem)
{
    RecordingServer server(company.path());
    MasterDataLookup lookup(server);
    // PH searches partner codes with CType='S'. The spacing must match byte for byte: two blanks
    // after each table name, no blank after LIKE, and a trailing blank after the CType clause.
    // Quotes are doubled in every step, but % is escaped only inside the LIKE pattern.
    EXPECT_EQ(lookup.getItemCode("X'1%", "PH"), QString());
    EXPECT_EQ(server.statements, QStringList({
                                     "SELECT Code FROM ST_ITEM  WHERE Code='X''1%'",
                                     "SELECT Code FROM ST_ITEM  WHERE Remark1='X''1%'",
                                     "SELECT Code FROM ST_ITEM  WHERE Remark2='X''1%'",
                                     "SELECT Code FROM ST_ITEM  WHERE Shelf='X''1%'",
                                     "SELECT Code FROM ST_ITEM  WHERE Description2='X''1%'",
                                     "SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode='X''1%'",
                                     "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%X''1\\%%' ESCAPE '\\'",
                                     "SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='X''1%' AND CType='S' ",
                                 }));
    server.statements.clear();
    // The existence checks send the key untrimmed, as the leading blank in " BEV-0001" shows.
    EXPECT_TRUE(lookup.verifyRecord("AR_IV", "DocNo", "SIV'1") == false);
    EXPECT_TRUE(lookup.verifyStock(" BEV-0001", "PCS") == false);
    EXPECT_EQ(server.statements, QStringList({"SELECT DocNo FROM AR_IV WHERE DocNo='SIV''1'",
                                              "SELECT UOM FROM ST_ITEM_UOM WHERE CODE=' BEV-0001' AND UOM='PCS'"}));
}

TEST_P(MasterDataLookupTest, existenceTestsFindOnlyExactKeys)
{
    company.exec("INSERT INTO AR_IV (DocNo, DocNoEx) VALUES ('SIV-1', 'EXT-1')");
    RecordingServer server(company.path());
    MasterDataLookup lookup(server);
    // Matches are exact on both company kinds: a trailing blank on the unit or a change of letter
    // case is enough to find nothing.
    EXPECT_TRUE(lookup.verifyStock("BEV-0001", "CTN"));
    EXPECT_FALSE(lookup.verifyStock("BEV-0002", "CTN"));
    EXPECT_FALSE(lookup.verifyStock("BEV-0001", "CTN "));
    EXPECT_TRUE(lookup.verifyRecord("AR_IV", "DocNo", "SIV-1"));
    EXPECT_FALSE(lookup.verifyRecord("AR_IV", "DocNo", "EXT-1"));
    EXPECT_TRUE(lookup.verifyRecord("AR_IV", "DocNoEx", "EXT-1"));
    EXPECT_FALSE(lookup.verifyRecord("AR_IV", "DocNo", "siv-1"));
}

TEST_P(MasterDataLookupTest, rememberedAnswersAreReusedOnlyWithinOneLookupAndErrorsPassThrough)
{
    RecordingServer server(company.path());
    {
        // In Remembered mode the second identical question sends nothing, so the count stays at
        // the six statements of the first barcode hit.
        MasterDataLookup run(server, MasterDataLookup::Answers::Remembered);
        EXPECT_EQ(run.getItemCode("9551234500017", "SL"), "BEV-0001");
        EXPECT_EQ(run.getItemCode("9551234500017", "SL"), "BEV-0001");
        EXPECT_EQ(run.statementsRun(), 6);
    }
    // Master data changed between runs is seen by the next one.
    company.exec("DELETE FROM ST_ITEM_BARCODE");
    // Remembered answers belong to one lookup object only, so a new lookup sees the deleted bar
    // code.
    MasterDataLookup next(server, MasterDataLookup::Answers::Remembered);
    EXPECT_EQ(next.getItemCode("9551234500017", "SL"), QString());

    // Without Remembered, every call goes to the server, even an identical one.
    MasterDataLookup fresh(server);
    fresh.verifyStock("BEV-0001", "PCS");
    fresh.verifyStock("BEV-0001", "PCS");
    EXPECT_EQ(fresh.statementsRun(), 2);

    // A failing statement reaches the caller as Error; it is not reported as "not found".
    EXPECT_THROW(fresh.verifyRecord("NO_SUCH_TABLE", "DocNo", "X"), Error);
}

// Runs the suite once for each company kind and names each instance with companyKindName.
INSTANTIATE_TEST_SUITE_P(BothCompanies, MasterDataLookupTest,
                         ::testing::Values(CompanyKind::File, CompanyKind::Server),
                         brovan::core::testing::companyKindName);
