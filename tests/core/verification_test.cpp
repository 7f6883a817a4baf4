/*
 * Tests ImportSession::verify, once against a company file and once against a server company. A
 * run groups the sheet's lines into documents by number, asks a RecordingServer about each line's
 * company, item, unit and document number, and reports a checked flag for each document and a
 * status for each line; the server keeps the SQL it is sent, so tests can check what was asked,
 * and in which order. The fixture copies the shipped options into the company's folder before each
 * test and writes CSV sheets there; load builds a sheet in the column layout of a document type
 * and reads it into a new session. The cases cover duplicate numbers in either number column,
 * documents without a number, the company column option, record ranges that cut documents, runs
 * refused before any lookup, and control characters in key cells.
 */
#include "accounting_fixture.h"
#include "recordingserver.h"

#include "common/error.h"
#include "import/importsession.h"
#include "options/optionsstore.h"
#include "table/table.h"
#include "testfiles.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brovan::core;
using brovan::core::testing::RecordingServer;
using brovan::core::testing::CompanyKind;
using brovan::core::testing::SmallCompany;

namespace {

class VerificationTest : public ::testing::TestWithParam<CompanyKind> {
protected:
    // Members are built in declaration order: options and server both take their paths from
    // company, so company has to stay first.
    SmallCompany company{GetParam()};
    QString options = company.filePath("ProjectOptions");
    RecordingServer server{company.path()};

    void SetUp() override
    {
        // Each test starts from the shipped options; tests that call writeOption change only this
        // company's copy.
        brovan::test::copyShippedOptions(options);
    }

    QString write(const QString& name, const QByteArray& text) const
    {
        return brovan::test::writeFile(company.folder(), name, text);
    }

    // Lines of any type: the type's document column, both company columns, and one line per entry
    // of `lines` ("DOC,CUSTOMER,ITEM,UOM"; a fifth field makes it a discount line of that Line).
    // Lines are numbered through the whole sheet.
    std::unique_ptr<ImportSession> load(DocType type, const QStringList& lines, RecordRange range = {1, 0, false})
    {
        // Both company columns get the same value, so the customer or creditor code is found
        // whichever column the options choose.
        QByteArray text = (documentColumn(type) + ",CustomerCode,CreditorCode,Line,LineType,HLine,ItemCode,UOM\n").toUtf8();
        int line = 0;
        for (const QString& l : lines) {
            const QStringList f = l.split(',');
            // A fifth field marks a discount line: it gets no Line number, LineType 1 and the
            // fifth field as its HLine, while every other line takes the next number.
            const bool discount = f.size() > 4;
            text += QStringLiteral("%1,%2,%2,%3,%4,%5,%6,%7\n")
                        .arg(f[0], f[1], discount ? QString() : QString::number(++line), discount ? "1" : "0",
                             discount ? f[4] : QString(), f[2], f[3])
                        .toUtf8();
        }
        auto session = std::make_unique<ImportSession>(type, options, Locale::fromName("en_GB"));
        session->getFile(write("lines.csv", text));
        session->getData(0, range);
        return session;
    }

    static QStringList documents(const VerificationReport& r)
    {
        QStringList out;
        for (const auto& d : r.documents)
            out << QStringLiteral("%1 %2 %3 %4").arg(d.seq).arg(d.docNo, d.code.isEmpty() ? "-" : d.code, d.checked);
        return out;
    }
    static QStringList rows(const VerificationReport& r)
    {
        QStringList out;
        for (const auto& row : r.rows)
            out << QStringLiteral("%1 %2 %3 %4").arg(row.autoKey).arg(row.docNo, row.itemCode.isEmpty() ? "-" : row.itemCode, row.status);
        return out;
    }
};

// Each problem in a status ends with CRLF, so a line with two problems holds both, one after the
// other.
const QString crlf = "\r\n";

} // namespace

TEST_P(VerificationTest, linesAreGroupedIntoDocumentsAndEveryProblemIsNamedOnItsLine)
{
    // DUP-1 is stored in AR_IV beforehand, so the sheet's DUP-1 counts as already stored.
    company.exec("INSERT INTO AR_IV (DocNo) VALUES ('DUP-1')");
    auto s = load(DocType::SalesInvoice, {
                                             "IV2,300-B0001,BEV-0002,PCS",
                                             "IV1,300-A0001,BEV-0001,CTN",
                                             "iv1,NOPE,BEV-0001,PCS",
                                             "IV1,300-A0001,9551234500017,PCS",
                                             "iv1,NOPE,BEV-0002,PCS",
                                             "IV3,300-A0001,BEV-0002,CTN",
                                             "IV3,300-A0001,GHOST,",
                                             "IV3,300-A0001,,",
                                             "IV1,300-A0001,BEV-0001,,2",
                                             "DUP-1,300-A0001,BEV-0001,PCS",
                                             "DUP-1,300-A0001,GHOST,PCS",
                                         });
    // Nothing can be posted before a run has finished.
    EXPECT_FALSE(s->canPost());
    const VerificationReport report = s->verify(server);
    // After the run posting is allowed although some documents failed, so canPost does not depend
    // on every document passing.
    EXPECT_TRUE(s->canPost());
    // Numbers that differ in case are two documents; Seq follows code points, not the language.
    EXPECT_EQ(documents(report), QStringList({"1 DUP-1 300-A0001 F", "2 IV1 300-A0001 T", "3 IV2 300-B0001 T",
                                              "4 IV3 300-A0001 F", "5 iv1 - F"}));
    EXPECT_EQ(rows(report), QStringList({
                                "1 IV2 BEV-0002 Ok",
                                "2 IV1 BEV-0001 Ok",
                                "3 iv1 BEV-0001 Invalid Company Code" + crlf,
                                "4 IV1 BEV-0001 Ok",
                                "5 iv1 BEV-0002 Ok",
                                "6 IV3 BEV-0002 Invalid Item Code/UOM" + crlf,
                                "7 IV3 - Invalid Item Code/UOM" + crlf,
                                "8 IV3 - Ok",
                                "9 IV1 BEV-0001 Ok",
                                "10 DUP-1 BEV-0001 Duplicate Doc No" + crlf,
                                "11 DUP-1 - Duplicate Doc No" + crlf + "Invalid Item Code/UOM" + crlf,
                            }));

    // The lines follow the document chosen in the list, discount lines apart, as the window shows them.
    tuneGrid(*s);
    linkLinesToDocuments(*s);
    Table& docs = s->docNo();
    // Row 1 of the document list is IV1, the second by Seq.
    docs.setCurrent(1);
    Table& lines = s->data();
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.value(0, "AutoKey").toInteger(), 2);
    EXPECT_EQ(lines.value(1, "AutoKey").toInteger(), 4);
    lines.setCurrent(0);
    ASSERT_EQ(s->dataDisc().rowCount(), 1);
    EXPECT_EQ(s->dataDisc().value(0, "Status").toText(), "Ok");

    // A second run with nothing changed finds the same.
    const VerificationReport again = s->verify(server);
    EXPECT_EQ(documents(again), documents(report));
    EXPECT_EQ(rows(again), rows(report));
}

TEST_P(VerificationTest, aSheetNumberStoredInDocNoOrDocNoExIsADuplicateWhicheverTheOptionSays)
{
    struct Case {
        DocType type;
        const char* table;
    };
    for (const Case& c : {Case{DocType::SalesInvoice, "AR_IV"}, Case{DocType::SalesOrder, "SL_SO"},
                          Case{DocType::PurchaseOrder, "PH_PO"}, Case{DocType::PurchaseInvoice, "AP_PI"}}) {
        // The stored document has OWN-9 in DocNo and EXT-9 in DocNoEx, and the table is emptied
        // first so each type starts alone.
        company.exec(QStringLiteral("DELETE FROM %1; INSERT INTO %1 (DocNo, DocNoEx) VALUES ('OWN-9', 'EXT-9')").arg(c.table));
        // This local company hides the fixture member: inside the loop, company is the customer or
        // creditor code, not the company file.
        const QString company = isSalesFamily(c.type) ? "300-A0001" : "400-P0001";
        for (const char* useDocNoEx : {"0", "1"}) {
            SCOPED_TRACE(docTypeCode(c.type).toStdString() + " with -UseDocNoEx " + useDocNoEx);
            writeOption(options, docFamily(c.type) + "-UseDocNoEx", useDocNoEx, "Integer");
            auto s = load(c.type, {"OWN-9," + company + ",BEV-0001,PCS", "EXT-9," + company + ",BEV-0001,PCS",
                                   "NEW-1," + company + ",BEV-0001,PCS"});
            // Cleared so that only the statements of this run are looked at.
            server.statements.clear();
            const VerificationReport report = s->verify(server);
            // Both stored numbers are duplicates with either option, and NEW-1 alone is checked.
            EXPECT_EQ(documents(report), QStringList({"1 EXT-9 " + company + " F", "2 NEW-1 " + company + " T",
                                                      "3 OWN-9 " + company + " F"}));
            EXPECT_EQ(report.rows[0].status, kStatusDuplicateDocNo + crlf);
            EXPECT_EQ(report.rows[1].status, kStatusDuplicateDocNo + crlf);
            // The column the option names first, then the other one, each as the lookup writes it.
            const QString first = QString(useDocNoEx) == "1" ? "DocNoEx" : "DocNo";
            const QString second = QString(useDocNoEx) == "1" ? "DocNo" : "DocNoEx";
            QStringList asked;
            for (const QString& statement : std::as_const(server.statements))
                if (statement.contains("'NEW-1'"))
                    asked << statement;
            EXPECT_EQ(asked, QStringList({QStringLiteral("SELECT %1 FROM %2 WHERE %1='NEW-1'").arg(first, c.table),
                                          QStringLiteral("SELECT %1 FROM %2 WHERE %1='NEW-1'").arg(second, c.table)}));
        }
    }
}

TEST_P(VerificationTest, aDocumentWithoutANumberOfItsOwnIsNeverMarked)
{
    // Posted, "<<New>>" would take a new number of the series at every post; so would no number.
    auto s = load(DocType::SalesInvoice, {"<<new>>,300-A0001,BEV-0001,PCS", "<<new>>,300-A0001,BEV-0001,PCS",
                                          " <<New>> ,300-A0001,BEV-0001,PCS", ",300-A0001,BEV-0001,PCS",
                                          "IV1,300-A0001,BEV-0001,PCS"});
    server.statements.clear();
    const VerificationReport report = s->verify(server);
    // " <<New>> " is trimmed to "<<New>>", and the two "<<new>>" lines make one document; by code
    // point the empty number sorts first and "<<New>>" before "<<new>>".
    EXPECT_EQ(documents(report), QStringList({"1  300-A0001 F", "2 <<New>> 300-A0001 F", "3 <<new>> 300-A0001 F",
                                              "4 IV1 300-A0001 T"}));
    QStringList statuses;
    for (const auto& row : report.rows)
        statuses << row.docNo + ":" + row.status.trimmed();
    statuses.sort();
    EXPECT_EQ(statuses, QStringList({":Invalid Doc No", "<<New>>:Invalid Doc No", "<<new>>:Invalid Doc No",
                                     "<<new>>:Invalid Doc No", "IV1:Ok"}));
    // IV1 is the only number looked up in AR_IV; the documents without a number of their own are
    // refused without asking.
    for (const QString& statement : std::as_const(server.statements))
        if (statement.contains("FROM AR_IV")) {
            EXPECT_TRUE(statement.endsWith("='IV1'")) << "looked up an invalid number: " << statement.toStdString();
        }
}

TEST_P(VerificationTest, companyColumnFollowsTheOptionAndPurchasesSearchSupplierItemCodes)
{
    // With the option off the company comes from the distributor's own column.
    writeOption(options, "UseSupplierCode", "0", "Integer");
    const QByteArray text = "InvoiceNo,SupplierCode,CreditorCode,Line,ItemCode,UOM\n"
                            "PI-1,000111222333,WRONG,1,SUP-77,PCS\n"
                            "PI-1,000111222333,WRONG,2,BRV-10002,PCS\n";
    ImportSession s(DocType::PurchaseInvoice, options, Locale::fromName("en_GB"));
    s.getFile(write("pi.csv", text));
    s.getData(0, {1, 0, false});
    // The supplier item code SUP-77 is found as BEV-0002; BRV-10002 matches nothing, so the one
    // document is left unchecked.
    const VerificationReport report = s.verify(server);
    EXPECT_EQ(documents(report), QStringList({"1 PI-1 400-P0001 F"}));
    EXPECT_EQ(rows(report), QStringList({"1 PI-1 BEV-0002 Ok", "2 PI-1 - Invalid Item Code/UOM" + crlf}));
}

TEST_P(VerificationTest, aDocumentCutByTheRecordRangeIsNeverMarked)
{
    // IV1 is records 1 and 2, IV2 records 3 and 4, and IV3 record 5.
    const QStringList sheet = {"IV1,300-A0001,BEV-0001,PCS", "IV1,300-A0001,BEV-0001,PCS", "IV2,300-A0001,BEV-0001,PCS",
                               "IV2,300-A0001,BEV-0001,PCS", "IV3,300-A0001,BEV-0001,PCS"};
    struct Case {
        RecordRange range;
        QStringList documents;
    };
    const Case cases[] = {
        {{1, 1, true}, {"1 IV1 300-A0001 F"}},
        {{2, 3, true}, {"1 IV1 300-A0001 F", "2 IV2 300-A0001 F"}},
        {{3, 4, true}, {"1 IV2 300-A0001 T"}},
        {{5, 9, true}, {"1 IV3 300-A0001 T"}},
        {{1, 5, true}, {"1 IV1 300-A0001 T", "2 IV2 300-A0001 T", "3 IV3 300-A0001 T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("records %1 to %2").arg(c.range.from).arg(c.range.to).toStdString());
        auto s = load(DocType::SalesInvoice, sheet, c.range);
        const VerificationReport report = s->verify(server);
        EXPECT_EQ(documents(report), c.documents);
        // AutoKey starts at 1 for each range, whichever record the range starts at.
        EXPECT_EQ(report.rows.front().autoKey, 1);
        for (const auto& row : report.rows) {
            // A line is expected to be cut exactly when its document is listed unchecked, since
            // every company here is valid.
            const bool cut = c.documents.contains(QStringLiteral("%1 %2 300-A0001 F").arg(
                std::find_if(report.documents.begin(), report.documents.end(),
                             [&](const auto& d) { return d.docNo == row.docNo; })->seq).arg(row.docNo));
            EXPECT_EQ(row.status, cut ? kStatusCutByRange + crlf : kStatusOk);
        }
    }

    // A document whose lines lie apart in the sheet is cut by a range that leaves out any of
    // them, however far from the range's ends they are.
    const QStringList scattered = {"IV1,300-A0001,BEV-0001,PCS", "IV2,300-A0001,BEV-0001,PCS",
                                   "IV2,300-A0001,BEV-0001,PCS", "IV3,300-A0001,BEV-0001,PCS",
                                   "IV1,300-A0001,BEV-0001,PCS"};
    const Case apart[] = {
        {{1, 3, true}, {"1 IV1 300-A0001 F", "2 IV2 300-A0001 T"}},
        {{2, 4, true}, {"1 IV2 300-A0001 T", "2 IV3 300-A0001 T"}},
        {{3, 5, true}, {"1 IV1 300-A0001 F", "2 IV2 300-A0001 F", "3 IV3 300-A0001 T"}},
    };
    for (const Case& c : apart) {
        SCOPED_TRACE(QStringLiteral("apart, records %1 to %2").arg(c.range.from).arg(c.range.to).toStdString());
        EXPECT_EQ(documents(load(DocType::SalesInvoice, scattered, c.range)->verify(server)), c.documents);
    }
}

TEST_P(VerificationTest, aRunThatCannotStartOrIsStoppedLeavesNothingToPost)
{
    // No UOM and no company column of the chosen option: refused before anything is looked up.
    ImportSession bare(DocType::SalesInvoice, options, Locale::fromName("en_GB"));
    // The sheet has no UOM column and no customer column, which the default options ask for.
    bare.getFile(write("bare.csv", "SalesInvoiceCode,ExternalReferenceNo2,Line,LineType,HLine,ItemCode\nIV1,X,1,0,,A\n"));
    bare.getData(0, {1, 0, false});
    try {
        bare.verify(server);
        FAIL() << "verified a sheet without its company and unit columns";
    } catch (const Error& e) {
        // The refusal names each missing column and the option that chose the company column.
        EXPECT_TRUE(e.text().contains("CUSTOMERCODE, UOM")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("UseCustomerCode")) << e.text().toStdString();
    }
    EXPECT_TRUE(server.statements.isEmpty());
    // A refused run leaves nothing to post.
    EXPECT_FALSE(bare.canPost());

    auto s = load(DocType::SalesInvoice, {"IV1,300-A0001,BEV-0001,PCS", "IV2,300-A0001,BEV-0001,PCS"});
    s->verify(server);
    ASSERT_TRUE(s->canPost());
    // The options are read again at each run, so a value that is not a number fails the next one.
    writeOption(options, "SL-UseDocNoEx", "yes", "Integer");
    server.statements.clear();
    try {
        s->verify(server);
        FAIL() << "ran with an option that is not a number";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("SL-UseDocNoEx")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(options)) << e.text().toStdString();
    }
    // The failed run takes back the permission the earlier run gave.
    EXPECT_FALSE(s->canPost());
    // The options are read as the run starts: it stops before it asks anything.
    EXPECT_TRUE(server.statements.isEmpty());

    writeOption(options, "SL-UseDocNoEx", "0", "Integer");
    // With the option fixed, the same session runs and can post again.
    s->verify(server);
    EXPECT_TRUE(s->canPost());
}

TEST_P(VerificationTest, aControlCharacterInAKeyIsRefusedNamingTheCellWhereverItStands)
{
    // The same item, with and without a NUL, in either order; and in the other key columns.
    struct Case {
        const char* name;
        QByteArray lines;
        int row;
        const char* column;
        const char* code;
    };
    const QByteArray nul("\0", 1);
    const Case cases[] = {
        {"first", "IV1,300-A0001,1,BEV-" + nul + "0001,PCS\nIV1,300-A0001,2,BEV-0001,PCS\n", 2, "ITEMCODE", "0000"},
        {"after the same lookup", "IV1,300-A0001,1,BEV-0001,PCS\nIV1,300-A0001,2,BEV-" + nul + "0001,PCS\n", 3,
         "ITEMCODE", "0000"},
        {"in the unit", "IV1,300-A0001,1,BEV-0001,PC\x1bS\n", 2, "UOM", "001b"},
        {"in the customer", "IV1,300-A00\x7f" "01,1,BEV-0001,PCS\n", 2, "CUSTOMERCODE", "007f"},
        {"in the number", "IV\x02" "1,300-A0001,1,BEV-0001,PCS\n", 2, "SALESINVOICECODE", "0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSession s(DocType::SalesInvoice, options, Locale::fromName("en_GB"));
        s.getFile(write("ctl.csv", "SalesInvoiceCode,CustomerCode,Line,ItemCode,UOM,LineType,HLine\n" +
                                       QByteArray(c.lines).replace("\n", ",0,\n")));
        s.getData(0, {1, 0, false});
        try {
            s.verify(server);
            ADD_FAILURE() << "verified a control character";
        } catch (const Error& e) {
            // The row counts the header, so the first data line is row 2, and the column is named
            // in upper case.
            EXPECT_EQ(e.where().row, c.row);
            EXPECT_EQ(e.where().column, c.column);
            // The character is named by its code point in U+ form with four hex digits.
            EXPECT_TRUE(e.text().contains(QStringLiteral("U+%1").arg(c.code))) << e.text().toStdString();
        }
        EXPECT_FALSE(s.canPost());
    }
    // Tabs and line breaks are characters like any other: no match, no refusal.
    ImportSession s(DocType::SalesInvoice, options, Locale::fromName("en_GB"));
    // The quoted field keeps its tab, so the item text simply matches nothing.
    s.getFile(write("tab.csv", "SalesInvoiceCode,CustomerCode,Line,ItemCode,UOM,LineType,HLine\n"
                               "IV1,300-A0001,1,\"BEV\t0001\",PCS,0,\n"));
    s.getData(0, {1, 0, false});
    EXPECT_EQ(rows(s.verify(server)), QStringList({"1 IV1 - Invalid Item Code/UOM" + crlf}));
}

// Each test runs once per company kind, and companyKindName names the instance.
INSTANTIATE_TEST_SUITE_P(BothCompanies, VerificationTest,
                         ::testing::Values(CompanyKind::File, CompanyKind::Server),
                         brovan::core::testing::companyKindName);
