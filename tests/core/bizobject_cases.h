/*
 * Shared test bodies for the accounting server's business objects, each taking a factory so one
 * body can run on more than one kind of company store. A body makes a fresh company per case and
 * may first insert rows straight through CaseCompany::exec. It then opens an AccountingServer,
 * fills a BizObject's header and line data sets from a Draft through write, and saves. Afterwards
 * it checks either the rows read back through execute or the Error's text and kind. saveError
 * turns one save into a comparable string, either "<saved>" or the error text.
 */
#pragma once
// The business object's cases, run on a company file and on a PostgreSQL company alike: the same
// documents draw the same refusals and messages, and store the same rows.

#include "accounting/accountingserver.h"
#include "common/error.h"
#include "common/locale.h"
#include "table/table.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace brovan::core::testing {

// A fresh small company (accounting_fixture.h's rows) of one kind, as the cases use it.
class CaseCompany {
public:
    // Virtual, so the unique_ptr a CompanyMaker returns destroys the concrete company.
    virtual ~CaseCompany() = default;
    // Runs statements straight on the company, beside the server under test.
    virtual void exec(const QString& sql) const = 0;
    // The caller owns the server; each case declares the company before the server, so the server
    // is destroyed first.
    virtual std::unique_ptr<AccountingServer> open(const Locale& locale) const = 0;
    // The DocNo under which the object's last save stored its document.
    virtual QString lastSavedDocNo(BizObject& object) const = 0;
};
using CompanyMaker = std::function<std::unique_ptr<CaseCompany>()>;

using Fields = std::vector<std::pair<QString, Value>>;

// A document as the posting step builds it: numbers through setNumber, everything else as text.
struct Draft {
    // Name/value pairs kept in the order given; the data set receives them in that order.
    Fields header;
    std::vector<Fields> lines;
};

// Finds the name exactly, with letter case; an existing entry keeps its place and takes the new
// value, and a new name goes at the end. put(line, "UOM", "") on a line holding CTN still sets
// UOM, now to an empty text.
inline void put(Fields& fields, const QString& name, Value value)
{
    for (auto& [n, v] : fields)
        if (n == name) {
            v = std::move(value);
            return;
        }
    fields.emplace_back(name, std::move(value));
}

inline void write(BizObject& object, const Draft& draft)
{
    // Only float values go through setNumber; every other value, including a null Value, is set as
    // its text form.
    const auto set = [](BizDataSet& ds, const Fields& fields) {
        for (const auto& [name, value] : fields) {
            if (value.isFloat())
                ds.setNumber(name, value.toDouble());
            else
                ds.setText(name, value.toText());
        }
    };
    // newDocument comes first: the data sets refuse field writes before it, as the life-cycle case
    // shows.
    object.newDocument();
    BizDataSet& header = object.dataSet("MainDataSet");
    set(header, draft.header);
    // The header is posted once. Each line is appended, filled and posted in turn, so a draft with
    // no lines never touches the detail set.
    header.post();
    BizDataSet& lines = object.dataSet("cdsDocDetail");
    for (const Fields& line : draft.lines) {
        lines.append();
        set(lines, line);
        lines.post();
    }
}

// A draft that saves for a known customer or supplier. Line amounts are 2 × 30 = 60 and 3 × 1.5 =
// 4.5, with tax 3.6 and 0.27. The dates are dd/MM/yyyy text as en_GB reads them.
inline Draft goodDraft(const QString& docNo, const QString& code)
{
    Draft d;
    d.header = {{"DocNo", docNo}, {"Code", code}, {"DocDate", "31/05/2024"}, {"PostDate", "31/05/2024"},
                {"TAXDATE", "31/05/2024"}, {"Description", "Sales"}};
    d.lines = {
        {{"ItemCode", "BEV-0001"}, {"Qty", 2.0}, {"UOM", "CTN"}, {"UnitPrice", 30.0}, {"TAX", "SR"},
         {"Amount", 60.0}, {"TaxAmt", 3.6}},
        {{"ItemCode", "BEV-0002"}, {"Qty", 3.0}, {"UOM", "PCS"}, {"UnitPrice", 1.5}, {"TAX", "SR"},
         {"Amount", 4.5}, {"TaxAmt", 0.27}},
    };
    return d;
}

inline QString saveError(BizObject& object, const Draft& draft)
{
    // Writing is inside the try too, so an Error raised while filling the data sets is returned
    // like a refused save; exceptions other than Error escape.
    try {
        write(object, draft);
        object.save();
    } catch (const Error& e) {
        return e.text();
    }
    return QStringLiteral("<saved>");
}

inline int count(AccountingServer& server, const QString& table)
{
    // The table name goes into the SQL as given; rows are counted by fetching them all.
    return server.execute("SELECT * FROM " + table)->rowCount();
}

inline QStringList column(const Table& t, const QString& field)
{
    // Text form of the field in row order; numbers come out without trailing zeros, e.g. 60 and
    // 4.5, as the expected lists show.
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, field).toText();
    return out;
}

// An inline variable, so every file that includes this header shares one object; it reads dates as
// dd/MM/yyyy and decimals with a point.
inline const Locale kBritish = Locale::fromName("en_GB");

inline void checkASavedDocumentIsStoredWholeWithItsLedgerRow(const CompanyMaker& makeCompany)
{
    struct Case {
        const char* type;
        const char* party;
        const char* ledger;
    };
    // Invoices write a ledger row and orders do not: SL_IV goes to AR_IV, PH_PI to AP_PI, and
    // SL_SO and PH_PO to neither.
    for (const Case& c : {Case{"SL_IV", "300-A0001", "AR_IV"}, Case{"SL_SO", "300-A0001", nullptr},
                          Case{"PH_PO", "400-P0001", nullptr}, Case{"PH_PI", "400-P0001", "AP_PI"}}) {
        SCOPED_TRACE(c.type);
        // A new company per case, so DOC-1 is free each time.
        const auto company = makeCompany();
        const auto opened = company->open(kBritish);
        AccountingServer& server = *opened;
        Draft draft = goodDraft("DOC-1", c.party);
        put(draft.lines[1], "UOM", "");   // the item's base unit
        BizObject& object = server.bizObject(c.type);
        write(object, draft);
        object.save();

        const QString table = QString::fromLatin1(c.type);
        auto header = server.execute("SELECT DocKey, DocNo, DocNoEx, Code, DocDate, PostDate, TaxDate, Description, DocAmt FROM " + table);
        ASSERT_EQ(header->rowCount(), 1);
        EXPECT_EQ(header->value(0, "DocNo").toText(), "DOC-1");
        // DocNoEx stays null when the draft never sets it.
        EXPECT_TRUE(header->value(0, "DocNoEx").isNull());
        EXPECT_EQ(header->value(0, "Code").toText(), c.party);
        for (const char* date : {"DocDate", "PostDate", "TaxDate"})
            EXPECT_EQ(header->value(0, date).toDate(), QDate(2024, 5, 31)) << date;
        EXPECT_EQ(header->value(0, "Description").toText(), "Sales");
        // 64.5 is the sum of the line amounts, 60 + 4.5; the line taxes are not added.
        EXPECT_DOUBLE_EQ(header->value(0, "DocAmt").toDouble(), 64.5);

        // The saved header's DocKey limits the lines to this document; the detail table is the
        // type's name followed by DTL.
        auto lines = server.execute(QStringLiteral("SELECT Seq, ItemCode, Description, Qty, UOM, UnitPrice, Tax, Amount, TaxAmt "
                                                   "FROM %1DTL WHERE DocKey=%2 ORDER BY Seq")
                                        .arg(table, header->value(0, "DocKey").toText()));
        EXPECT_EQ(column(*lines, "Seq"), (QStringList{"1", "2"}));
        EXPECT_EQ(column(*lines, "ItemCode"), (QStringList{"BEV-0001", "BEV-0002"}));
        // Lines without a description take the item's; a blank unit is the item's unit of rate 1.
        EXPECT_EQ(column(*lines, "Description"), (QStringList{"Kopi 3in1 (20x30g)", "Teh Tarik 3in1 (15x40g)"}));
        EXPECT_EQ(column(*lines, "UOM"), (QStringList{"CTN", "PCS"}));
        EXPECT_EQ(column(*lines, "Amount"), (QStringList{"60", "4.5"}));
        EXPECT_EQ(column(*lines, "TaxAmt"), (QStringList{"3.6", "0.27"}));
        EXPECT_EQ(column(*lines, "Tax"), (QStringList{"SR", "SR"}));

        // Both ledgers are read for every type: only the case's own ledger may hold a row, and it
        // repeats the header's number, party, date and amount.
        for (const char* ledger : {"AR_IV", "AP_PI"}) {
            auto rows = server.execute(QStringLiteral("SELECT DocNo, Code, DocDate, DocAmt FROM %1").arg(ledger));
            if (c.ledger && QLatin1String(ledger) == QLatin1String(c.ledger)) {
                ASSERT_EQ(rows->rowCount(), 1) << ledger;
                EXPECT_EQ(rows->value(0, "DocNo").toText(), "DOC-1");
                EXPECT_EQ(rows->value(0, "Code").toText(), c.party);
                EXPECT_EQ(rows->value(0, "DocDate").toDate(), QDate(2024, 5, 31));
                EXPECT_DOUBLE_EQ(rows->value(0, "DocAmt").toDouble(), 64.5);
            } else {
                EXPECT_EQ(rows->rowCount(), 0) << ledger;
            }
        }
    }
}

inline void checkARefusedDocumentNamesDocumentAndLineAndStoresNothing(const CompanyMaker& makeCompany)
{
    struct Case {
        const char* name;
        std::function<void(Draft&)> change;
        QString message;
    };
    // Each message names the document kind and number, then the position of the line from 1 when
    // the fault is on a line. The 1e308 message shows 1 followed by 78 zeros, then an ellipsis.
    const std::vector<Case> cases = {
        {"unknown customer", [](Draft& d) { put(d.header, "Code", "300-Z9999"); },
         "Sales invoice SIV-1: unknown customer '300-Z9999'"},
        {"supplier code on a sales document", [](Draft& d) { put(d.header, "Code", "400-P0001"); },
         "Sales invoice SIV-1: unknown customer '400-P0001'"},
        {"unknown item", [](Draft& d) { put(d.lines[1], "ItemCode", "BEV-9999"); },
         "Sales invoice SIV-1, line 2: unknown item 'BEV-9999'"},
        {"empty item", [](Draft& d) { put(d.lines[0], "ItemCode", ""); },
         "Sales invoice SIV-1, line 1: unknown item ''"},
        {"unit the item lacks", [](Draft& d) { put(d.lines[1], "UOM", "CTN"); },
         "Sales invoice SIV-1, line 2: item 'BEV-0002' has no unit 'CTN'"},
        {"unit in other letter case", [](Draft& d) { put(d.lines[0], "UOM", "ctn"); },
         "Sales invoice SIV-1, line 1: item 'BEV-0001' has no unit 'ctn'"},
        {"ISO date", [](Draft& d) { put(d.header, "DocDate", "2024-05-31"); },
         "Sales invoice SIV-1: cannot read the date '2024-05-31' in DocDate; the date format is dd/MM/yyyy"},
        {"no such day", [](Draft& d) { put(d.header, "TAXDATE", "31/02/2024"); },
         "Sales invoice SIV-1: cannot read the date '31/02/2024' in TaxDate; the date format is dd/MM/yyyy"},
        {"empty document date", [](Draft& d) { put(d.header, "DocDate", ""); },
         "Sales invoice SIV-1: the document has no date (DocDate)"},
        {"number used by an invoice", [](Draft& d) { put(d.header, "DocNo", "IV-000001"); },
         "Sales invoice IV-000001: the document number IV-000001 is already used in SL_IV"},
        {"number used in the ledger only", [](Draft& d) { put(d.header, "DocNo", "OLD-77"); },
         "Sales invoice OLD-77: the document number OLD-77 is already used in AR_IV"},
        {"empty number", [](Draft& d) { put(d.header, "DocNo", ""); },
         "Sales invoice without number: the document has no number (DocNo)"},
        {"no lines", [](Draft& d) { d.lines.clear(); }, "Sales invoice SIV-1: the document has no lines"},
        {"quantity that is not a number", [](Draft& d) { put(d.lines[0], "Qty", "two"); },
         "Sales invoice SIV-1, line 1: 'two' in Qty is not a number"},
        {"unreadable discount", [](Draft& d) { put(d.lines[1], "Disc", "10%+abc"); },
         "Sales invoice SIV-1, line 2: cannot read the discount '10%+abc'"},
        // Numbers no accounting system holds: stored, NaN would read back as no amount at all.
        {"NaN quantity", [](Draft& d) { put(d.lines[0], "Qty", std::numeric_limits<double>::quiet_NaN()); },
         "Sales invoice SIV-1, line 1: 'nan' in Qty is not a number"},
        {"infinite amount", [](Draft& d) { put(d.lines[1], "Amount", -std::numeric_limits<double>::infinity()); },
         "Sales invoice SIV-1, line 2: '-inf' in Amount is not a number"},
        {"amount of 1e308", [](Draft& d) { put(d.lines[1], "Amount", 1e308); },
         "Sales invoice SIV-1, line 2: 1" + QString(78, '0') + QChar(0x2026) +
             " in Amount is more than the accounting system holds"},
        {"NaN discount", [](Draft& d) { put(d.lines[1], "Disc", "nan%"); },
         "Sales invoice SIV-1, line 2: cannot read the discount 'nan%'"},
        {"worked-out amount beyond 1e15",
         [](Draft& d) {
             // 1e10 × 1e10 = 1e20, written out in the message as 1 followed by 20 zeros.
             put(d.lines[0], "Qty", 1e10);
             put(d.lines[0], "UnitPrice", 1e10);
             // A null Amount, so the amount is worked out from quantity and price rather than
             // taken.
             put(d.lines[0], "Amount", Value());
         },
         "Sales invoice SIV-1, line 1: the amount 100000000000000000000 is more than the accounting system holds"},
        {"total beyond 1e15",
         [](Draft& d) {
             // Each line alone is 9e14, below 1e15, but their sum is 1.8e15, so only the total
             // check refuses it.
             put(d.lines[0], "Amount", 9e14);
             put(d.lines[1], "Amount", 9e14);
         },
         "Sales invoice SIV-1: the document's total 1800000000000000 is more than the accounting system holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto company = makeCompany();
        // Seeds invoice IV-000001 with one line and its ledger row, plus a ledger-only OLD-77, for
        // the duplicate-number cases; after each refusal the counts must still be these seeded 1,
        // 1 and 2.
        company->exec("INSERT INTO SL_IV (DocNo, Code, DocDate, DocAmt) VALUES ('IV-000001', '300-A0001', '2024-01-02', 10);"
                      "INSERT INTO SL_IVDTL (DocKey, Seq, ItemCode, Amount) VALUES (1, 1, 'BEV-0001', 10);"
                      "INSERT INTO AR_IV (DocNo, Code, DocDate, DocAmt) VALUES ('IV-000001', '300-A0001', '2024-01-02', 10);"
                      "INSERT INTO AR_IV (DocNo, Code, DocDate, DocAmt) VALUES ('OLD-77', '300-A0001', '2023-01-02', 5);");
        const auto opened = company->open(kBritish);
        AccountingServer& server = *opened;
        Draft draft = goodDraft("SIV-1", "300-A0001");
        c.change(draft);
        // The whole message is compared, not just a part of it.
        EXPECT_EQ(saveError(server.bizObject("SL_IV"), draft), c.message);
        EXPECT_EQ(count(server, "SL_IV"), 1);
        EXPECT_EQ(count(server, "SL_IVDTL"), 1);
        EXPECT_EQ(count(server, "AR_IV"), 2);
    }
}

inline void checkNewTakesTheNextNumberOfTheTypesSeries(const CompanyMaker& makeCompany)
{
    const auto company = makeCompany();
    const auto opened = company->open(kBritish);
    AccountingServer& server = *opened;
    BizObject& invoices = server.bizObject("SL_IV");
    // DocNo <<New>> asks for the next number of the type's series. On success the number given is
    // read back through lastSavedDocNo, and on failure the error text is returned, so one EXPECT
    // checks either.
    const auto saveNew = [&](BizObject& object, const QString& docNoEx, const QString& code) {
        Draft d = goodDraft("<<New>>", code);
        put(d.header, "DocNoEx", docNoEx);
        const QString error = saveError(object, d);
        return error == "<saved>" ? company->lastSavedDocNo(object) : error;
    };

    EXPECT_EQ(saveNew(invoices, "SIV100101", "300-A0001"), "IV-000001");
    EXPECT_EQ(saveNew(invoices, "SIV100102", "300-A0001"), "IV-000002");
    auto stored = server.execute("SELECT DocNo, DocNoEx FROM AR_IV WHERE DocNo='IV-000002'");
    ASSERT_EQ(stored->rowCount(), 1);
    // The ledger row keeps the external number passed as DocNoEx.
    EXPECT_EQ(stored->value(0, "DocNoEx").toText(), "SIV100102");

    // A refused document names the number it would have had and leaves it unused.
    EXPECT_EQ(saveNew(invoices, "SIV100103", "300-Z9999"), "Sales invoice IV-000003 (SIV100103): unknown customer '300-Z9999'");
    // The refused save did not use up IV-000003, so the retry gets it.
    EXPECT_EQ(saveNew(invoices, "SIV100103", "300-A0001"), "IV-000003");

    // Numbers in the series' form move it on, in the header or the ledger; other forms do not.
    company->exec("INSERT INTO SL_IV (DocNo) VALUES ('IV-000041'), ('iv-000500'), ('IV-12A'), ('XIV-000900'), ('IV-000300 ');"
                  "INSERT INTO AR_IV (DocNo) VALUES ('IV-000077');");
    EXPECT_EQ(saveNew(invoices, "SIV100104", "300-A0001"), "IV-000078");

    // Each type has its own series.
    BizObject& orders = server.bizObject("SL_SO");
    BizObject& purchases = server.bizObject("PH_PI");
    // The order and purchase series start at 000001 although the invoice series is at 78.
    EXPECT_EQ(saveNew(orders, "SOR1", "300-A0001"), "SO-000001");
    EXPECT_EQ(saveNew(purchases, "BPI1", "400-P0001"), "PI-000001");
}

inline void checkADocumentWhoseOwnNumberIsStoredInEitherColumnIsRefusedAsAlreadyStored(const CompanyMaker& makeCompany)
{
    // The number a document comes with is DocNoEx when it has one, else DocNo; stored before in
    // DocNo or DocNoEx of the header table or of the ledger, it is the same document.
    struct Case {
        const char* stored;   // what the company holds already
        const char* docNo;
        const char* docNoEx;  // nullptr: not set
        const char* where;
    };
    // Each row stores K-1 in one of four places and submits K-1 either as DocNo or as DocNoEx
    // beside a placeholder DocNo; the message says "as DocNoEx" when the stored copy was found in
    // that column.
    const Case cases[] = {
        {"INSERT INTO SL_IV (DocNo) VALUES ('K-1')", "<<New>>", "K-1", "used in SL_IV"},
        {"INSERT INTO SL_IV (DocNo, DocNoEx) VALUES ('IV-000009', 'K-1')", "K-1", nullptr, "used as DocNoEx in SL_IV"},
        {"INSERT INTO AR_IV (DocNo, DocNoEx) VALUES ('IV-000009', 'K-1')", "<<new>>", "K-1", "used as DocNoEx in AR_IV"},
        {"INSERT INTO AR_IV (DocNo) VALUES ('K-1')", "K-1", nullptr, "used in AR_IV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto company = makeCompany();
        company->exec(c.stored);
        const auto opened = company->open(kBritish);
        AccountingServer& server = *opened;
        BizObject& invoices = server.bizObject("SL_IV");
        Draft d = goodDraft(c.docNo, "300-A0001");
        if (c.docNoEx)
            put(d.header, "DocNoEx", QString::fromLatin1(c.docNoEx));
        write(invoices, d);
        try {
            invoices.save();
            ADD_FAILURE() << "stored a document twice";
        } catch (const Error& e) {
            // The kind marks a duplicate: AlreadyStored here, while another refusal below must be
            // General.
            EXPECT_EQ(e.kind(), ErrorKind::AlreadyStored);
            EXPECT_TRUE(e.text().contains(QStringLiteral("the document number K-1 is already %1").arg(c.where)))
                << e.text().toStdString();
        }
        // Only the seeded row remains across the header and ledger tables.
        EXPECT_EQ(count(server, "SL_IV") + count(server, "AR_IV"), 1);
    }

    // A number differing only in letter case is another document; a refusal for any other reason
    // is not taken for a stored one.
    const auto company = makeCompany();
    company->exec("INSERT INTO SL_IV (DocNo, DocNoEx) VALUES ('IV-000009', 'K-1')");
    const auto opened = company->open(kBritish);
    AccountingServer& server = *opened;
    BizObject& invoices = server.bizObject("SL_IV");
    // k-1 differs from the stored K-1 only in letter case, so it saves.
    EXPECT_EQ(saveError(invoices, goodDraft("k-1", "300-A0001")), "<saved>");
    // A fresh number with an unknown customer: this refusal must not be reported as a stored
    // document.
    write(invoices, goodDraft("K-2", "300-Z9999"));
    try {
        invoices.save();
        ADD_FAILURE() << "stored an unknown customer";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::General);
    }
}

inline void checkLinesWithoutAmountAreWorkedOutAndTheRoundingItemIsAlwaysAccepted(const CompanyMaker& makeCompany)
{
    const auto company = makeCompany();   // the company has no item RTN5Cents
    const auto opened = company->open(kBritish);
    AccountingServer& server = *opened;
    Draft d = goodDraft("SIV-1", "300-A0001");
    // 100 less 10% is 90, and 5% off that gives 85.5; 4 × 2.5 = 10 less a flat 1 gives 9; the
    // rounding line is 1 × -0.02. The header total is 85.5 + 9 - 0.02 = 94.48.
    d.lines = {
        {{"ItemCode", "BEV-0001"}, {"Qty", 1.0}, {"UOM", "CTN"}, {"UnitPrice", 100.0}, {"Disc", "10%+5%"},
         {"Description", "Kopi, promo pack"}},
        {{"ItemCode", "BEV-0002"}, {"Qty", 4.0}, {"UOM", "PCS"}, {"UnitPrice", 2.5}, {"Disc", "1"}},
        {{"ItemCode", "RTN5Cents"}, {"Qty", 1.0}, {"UnitPrice", -0.02}, {"Disc", ""}, {"TAX", ""}},
    };
    BizObject& object = server.bizObject("SL_IV");
    write(object, d);
    object.save();

    auto lines = server.execute("SELECT ItemCode, Description, UOM, Disc, Amount FROM SL_IVDTL ORDER BY Seq");
    EXPECT_EQ(column(*lines, "Amount"), (QStringList{"85.5", "9", "-0.02"}));
    // The first line keeps its own description and the second takes the item's. The rounding line,
    // whose item the company lacks, keeps an empty description and unit.
    EXPECT_EQ(column(*lines, "Description"), (QStringList{"Kopi, promo pack", "Teh Tarik 3in1 (15x40g)", ""}));
    EXPECT_EQ(column(*lines, "UOM"), (QStringList{"CTN", "PCS", ""}));
    EXPECT_EQ(column(*lines, "Disc"), (QStringList{"10%+5%", "1", ""}));
    auto header = server.execute("SELECT DocAmt FROM SL_IV");
    EXPECT_DOUBLE_EQ(header->value(0, "DocAmt").toDouble(), 94.48);
}

inline void checkTextsAreReadInTheUsersDateAndNumberFormats(const CompanyMaker& makeCompany)
{
    struct Case {
        const char* locale;
        const char* date;
        const char* qty;
        const char* otherLocalesQty;
    };
    // Each locale reads its own date and decimal form, and the other locale's quantity must be
    // refused; de_DE reads the two-digit year 24 as 2024, as the stored date shows.
    for (const Case& c : {Case{"en_GB", "31/05/2024", "2.5", "2,5"}, Case{"de_DE", "31.05.24", "2,5", "2.5"}}) {
        SCOPED_TRACE(c.locale);
        const auto company = makeCompany();
        const auto opened = company->open(Locale::fromName(c.locale));
        AccountingServer& server = *opened;
        Draft d = goodDraft("SIV-1", "300-A0001");
        for (const char* field : {"DocDate", "PostDate", "TAXDATE"})
            put(d.header, field, c.date);
        put(d.lines[0], "Qty", c.otherLocalesQty);
        // This save is refused, so nothing is stored and the same company serves the second save.
        EXPECT_TRUE(saveError(server.bizObject("SL_IV"), d).contains("is not a number"));

        put(d.lines[0], "Qty", c.qty);
        // An empty Amount text lets 2.5 × 30 = 75 be worked out, as checked below.
        put(d.lines[0], "Amount", "");   // worked out from quantity and price
        EXPECT_EQ(saveError(server.bizObject("SL_IV"), d), "<saved>");
        auto stored = server.execute("SELECT h.DocDate, d.Qty, d.Amount FROM SL_IV h JOIN SL_IVDTL d ON d.DocKey = h.DocKey AND d.Seq = 1");
        ASSERT_EQ(stored->rowCount(), 1);
        EXPECT_EQ(stored->value(0, "DocDate").toDate(), QDate(2024, 5, 31));
        EXPECT_DOUBLE_EQ(stored->value(0, "Qty").toDouble(), 2.5);
        EXPECT_DOUBLE_EQ(stored->value(0, "Amount").toDouble(), 75.0);
    }
}

inline void checkDataSetsFollowTheDocumentsLifeCycle(const CompanyMaker& makeCompany)
{
    const auto company = makeCompany();
    const auto opened = company->open(kBritish);
    AccountingServer& server = *opened;
    BizObject& object = server.bizObject("PH_PO");
    BizDataSet& header = object.dataSet("MainDataSet");
    // Looked up in lower case; it still resolves to cdsDocDetail, the name the error text below
    // uses.
    BizDataSet& lines = object.dataSet("cdsdocdetail");

    // Header writes and save before newDocument, line writes before the first append, and append
    // on the header set all throw.
    EXPECT_THROW(header.setText("DocNo", "PO-1"), Error);   // before New
    EXPECT_THROW(object.save(), Error);
    object.newDocument();
    EXPECT_THROW(lines.setText("ItemCode", "BEV-0001"), Error);   // before the first append
    EXPECT_THROW(header.append(), Error);
    try {
        lines.append();
        // Price is not a field of the detail set; the message names the set in its own letter
        // case.
        lines.setNumber("Price", 1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), "Field 'Price' not found in cdsDocDetail");
    }

    // Field names in any letter case.
    header.setText("docno", "PO-1");
    header.setText("CODE", "400-P0001");
    header.setText("docdate", "01/06/2024");
    lines.setText("itemcode", "BEV-0002");
    lines.setText("uom", "PCS");
    lines.setText("tax", "TX");
    lines.setNumber("amount", 3);
    lines.post();
    object.save();
    auto stored = server.execute("SELECT h.DocNo, h.TaxDate, d.Tax FROM PH_PO h JOIN PH_PODTL d ON d.DocKey = h.DocKey");
    ASSERT_EQ(stored->rowCount(), 1);
    EXPECT_EQ(stored->value(0, "TaxDate").toDate(), QDate(2024, 6, 1));   // the document date stands in
    EXPECT_EQ(stored->value(0, "Tax").toText(), "TX");

    // A saved document is gone from the object: saving again does not store it twice.
    EXPECT_THROW(object.save(), Error);
    EXPECT_THROW(header.setText("DocNo", "PO-2"), Error);
    EXPECT_EQ(count(server, "PH_PO"), 1);
}

} // namespace brovan::core::testing
