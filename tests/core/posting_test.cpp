/*
 * Posts import sheets into a company, running each test once for a file company and once for a
 * server company. Each test writes a sheet and loads it into an ImportSession through verified(),
 * which reads the sheet and verifies it against the fixture's server. The test then calls post()
 * over a range of documents and checks the report's per-document statuses and the rows read back
 * with query(). Options come from a copy of the shipped options file, which tests change with
 * writeOption before a session is made. Tests that switch locale reopen the server with the new
 * locale.
 */
#include "accounting_fixture.h"

#include "accounting/companytarget.h"
#include "common/error.h"
#include "import/importsession.h"
#include "import/marking.h"
#include "options/optionsstore.h"
#include "table/table.h"
#include "testfiles.h"

#include <QFile>

#include <xlsxwriter.h>
#include <gtest/gtest.h>

#include <utility>

using namespace brovan::core;
using brovan::core::testing::CompanyKind;
using brovan::core::testing::SmallCompany;

namespace {

// In the rows below, item lines have LineType 0 and a line number. Discount lines have LineType 1,
// and their HLine names the item line they belong to.
const char* const kSalesHeader =
    "SalesInvoiceCode,InvoiceDate,CustomerCode,Line,LineType,HLine,ItemCode,Quantity,UOM,UnitPrice,DiscountRate,TAX,"
    "NetAmount,TotalTaxAmount,RoundingAmount\n";

// Members are initialised in declaration order, so options can take its path from company, which
// is declared above it.
class PostingTest : public ::testing::TestWithParam<CompanyKind> {
protected:
    SmallCompany company{GetParam()};
    QString options = company.filePath("ProjectOptions");
    Locale locale = Locale::fromName("en_GB");
    std::unique_ptr<AccountingServer> server;

    void SetUp() override
    {
        // The shipped options are copied in before the server is opened, so each test starts from
        // them.
        brovan::test::copyShippedOptions(options);
        server = openCompanyTarget(company.path(), locale);
    }

    // Writes text as lines.csv in the company folder, then opens it with the given separator,
    // reads its data and verifies it against the fixture's server, leaving the session ready to
    // post.
    std::unique_ptr<ImportSession> verified(DocType type, const QByteArray& text, const QString& separator = ",")
    {
        const QString path = brovan::test::writeFile(company.folder(), "lines.csv", text);
        auto s = std::make_unique<ImportSession>(type, options, locale);
        s->getFile(path, separator);
        s->getData(0, {1, 0, false});
        s->verify(*server);
        return s;
    }

    // The rows of a query, each as its values joined by "|".
    QStringList query(const QString& sql) const
    {
        // Each field goes through toText, so an empty value shows as nothing between bars, as in
        // "IV1||300-A0001".
        const std::unique_ptr<Table> t = server->execute(sql);
        QStringList out;
        for (int r = 0; r < t->recordCount(); ++r) {
            QStringList values;
            for (int f = 0; f < t->fieldCount(); ++f)
                values << t->at(r, f).toText();
            out << values.join('|');
        }
        return out;
    }

    // A document the run has not reached keeps an empty status, which shows as, for instance,
    // "PI-1:".
    static QStringList statuses(const VerificationReport& r)
    {
        QStringList out;
        for (const auto& d : r.documents)
            out << d.docNo + ":" + d.status;
        return out;
    }
};

} // namespace

TEST_P(PostingTest, salesInvoicesArriveWithTheirLinesDiscountsAndRoundingAndAreNeverSentTwice)
{
    // IV1 has two item lines, each followed by discount lines. IV2 names an unknown customer, and
    // IV3 has a time after its date.
    auto s = verified(DocType::SalesInvoice,
                      QByteArray(kSalesHeader) +
                          "IV1,01/12/2026,300-A0001,1,0,,BEV-0001,2,CTN,10.00,, SR ,15.30,0.92,-0.02\n"
                          "IV1,01/12/2026,300-A0001,,1,1,BEV-0001,,,,10.00,,,,\n"
                          "IV1,01/12/2026,300-A0001,,1,1,BEV-0001,,,,5,,,,\n"
                          "IV1,01/12/2026,300-A0001,2,0,,9551234500017,1,PCS,4.00,,SR,3.70,0.22,-0.02\n"
                          "IV1,01/12/2026,300-A0001,,1,2,9551234500017,,,,7.50,,,,\n"
                          "IV2,02/12/2026,NOBODY,1,0,,BEV-0002,1,PCS,1.00,,ZR,1.00,0,0\n"
                          "IV3,03/12/2026 09:15,300-B0001,1,0,,BEV-0002,3,PCS,1.50,,ZR,4.50,0,0\n");
    // The two numbers bound the documents sent, counted in list order from 1; here 1 to 500 covers
    // all three.
    const VerificationReport report = s->post(*server, 1, 500);
    // IV2 is reported Fail and the run goes on to store IV3.
    EXPECT_EQ(statuses(report), QStringList({"IV1:Ok", "IV2:Fail", "IV3:Ok"}));
    // IV3's time is dropped, and the post and tax dates take the document date.
    EXPECT_EQ(query("SELECT DocNo, DocNoEx, Code, DocDate, PostDate, TaxDate, Description FROM SL_IV ORDER BY DocKey"),
              QStringList({"IV1||300-A0001|2026-12-01|2026-12-01|2026-12-01|Sales",
                           "IV3||300-B0001|2026-12-03|2026-12-03|2026-12-03|Sales"}));
    EXPECT_EQ(query("SELECT ItemCode, Qty, UOM, UnitPrice, Disc, Tax, Amount, TaxAmt FROM SL_IVDTL ORDER BY DocKey, Seq"),
              QStringList({"BEV-0001|2|CTN|10|10%+5%|SR|15.3|0.92",
                           "BEV-0001|1|PCS|4|7.5%|SR|3.7|0.22",
                           "RTN5Cents|1||-0.02|||-0.02|",
                           "BEV-0002|3|PCS|1.5||ZR|4.5|0"}));

    // A second click, or a second run over the same list, stores nothing more.
    EXPECT_EQ(statuses(s->post(*server, 1, 500)), QStringList({"IV1:Ok", "IV2:Fail", "IV3:Ok"}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM SL_IV"), QStringList({"2"}));
    // The document list still holds all three entries after the repeat.
    EXPECT_EQ(s->docNo().rowCount(), 3);
}

TEST_P(PostingTest, underDocNoExTheSeriesNumbersTheDocumentAndTheRangeLimitsWhatIsSent)
{
    writeOption(options, "PH-UseDocNoEx", "1", "Integer");
    writeOption(options, "PH-UseBrovanItemDesc", "1", "Integer");
    auto s = verified(DocType::PurchaseInvoice,
                      "InvoiceNo,GRNDate,CreditorCode,Line,ItemCode,ItemName,POQuantity,UOM,UnitCost,DiscountRate,NetAmount\n"
                      "PI-1,01/12/2026,400-P0001,1,SUP-77,Teh from the sheet,4,PCS,2.50,2.50,9.75\n"
                      "PI-1,01/12/2026,400-P0001,2,BEV-0001,Kopi,1,PCS,3,0,3\n"
                      "PI-2,02/12/2026,400-P0001,1,BEV-0001,Kopi,1,PCS,3,,3\n"
                      "PI-3,03/12/2026,400-P0001,1,BEV-0001,Kopi,1,PCS,3,,3\n");
    // Posting only document 2 sends PI-2, which takes the first series number, PI-000001. PI-1 and
    // PI-3 are not reached and keep an empty status.
    EXPECT_EQ(statuses(s->post(*server, 2, 2)), QStringList({"PI-1:", "PI-2:Ok", "PI-3:"}));
    // The run over 1 to 3 leaves three rows, so PI-2 is not stored again. PI-1 and PI-3 take
    // PI-000002 and PI-000003, and the sheet's numbers go into DocNoEx.
    EXPECT_EQ(statuses(s->post(*server, 1, 3)), QStringList({"PI-1:Ok", "PI-2:Ok", "PI-3:Ok"}));
    EXPECT_EQ(query("SELECT DocNo, DocNoEx, Description FROM PH_PI ORDER BY DocKey"),
              QStringList({"PI-000001|PI-2|Purchase", "PI-000002|PI-1|Purchase", "PI-000003|PI-3|Purchase"}));
    // Each purchase line carries its own rate; an empty or zero rate is no discount.
    EXPECT_EQ(query("SELECT ItemCode, Description, Qty, UnitPrice, Disc FROM PH_PIDTL WHERE DocKey = 2 ORDER BY Seq"),
              QStringList({"BEV-0002|Teh from the sheet|4|2.5|2.5%", "BEV-0001|Kopi|1|3|"}));
    // DocKey 1 is PI-2, stored first; its empty rate leaves Disc empty.
    EXPECT_EQ(query("SELECT Disc FROM PH_PIDTL WHERE DocKey = 1"), QStringList({""}));
}

TEST_P(PostingTest, aDocumentThatCannotBeSentStopsTheRunAndEarlierOnesStaySaved)
{
    auto s = verified(DocType::SalesInvoice, QByteArray(kSalesHeader) +
                                                 "IV1,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV2,01/12/2026,NOBODY,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV3,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV4,01/12/2026,300-A0001,1,0,,BEV-0001,x1,PCS,1,,SR,1,0,0\n");
    // Marked by hand, the unknown customer reaches the accounting system, which refuses it.
    markAllRows(s->docNo(), kMarked);
    // The run stops with an Error at IV2 after IV1 is stored; IV2 to IV4 are left unreached.
    EXPECT_THROW(s->post(*server, 1, 500), Error);
    EXPECT_EQ(statuses(s->report()), QStringList({"IV1:Ok", "IV2:", "IV3:", "IV4:"}));
    EXPECT_EQ(s->docNo().rowCount(), 4);   // the whole list shows again

    // With IV2 unmarked, the next run reports IV1 Ok without storing it twice, gives IV2 Fail,
    // stores IV3 and stops at IV4.
    markSelectedRows(s->docNo(), kUnmarked, {1});
    try {
        s->post(*server, 1, 500);
        FAIL() << "posted a quantity that is not a number";
    } catch (const Error& e) {
        // Row 5 counts the header as row 1, so IV4's line is the fifth row.
        EXPECT_EQ(e.text(), "Document IV4 was not posted: in row 5 of the sheet, column QUANTITY holds 'x1', which is not a number");
        EXPECT_EQ(e.where().row, 5);
    }
    EXPECT_EQ(statuses(s->report()), QStringList({"IV1:Ok", "IV2:Fail", "IV3:Ok", "IV4:"}));
    EXPECT_EQ(query("SELECT DocNo FROM SL_IV ORDER BY DocKey"), QStringList({"IV1", "IV3"}));
}

TEST_P(PostingTest, aSheetWithoutTheColumnsPostingReadsIsRefusedBeforeAnythingIsSent)
{
    // The sheet has Qty rather than Quantity and lacks OrderDate, UnitPrice and NetAmount, so
    // posting names what is missing and stores nothing.
    auto s = verified(DocType::SalesOrder, "SalesOrderCode,CustomerCode,Line,LineType,HLine,ItemCode,UOM,Qty\n"
                                           "SO1,300-A0001,1,0,,BEV-0001,PCS,1\n");
    try {
        s->post(*server, 1, 500);
        FAIL() << "posted without amounts";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("NETAMOUNT, ORDERDATE, QUANTITY or POQUANTITY, UNITPRICE or UNITCOST"))
            << e.text().toStdString();
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM SL_SO"), QStringList({"0"}));
    EXPECT_EQ(statuses(s->report()), QStringList({"SO1:"}));
}

TEST_P(PostingTest, aDateWhoseMonthIsAWordIsSentWholeWithoutItsTime)
{
    // Qt's C locale, a fresh machine's default, shows dates as "18 Nov 2026".
    locale = Locale::fromName("C");
    // The server is reopened so that it reads under the new locale too.
    server = openCompanyTarget(company.path(), locale);
    auto s = verified(DocType::SalesOrder,
                      "SalesOrderCode,OrderDate,CustomerCode,Line,LineType,HLine,ItemCode,Quantity,UOM,UnitPrice,NetAmount\n"
                      "SO1,18 Nov 2026,300-A0001,1,0,,BEV-0001,1,PCS,1,1\n"
                      "SO2,19 Nov 2026 14:05:09,300-A0001,1,0,,BEV-0001,1,PCS,1,1\n");
    // The worded date is accepted with or without a time, and only the date is stored.
    EXPECT_EQ(statuses(s->post(*server, 1, 500)), QStringList({"SO1:Ok", "SO2:Ok"}));
    EXPECT_EQ(query("SELECT DocDate FROM SL_SO ORDER BY DocKey"), QStringList({"2026-11-18", "2026-11-19"}));
}

TEST_P(PostingTest, aDocumentIsStoredOnceWhicheverNumberingEachPostUses)
{
    const QByteArray sheet = QByteArray(kSalesHeader) + "IV1,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                        "IV2,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n";
    // Each pass posts under one SL-UseDocNoEx value, then posts the same sheet again under the
    // other value.
    for (const auto& [first, second] : {std::pair{"0", "1"}, std::pair{"1", "0"}}) {
        SCOPED_TRACE(std::string("posted under ") + first + ", then under " + second);
        company.exec("DELETE FROM SL_IVDTL; DELETE FROM SL_IV; DELETE FROM AR_IV");
        writeOption(options, "SL-UseDocNoEx", first, "Integer");
        EXPECT_EQ(statuses(verified(DocType::SalesInvoice, sheet)->post(*server, 1, 500)), QStringList({"IV1:Ok", "IV2:Ok"}));

        writeOption(options, "SL-UseDocNoEx", second, "Integer");
        auto again = verified(DocType::SalesInvoice, sheet);
        // Verification under the other numbering already marks every row as a duplicate.
        for (const auto& row : again->report().rows)
            EXPECT_EQ(row.status, kStatusDuplicateDocNo + "\r\n");
        // Marked by hand, the accounting system still refuses them, and the run goes through.
        markAllRows(again->docNo(), kMarked);
        const VerificationReport report = again->post(*server, 1, 500);
        EXPECT_EQ(statuses(report), QStringList({"IV1:Duplicate Doc No", "IV2:Duplicate Doc No"}));
        // Nothing is saved the second time; both documents count as already stored, and the table
        // keeps two invoices.
        EXPECT_EQ(report.documentsSaved, 0);
        EXPECT_EQ(report.documentsAlreadyStored, 2);
        EXPECT_EQ(query("SELECT COUNT(*) FROM SL_IV"), QStringList({"2"}));
    }
}

TEST_P(PostingTest, aDocumentAnotherRunStoredMeanwhileIsRefusedAndTheRestIsPosted)
{
    auto s = verified(DocType::SalesInvoice, QByteArray(kSalesHeader) +
                                                 "IV1,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV2,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV3,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n");
    // Another clerk posts IV2 between this verification and this post.
    auto other = verified(DocType::SalesInvoice, QByteArray(kSalesHeader) +
                                                     "IV2,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n");
    // The other session stores IV2 after s was verified, so s's verification did not see it.
    other->post(*server, 1, 500);

    const VerificationReport report = s->post(*server, 1, 500);
    // The refused IV2 is reported as a duplicate and left unmarked, and the run still stores IV1
    // and IV3.
    EXPECT_EQ(statuses(report), QStringList({"IV1:Ok", "IV2:Duplicate Doc No", "IV3:Ok"}));
    EXPECT_EQ(report.documents[1].checked, kUnmarked);
    EXPECT_EQ(report.documentsSaved, 2);
    EXPECT_EQ(report.documentsAlreadyStored, 1);
    EXPECT_EQ(postedMessage(report, 1, 500), kPostedMessage);
    EXPECT_EQ(storedCountText(report), "2 documents stored, 1 refused as already stored by another run (Duplicate Doc No)");
    // By DocKey, IV2 comes first because the other run stored it before this run.
    EXPECT_EQ(query("SELECT DocNo FROM SL_IV ORDER BY DocKey"), QStringList({"IV2", "IV1", "IV3"}));
}

TEST_P(PostingTest, theOptionsAreReadOnceAsTheRunStartsAndANumberlessDocumentIsNeverSent)
{
    // Writes the option while the run is under way, as the Options dialog would.
    struct ChangingOption final : Progress {
        QString file;
        void start(int) override {}
        // At position 2 of the run, step() switches SL-UseDocNoEx to 1 in the options file.
        void step(int position) override
        {
            if (position == 2)
                writeOption(file, "SL-UseDocNoEx", "1", "Integer");
        }
        void finish() override {}
    } changing;
    changing.file = options;
    writeOption(options, "SL-UseDocNoEx", "0", "Integer");
    auto s = verified(DocType::SalesInvoice, QByteArray(kSalesHeader) +
                                                 "<<NEW>>,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV1,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n"
                                                 "IV2,01/12/2026,300-A0001,1,0,,BEV-0001,1,PCS,1,,SR,1,0,0\n");
    markAllRows(s->docNo(), kMarked);
    // Under DocNo numbering, <<NEW>> is refused as Invalid Doc No even though it was marked. IV1
    // and IV2 are stored with an empty DocNoEx, so the option written mid-run had no effect.
    EXPECT_EQ(statuses(s->post(*server, 1, 500, &changing)), QStringList({"<<NEW>>:Invalid Doc No", "IV1:Ok", "IV2:Ok"}));
    EXPECT_EQ(query("SELECT DocNo, DocNoEx FROM SL_IV ORDER BY DocKey"), QStringList({"IV1|", "IV2|"}));
}

TEST_P(PostingTest, aNumberNoAccountingSystemHoldsStopsItsDocumentInEveryColumnAndLocale)
{
    // IV1 is good; IV2 holds the bad number in one column at a time.
    const char* columns[] = {"Quantity", "UnitPrice", "NetAmount", "TotalTaxAmount", "RoundingAmount"};
    // Five columns, six bad values and two locales give 60 cases, each starting from emptied
    // tables.
    const char* bad[] = {"nan", "NaN", "inf", "-inf", "1e308", "-2e15"};
    for (const char* localeName : {"en_GB", "de_DE"}) {
        locale = Locale::fromName(localeName);
        server = openCompanyTarget(company.path(), locale);
        for (int column = 0; column < 5; ++column) {
            for (const char* number : bad) {
                SCOPED_TRACE(std::string(localeName) + " " + columns[column] + " " + number);
                company.exec("DELETE FROM SL_IVDTL; DELETE FROM SL_IV; DELETE FROM AR_IV");
                QStringList cells = {"1", "4", "4", "0", "0"};   // quantity, price, net, tax, rounding
                cells[column] = number;
                // The date is written in the locale's own format, so it verifies under either
                // locale.
                const QString date = locale.formatDate(QDate(2026, 12, 1));
                // Cells are separated by semicolons, so de_DE's decimal comma is not read as a
                // separator.
                auto s = verified(DocType::SalesInvoice,
                                  (QString(kSalesHeader).replace(',', ';') +
                                   "IV1;" + date + ";300-A0001;1;0;;BEV-0001;1;PCS;4;;SR;4;0;0\n"
                                   "IV2;" + date + ";300-A0001;1;0;;BEV-0001;" + cells[0] + ";PCS;" + cells[1] +
                                   ";;SR;" + cells[2] + ";" + cells[3] + ";" + cells[4] + "\n")
                                      .toUtf8(),
                                  ";");
                try {
                    s->post(*server, 1, 500);
                    ADD_FAILURE() << "posted " << number;
                } catch (const Error& e) {
                    // Row 3 is IV2's line, after the header and IV1. The finite values 1e308 and
                    // -2e15 are expected to be refused just as nan and inf are.
                    EXPECT_TRUE(e.text().startsWith(QStringLiteral("Document IV2 was not posted: in row 3 of the sheet, "
                                                                   "column %1 holds '%2', which is not an amount")
                                                        .arg(QString(columns[column]).toUpper(), number)))
                        << e.text().toStdString();
                    EXPECT_EQ(e.where().row, 3);
                }
                EXPECT_EQ(statuses(s->report()), QStringList({"IV1:Ok", "IV2:"}));
                // IV1, posted before the failure, stays stored with DocAmt 4 and one line.
                EXPECT_EQ(query("SELECT DocNo, DocAmt FROM SL_IV"), QStringList({"IV1|4"}));
                EXPECT_EQ(query("SELECT COUNT(*) FROM SL_IVDTL"), QStringList({"1"}));
            }
        }
    }
}

TEST_P(PostingTest, aDateIsSentWithItsCenturyHoweverTheSheetHoldsIt)
{
    // Date cells of a workbook, under a locale whose short date has a two-digit year.
    locale = Locale::fromName("en_US");
    server = openCompanyTarget(company.path(), locale);
    const QString book = company.filePath("dates.xlsx");
    {
        lxw_workbook* wb = workbook_new(book.toUtf8().constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* dateFormat = workbook_add_format(wb);
        // Built-in number format 14 makes these cells date cells in the workbook rather than text.
        format_set_num_format_index(dateFormat, 14);
        int c = 0;
        // The headers fill columns 0 to 10; column 5, HLine, is left blank in each data row.
        for (const char* h : {"SalesOrderCode", "OrderDate", "CustomerCode", "Line", "LineType", "HLine", "ItemCode",
                              "Quantity", "UOM", "UnitPrice", "NetAmount"})
            worksheet_write_string(ws, 0, lxw_col_t(c++), h, nullptr);
        // Both 1940 and 2050 must be stored with their full year, although the locale's short date
        // shows only two digits.
        lxw_datetime dates[] = {{1940, 1, 1, 0, 0, 0}, {2050, 6, 15, 0, 0, 0}};
        for (int r = 1; r <= 2; ++r) {
            worksheet_write_string(ws, lxw_row_t(r), 0, r == 1 ? "SO1" : "SO2", nullptr);
            worksheet_write_datetime(ws, lxw_row_t(r), 1, &dates[r - 1], dateFormat);
            worksheet_write_string(ws, lxw_row_t(r), 2, "300-A0001", nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 3, 1, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 4, 0, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 6, "BEV-0001", nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 7, 1, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 8, "PCS", nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 9, 1, nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 10, 1, nullptr);
        }
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    auto s = std::make_unique<ImportSession>(DocType::SalesOrder, options, locale);
    // No separator is passed for a workbook.
    s->getFile(book);
    s->getData(0, {1, 0, false});
    s->verify(*server);
    EXPECT_EQ(statuses(s->post(*server, 1, 500)), QStringList({"SO1:Ok", "SO2:Ok"}));
    EXPECT_EQ(query("SELECT DocDate FROM SL_SO ORDER BY DocKey"), QStringList({"1940-01-01", "2050-06-15"}));

    // Text dates of a delimited file: ISO with or without a time, or the locale's short date with
    // a two- or four-digit year. Anything else is an "Invalid Date" at verification, never sent.
    struct Case {
        const char* locale;
        const char* date;
        const char* stored;   // nullptr: Invalid Date
    };
    // For example, under en_GB "18/11/26" is stored as 2026-11-18, while "31/02/2026" and "" are
    // invalid; the C locale accepts "18 Nov 2026" but not "18/11/2026".
    const Case cases[] = {
        {"en_GB", "2026-11-18", "2026-11-18"},       {"en_GB", "2026-11-18 09:15", "2026-11-18"},
        {"en_GB", "18/11/2026", "2026-11-18"},       {"en_GB", "18/11/26", "2026-11-18"},
        {"en_GB", "18 Nov 2026", nullptr},           {"en_GB", "31/02/2026", nullptr},
        {"en_GB", "", nullptr},                      {"C", "2026-11-18T09:15:00", "2026-11-18"},
        {"C", "18 Nov 2026", "2026-11-18"},          {"C", "18/11/2026", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " '" + c.date + "'");
        company.exec("DELETE FROM SL_SODTL; DELETE FROM SL_SO");
        locale = Locale::fromName(c.locale);
        server = openCompanyTarget(company.path(), locale);
        auto t = verified(DocType::SalesOrder,
                          QByteArray("SalesOrderCode;OrderDate;CustomerCode;Line;LineType;HLine;ItemCode;Quantity;UOM;"
                                     "UnitPrice;NetAmount\nSO1;") +
                              c.date + ";300-A0001;1;0;;BEV-0001;1;PCS;1;1\n",
                          ";");
        const VerificationReport checked = t->report();
        // An invalid date leaves the document unmarked, so the post below sends nothing and SL_SO
        // stays empty.
        EXPECT_EQ(checked.rows[0].status, c.stored ? kStatusOk : kStatusInvalidDate + "\r\n");
        EXPECT_EQ(checked.documents[0].checked, c.stored ? kMarked : kUnmarked);
        t->post(*server, 1, 500);
        EXPECT_EQ(query("SELECT DocDate FROM SL_SO"), c.stored ? QStringList{c.stored} : QStringList{});
    }
}

TEST_P(PostingTest, theStepsWalkTheDocumentsWhateverTheGridsShowOrWhereTheyStand)
{
    // Lines of one document apart in the sheet, discount lines before their item line.
    const QByteArray sheet = QByteArray(kSalesHeader) +
                             "IV2,01/12/2026,300-A0001,,1,1,BEV-0001,,,,10,,,,\n"
                             "IV1,01/12/2026,300-A0001,1,0,,BEV-0002,1,PCS,2,,SR,2,0,0\n"
                             "IV2,01/12/2026,300-A0001,1,0,,BEV-0001,2,PCS,5,,SR,9,0,0\n"
                             "IV1,01/12/2026,300-A0001,2,0,,BEV-0001,1,PCS,3,,SR,3,0,-0.02\n";
    // Each call empties the tables, builds a new session over the sheet, and returns the statuses
    // followed by the stored lines, with the views scrambled or not.
    const auto run = [&](bool scrambleViews) {
        company.exec("DELETE FROM SL_IVDTL; DELETE FROM SL_IV; DELETE FROM AR_IV");
        const QString path = brovan::test::writeFile(company.folder(), "apart.csv", sheet);
        ImportSession s(DocType::SalesInvoice, options, locale);
        s.getFile(path);
        s.getData(0, {1, 0, false});
        // The views are scrambled before verify and again before post, so neither step may depend
        // on a view's order or filter.
        const auto scramble = [&] {
            if (!scrambleViews)
                return;
            // Views as a grid might leave them: nothing shown, another order, another current row.
            s.data().setOrder({"ItemCode"});
            s.data().setFilter([](const Table&, int) { return false; });
            s.dataDisc().setFilter([](const Table&, int) { return false; });
            s.docNo().setOrder({"DocNo"});
            // This filter keeps only records whose field 1 holds 2.
            s.docNo().setFilter([](const Table& t, int record) { return t.at(record, 1).toInteger() == 2; });
        };
        scramble();
        s.verify(*server);
        scramble();
        const VerificationReport posted = s.post(*server, 1, 500);
        QStringList out = statuses(posted);
        out << query("SELECT h.DocNo, d.ItemCode, d.Disc, d.Amount FROM SL_IV h JOIN SL_IVDTL d ON d.DocKey = h.DocKey "
                     "ORDER BY h.DocNo, d.Seq");
        return out;
    };
    // IV2's discount is attached to its item line although it comes first in the sheet. IV1's
    // lines keep their line order with one rounding line. Both runs must give this result.
    const QStringList expected = {"IV1:Ok", "IV2:Ok",
                                  "IV1|BEV-0002||2", "IV1|BEV-0001||3", "IV1|RTN5Cents||-0.02", "IV2|BEV-0001|10%|9"};
    EXPECT_EQ(run(false), expected);
    EXPECT_EQ(run(true), expected);
}

// Every PostingTest runs once per company kind, File and Server, named by companyKindName.
INSTANTIATE_TEST_SUITE_P(BothCompanies, PostingTest,
                         ::testing::Values(CompanyKind::File, CompanyKind::Server),
                         brovan::core::testing::companyKindName);
