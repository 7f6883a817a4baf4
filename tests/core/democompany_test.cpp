/*
 * Tests createDemoCompany, which builds a SQLite company database from a seed and a date and
 * writes sample import files into a samples folder beside it. The tests open the database through
 * SqliteAccountingServer and check record counts, that lookup columns hold distinct values, the
 * units of each item, document totals and ledger entries, and the next document number. The sample
 * test replays the lookups of verification on the csv sample with local helpers (parseCsv,
 * firstCode, findItem, findCustomer) and compares the documents it refuses with those the result
 * lists. The last tests check that a seed fixes the output and that a failed run overwrites
 * nothing and leaves no company behind.
 */
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting/sqlite/sqlitebizobject.h"
#include "demo/democompany.h"

#include "common/error.h"
#include "common/text.h"
#include "table/table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// A fixed date, so that document and credit note dates can be checked against windows ending on it
// and a seed gives the same output on every run.
const QDate kToday(2024, 6, 15);

// What seed 1 on kToday makes, written out so that a fault in the generator's own account of it
// shows.
constexpr int kSeedOneCustomers = 300;
constexpr int kSeedOneSuppliers = 120;
constexpr int kSeedOneItems = 2521;
constexpr int kSeedOneDocuments = 34;
constexpr int kSeedOneCreditNotes = 36;

// What one sample file must hold: its document numbers in first-shown order, and for each one
// verification refuses, the reason text.
struct SampleExpectation {
    QStringList documents;            // in the order the file first shows them
    QMap<QString, QString> failures;  // document number -> why verification refuses it
};

// The sales invoices are written twice, as xlsx and as csv, with the same documents.
const SampleExpectation kSalesInvoices{
    {"SIV100101", "SIV100102", "SIV100103", "SIV100104", "SIV100105", "SIV100106", "SIV100107",
     "SIV100108", "SIV100109", "SIV100110", "SIV100111", "SIV100100", "SIV100112", "SIV100113"},
    {{"SIV100100", "document number SIV100100 is already in SL_IV and AR_IV"},
     {"SIV100103", "unknown customer 300-X9999 (reference BRV-C99999)"},
     {"SIV100106", "unknown item code BRV-99999 (UOM PCS)"},
     {"SIV100109", "item GRC-0328 has no unit CTN"}}};

// Expected content per sample file name. In each list one number sits out of sequence after the
// eleventh document; that is the one already in the database, and the other three failures are the
// third, sixth and ninth documents.
const QMap<QString, SampleExpectation> kSeedOneSamples{
    {"sales-invoices.xlsx", kSalesInvoices},
    {"sales-invoices.csv", kSalesInvoices},
    {"sales-orders.xlsx",
     {{"SOR100045", "SOR100046", "SOR100047", "SOR100048", "SOR100049", "SOR100050", "SOR100051",
       "SOR100052", "SOR100053", "SOR100054", "SOR100055", "SOR100044", "SOR100056", "SOR100057"},
      {{"SOR100044", "document number SOR100044 is already in SL_SO"},
       {"SOR100047", "unknown customer 300-X9999 (reference BRV-C99999)"},
       {"SOR100050", "unknown item code BRV-99999 (UOM PCS)"},
       {"SOR100053", "item HHC-0287 has no unit CTN"}}}},
    {"purchase-orders.xlsx",
     {{"BPO200019", "BPO200020", "BPO200021", "BPO200022", "BPO200023", "BPO200024", "BPO200025",
       "BPO200026", "BPO200027", "BPO200028", "BPO200029", "BPO200018", "BPO200030", "BPO200031"},
      {{"BPO200018", "document number BPO200018 is already in PH_PO"},
       {"BPO200021", "unknown supplier 400-X9999 (reference BRV-S99999)"},
       {"BPO200024", "unknown item code BRV-99999 (UOM PCS)"},
       {"BPO200027", "item SNK-0187 has no unit CTN"}}}},
    {"purchase-invoices.xlsx",
     {{"BPI300027", "BPI300028", "BPI300029", "BPI300030", "BPI300031", "BPI300032", "BPI300033",
       "BPI300034", "BPI300035", "BPI300036", "BPI300037", "BPI300026", "BPI300038", "BPI300039"},
      {{"BPI300026", "document number BPI300026 is already in PH_PI and AP_PI"},
       {"BPI300029", "unknown supplier 400-X9999 (reference BRV-S99999)"},
       {"BPI300032", "unknown item code BRV-99999 (UOM PCS)"},
       {"BPI300035", "item SNK-0163 has no unit CTN"}}}},
};

// Gives an empty array when the file cannot be opened, so a missing file shows as a content
// mismatch rather than an exception.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits delimited text with double-quote quoting; enough for the files the demo writes.
std::vector<QStringList> parseCsv(const QString& text, QChar separator)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote adds one quote to the cell and skips the second.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A closing quote only ends quoting; later characters before the separator still
                // join the same cell.
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote opens quoting anywhere in a cell, not only at its start.
            quoted = true;
        } else if (c == separator) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            // LF ends the row; a CR outside quotes is dropped, so CRLF and LF end rows alike,
            // while a CR inside quotes is kept.
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    // Rows are pushed only at a line break, so a last row without one is not returned.
    return rows;
}

// Runs the statement and gives the first column of the first row with blanks trimmed, or an empty
// string when there is no row; the lookups below rely on it stopping at the first row.
QString firstCode(AccountingServer& server, const QString& statement)
{
    auto t = server.execute(statement);
    return t->rowCount() ? trimBlanks(t->value(0, 0).toText()) : QString();
}

// The item search of verification, over the columns the demo fills.
QString findItem(AccountingServer& server, const QString& value)
{
    const QString literal = quotedLiteral(value);
    // Exact-match columns are tried in this order and the first that names an item wins, so a
    // value that is one item's code and another's remark maps to the first.
    for (const char* column : {"Code", "Remark1", "Remark2", "Shelf", "Description2"}) {
        const QString code = firstCode(server, QStringLiteral("SELECT Code FROM ST_ITEM  WHERE %1=%2").arg(QLatin1String(column), literal));
        if (!code.isEmpty())
            return code;
    }
    // Then the barcode table, then any item whose Note contains the value, then a customer item
    // code (CType 'C').
    for (const QString& statement : {"SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode=" + literal,
                                     "SELECT Code FROM ST_ITEM  WHERE Note LIKE" + quotedLiteral("%" + value + "%"),
                                     "SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode=" + literal + " AND CType='C' "}) {
        const QString code = firstCode(server, statement);
        if (!code.isEmpty())
            return code;
    }
    return {};
}

// The company search of verification on a build from 782 on.
QString findCustomer(AccountingServer& server, const QString& value)
{
    // Customer columns are tried in order, and the first match gives the customer code.
    for (const char* column : {"Code", "BRN", "BRN2", "GSTNO", "REMARK", "BIZNATURE", "COMPANYNAME2"}) {
        const QString code = firstCode(server, QStringLiteral("SELECT Code FROM AR_Customer WHERE %1=%2")
                                                   .arg(QLatin1String(column), quotedLiteral(value)));
        if (!code.isEmpty())
            return code;
    }
    return {};
}

class DemoCompany : public ::testing::Test {
protected:
    // Each test gets its own temporary folder; the test stops if it could not be made.
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    QString path(const QString& name) const { return mDir.filePath(name); }
    QTemporaryDir mDir;
};

} // namespace

TEST_F(DemoCompany, holdsAPlausibleCompanyWhoseLookupColumnsPointAtOneRecordEach)
{
    const DemoCompanyResult result = createDemoCompany(path("nimbrel.db"), Locale::fromName("en_GB"), 1, kToday);
    EXPECT_EQ(result.databasePath, QFileInfo(path("nimbrel.db")).absoluteFilePath());
    EXPECT_GE(result.customers, 200);
    EXPECT_GE(result.suppliers, 100);
    EXPECT_GE(result.items, 2000);
    // Beyond the lower bounds above, the exact seed-one counts must match both the result and the
    // tables.
    EXPECT_EQ(result.customers, kSeedOneCustomers);
    EXPECT_EQ(result.suppliers, kSeedOneSuppliers);
    EXPECT_EQ(result.items, kSeedOneItems);

    SqliteAccountingServer server(result.databasePath, Locale::fromName("en_GB"));
    // The build number is the one whose company search findCustomer follows.
    EXPECT_EQ(server.buildNo(), 782);
    auto profile = server.execute("SELECT * FROM SY_PROFILE");
    EXPECT_EQ(profile->value(0, "CompanyName").toText(), "Nimbrel Trading Sdn Bhd");
    EXPECT_FALSE(profile->value(0, "Remark").toText().isEmpty());

    const auto count = [&](const QString& sql) { return server.execute(sql)->value(0, 0).toInteger(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM AR_CUSTOMER"), kSeedOneCustomers);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AP_SUPPLIER"), kSeedOneSuppliers);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ST_ITEM"), kSeedOneItems);
    // The rounding item RTN5Cents has a unit UNIT, which the invoice saved in the next test relies
    // on.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ST_ITEM_UOM WHERE CODE='RTN5Cents' AND UOM='UNIT'"), 1);

    // Lookups stop at the first row, so a value shared by two records would map to the wrong one.
    for (const char* table : {"AR_CUSTOMER", "AP_SUPPLIER"}) {
        for (const char* column : {"REGISTERNO", "BRN", "BRN2", "GSTNO"}) {
            SCOPED_TRACE(QStringLiteral("%1.%2").arg(table, column).toStdString());
            // Each lookup column must be filled in more than ten records, so the uniqueness check
            // below has something to check.
            EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL").arg(table, column)), 10);
            // Counts the values that appear in more than one record; a shared value would make a
            // first-row lookup pick the wrong record.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT %2 FROM %1 WHERE %2 IS NOT NULL GROUP BY %2 HAVING COUNT(*) > 1)")
                                .arg(table, column)), 0);
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT BarCode FROM ST_ITEM_BARCODE GROUP BY BarCode HAVING COUNT(*) > 1)"), 0);
    // A company item code is unique within each CType, customer or supplier.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT 1 FROM ST_ITEM_COMPANY GROUP BY CompanyItemCode, CType HAVING COUNT(*) > 1)"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM_COMPANY WHERE CType='C'"), 100);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM_COMPANY WHERE CType='S'"), 100);
    EXPECT_GT(count("SELECT COUNT(*) FROM ST_ITEM WHERE Note IS NOT NULL"), 100);

    // One to three units per item, exactly one of them the base unit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ST_ITEM i WHERE NOT EXISTS (SELECT 1 FROM ST_ITEM_UOM u WHERE u.CODE = i.Code)"), 0);
    // In SQLite a comparison gives 0 or 1, so SUM(Rate = 1) counts an item's units with rate 1; an
    // item fails with more than three units or with other than exactly one such base unit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT CODE FROM ST_ITEM_UOM GROUP BY CODE HAVING COUNT(*) > 3 OR SUM(Rate = 1) <> 1)"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM (SELECT CODE FROM ST_ITEM_UOM GROUP BY CODE HAVING COUNT(*) = 3)"), 100);
}

TEST_F(DemoCompany, earlierDocumentsAreCompleteAndTheSeriesGoesOn)
{
    const DemoCompanyResult result = createDemoCompany(path("nimbrel.db"), Locale::fromName("en_GB"), 1, kToday);
    SqliteAccountingServer server(result.databasePath, Locale::fromName("en_GB"));
    const auto count = [&](const QString& sql) { return server.execute(sql)->value(0, 0).toInteger(); };

    qint64 documents = 0;
    for (const char* table : {"SL_IV", "SL_SO", "PH_PO", "PH_PI"}) {
        SCOPED_TRACE(table);
        const qint64 n = count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        EXPECT_GE(n, 4);
        documents += n;
        // Each header's amount is the sum of its lines.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 h WHERE abs(h.DocAmt - "
                                       "(SELECT SUM(Amount) FROM %1DTL d WHERE d.DocKey = h.DocKey)) > 0.005").arg(table)), 0);
    }
    EXPECT_EQ(documents, kSeedOneDocuments);
    EXPECT_EQ(result.documents, kSeedOneDocuments);
    // Sales and purchase invoices each have a ledger table; the two row counts must match, and so
    // must the count of header-ledger pairs agreeing on number, code, date and amount.
    for (const auto& [header, ledger] : {std::pair{"SL_IV", "AR_IV"}, std::pair{"PH_PI", "AP_PI"}}) {
        SCOPED_TRACE(ledger);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(ledger)), count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(header)));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 h JOIN %2 l ON l.DocNo = h.DocNo AND l.Code = h.Code "
                                       "AND l.DocDate = h.DocDate AND l.DocAmt = h.DocAmt").arg(header, ledger)),
                  count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(header)));
    }

    auto notes = server.execute("SELECT DocDate, DocAmt FROM AR_CN");
    EXPECT_EQ(notes->rowCount(), kSeedOneCreditNotes);
    EXPECT_EQ(result.creditNotes, kSeedOneCreditNotes);
    EXPECT_GE(notes->rowCount(), 24);
    QSet<int> months;
    for (int r = 0; r < notes->rowCount(); ++r) {
        const QDate date = notes->value(r, "DocDate").toDate();
        // Credit notes fall in the 190 days ending on kToday.
        EXPECT_TRUE(date > kToday.addDays(-190) && date <= kToday) << date.toString(Qt::ISODate).toStdString();
        EXPECT_GT(notes->value(r, "DocAmt").toDouble(), 0);
        // year * 12 + month gives each calendar month its own key; June 2024 is 2024 * 12 + 6 =
        // 24294.
        months.insert(date.year() * 12 + date.month());
    }
    EXPECT_GE(months.size(), 6);

    // The static_cast relies on the server handing out a SqliteBizObject for SL_IV.
    auto& invoices = static_cast<SqliteBizObject&>(server.bizObject("SL_IV"));
    invoices.newDocument();
    BizDataSet& header = invoices.dataSet("MainDataSet");
    // With DocNo <<New>>, the saved number is expected to be the next one of the IV- series, as
    // the check after save shows.
    header.setText("DocNo", "<<New>>");
    header.setText("Code", firstCode(server, "SELECT Code FROM AR_CUSTOMER"));
    header.setText("DocDate", "15/06/2024");
    BizDataSet& lines = invoices.dataSet("cdsDocDetail");
    lines.append();
    lines.setText("ItemCode", "RTN5Cents");
    lines.setNumber("Qty", 1);
    // A negative unit price on the rounding item, the amount the samples use for rounding.
    lines.setNumber("UnitPrice", -0.02);
    lines.post();
    invoices.save();
    // Counted after the save, so the count includes the new invoice; a count of 7 means IV-000007,
    // the number zero-padded to six digits.
    EXPECT_EQ(invoices.lastSavedDocNo(), QStringLiteral("IV-%1").arg(count("SELECT COUNT(*) FROM SL_IV WHERE DocNo LIKE 'IV-%'"), 6, 10, QLatin1Char('0')));
    // The line sets no UOM; the saved line must carry UNIT, the unit made for RTN5Cents.
    EXPECT_EQ(firstCode(server, "SELECT UOM FROM SL_IVDTL WHERE ItemCode='RTN5Cents'"), "UNIT");
}

TEST_F(DemoCompany, sampleFilesExistAndFailExactlyWhereTheResultSays)
{
    const Locale british = Locale::fromName("en_GB");
    const DemoCompanyResult result = createDemoCompany(path("nimbrel.db"), british, 1, kToday);
    EXPECT_EQ(result.samplesFolder, QFileInfo(path("samples")).absoluteFilePath());

    QStringList names;
    for (const DemoSampleFile& file : result.samples) {
        SCOPED_TRACE(file.path.toStdString());
        const QString name = QFileInfo(file.path).fileName();
        names << name;
        EXPECT_EQ(QFileInfo(file.path).absolutePath(), result.samplesFolder);
        const QByteArray bytes = readAll(file.path);
        if (file.path.endsWith(".xlsx")) {
            // An xlsx file is a zip archive and starts with the zip local header signature.
            EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
            EXPECT_GT(bytes.size(), 4000);
        }
        // An unknown file name gives an empty expectation, which then fails the size checks.
        const SampleExpectation expected = kSeedOneSamples.value(name);
        EXPECT_GE(expected.documents.size(), 10);
        EXPECT_LE(expected.documents.size(), 20);
        EXPECT_EQ(expected.failures.size(), 4);
        // Every refused document must also be one of the file's documents.
        for (const QString& failing : expected.failures.keys())
            EXPECT_TRUE(expected.documents.contains(failing)) << failing.toStdString();
        EXPECT_EQ(file.documents, expected.documents);
        EXPECT_EQ(file.failures, expected.failures);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"purchase-invoices.xlsx", "purchase-orders.xlsx", "sales-invoices.csv",
                                  "sales-invoices.xlsx", "sales-orders.xlsx"}));

    // Verify the delimited sales invoices against the company the way the import will.
    const auto csv = std::find_if(result.samples.begin(), result.samples.end(),
                                  [](const DemoSampleFile& f) { return f.path.endsWith(".csv"); });
    ASSERT_NE(csv, result.samples.end());
    const std::vector<QStringList> rows = parseCsv(QString::fromUtf8(readAll(csv->path)), QLatin1Char(','));
    ASSERT_GT(rows.size(), 20u);
    const QStringList header = rows.front();
    EXPECT_EQ(header, (QStringList{"SalesInvoiceCode", "InvoiceDate", "CustomerCode", "ExternalReferenceNo2", "Line",
                                   "LineType", "HLine", "ItemCode", "ItemName", "Quantity", "UOM", "UnitPrice",
                                   "DiscountRate", "Tax", "NetAmount", "TotalTaxAmount", "RoundingAmount"}));
    // Gives the named column of a row; a name missing from the header gives index -1, and value()
    // then returns an empty string.
    const auto col = [&](const QStringList& row, const char* name) { return row.value(header.indexOf(QLatin1String(name))); };

    SqliteAccountingServer server(result.databasePath, british);
    QSet<QString> failing;
    QStringList order;
    int roundingRows = 0;
    // Row 0 is the header.
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        ASSERT_EQ(row.size(), header.size()) << r;
        const QString docNo = col(row, "SalesInvoiceCode");
        // A number is added each time it differs from the row before, so a document whose rows are
        // split by others appears more than once.
        if (order.isEmpty() || order.back() != docNo)
            order << docNo;
        // Both company columns name the same customer, so the option choosing between them
        // changes nothing.
        const QString customer = findCustomer(server, col(row, "CustomerCode"));
        EXPECT_EQ(findCustomer(server, col(row, "ExternalReferenceNo2")), customer) << docNo.toStdString();
        // A customer that neither company column finds makes the document fail.
        if (customer.isEmpty())
            failing.insert(docNo);
        // A number already in AR_IV makes the document fail.
        if (!firstCode(server, "SELECT DocNo FROM AR_IV WHERE DocNo=" + quotedLiteral(docNo)).isEmpty())
            failing.insert(docNo);
        const QString item = findItem(server, col(row, "ItemCode"));
        if (!item.isEmpty()) {
            // A found item must carry, as Description, the name the file gives.
            EXPECT_EQ(firstCode(server, "SELECT Description FROM ST_ITEM WHERE Code=" + quotedLiteral(item)), col(row, "ItemName"));
        }
        const QString uom = col(row, "UOM");
        // A UOM that the item, or the raw code when no item was found, does not have makes the
        // document fail; so an unknown item code with a UOM also ends up failing.
        if (!isBlank(uom) && firstCode(server, QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=%1 AND UOM=%2")
                                                   .arg(quotedLiteral(item.isEmpty() ? col(row, "ItemCode") : item), quotedLiteral(uom))).isEmpty())
            failing.insert(docNo);

        EXPECT_TRUE(QDate::fromString(col(row, "InvoiceDate"), Qt::ISODate).isValid()) << col(row, "InvoiceDate").toStdString();
        for (const char* number : {"UnitPrice", "NetAmount", "DiscountRate", "RoundingAmount"})
            EXPECT_TRUE(british.parseNumber(col(row, number), nullptr)) << col(row, number).toStdString();
        // Exactly one row holds the -0.02 rounding amount.
        if (col(row, "RoundingAmount") == "-0.02")
            ++roundingRows;
    }
    const SampleExpectation& expected = kSalesInvoices;
    // The refused set must equal the keys of the expected failures, no more and no fewer.
    EXPECT_EQ(failing, QSet<QString>(expected.failures.keyBegin(), expected.failures.keyEnd()));
    EXPECT_EQ(roundingRows, 1);
    // Keeps each number at its first appearance, for comparison with the expected first-shown
    // order.
    QStringList firstShown;
    for (const QString& docNo : order)
        if (!firstShown.contains(docNo))
            firstShown << docNo;
    EXPECT_EQ(firstShown, expected.documents);
    // Some documents' rows are split by rows of others.
    EXPECT_GT(order.size(), expected.documents.size());
}

TEST_F(DemoCompany, delimitedSamplesAreWrittenInTheLocalesFormats)
{
    struct Case {
        const char* locale;
        const char* minusTwoCents;
    };
    // Each locale and how -0.02 must appear in its csv.
    for (const Case& c : {Case{"en_GB", "-0.02"}, Case{"de_DE", "-0,02"}}) {
        SCOPED_TRACE(c.locale);
        QTemporaryDir dir;
        const Locale locale = Locale::fromName(c.locale);
        const DemoCompanyResult result = createDemoCompany(dir.filePath("company.db"), locale, 1, kToday);
        const QString text = QString::fromUtf8(readAll(dir.filePath("samples/sales-invoices.csv")));
        // Rows end with CRLF, which parseCsv also reads.
        EXPECT_TRUE(text.contains("\r\n"));
        const std::vector<QStringList> rows = parseCsv(text, QLatin1Char(','));
        // Column positions are found by header name, not fixed.
        const int date = rows.front().indexOf("InvoiceDate");
        const int rounding = rows.front().indexOf("RoundingAmount");
        const int name = rows.front().indexOf("ItemName");
        bool quoteSurvived = false;
        for (size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), rows.front().size());
            // Dates in ISO form, which every locale reads.
            const QDate d = QDate::fromString(rows[r][date], Qt::ISODate);
            // Invoice dates fall within the 40 days ending on kToday.
            EXPECT_TRUE(d > kToday.addDays(-40) && d <= kToday) << rows[r][date].toStdString();
            double ignored = 0;
            EXPECT_TRUE(locale.parseNumber(rows[r][rounding], &ignored));
            // At least one item name must keep a double quote through the csv quoting.
            quoteSurvived = quoteSurvived || rows[r][name].contains('"');
        }
        // The number format follows the locale, so only the matching form of -0.02 is expected.
        EXPECT_TRUE(text.contains(QLatin1String(c.minusTwoCents)));
        EXPECT_TRUE(quoteSurvived);
    }
}

TEST_F(DemoCompany, theSameSeedGivesTheSameCompanyAndAnotherSeedAnother)
{
    // Hashes every cell of five tables, in a fixed row order, with '|' after each cell, so equal
    // content gives an equal hash.
    const auto fingerprint = [](const QString& dbPath) {
        SqliteAccountingServer server(dbPath, Locale::fromName("en_GB"));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const char* sql : {"SELECT * FROM AR_CUSTOMER ORDER BY Code", "SELECT * FROM ST_ITEM ORDER BY Code",
                                "SELECT * FROM ST_ITEM_UOM ORDER BY CODE, UOM", "SELECT * FROM SL_IVDTL ORDER BY DocKey, Seq",
                                "SELECT * FROM AR_CN ORDER BY DocKey"}) {
            auto t = server.execute(sql);
            for (int r = 0; r < t->rowCount(); ++r)
                for (int f = 0; f < t->fieldCount(); ++f)
                    hash.addData(t->value(r, f).toText().toUtf8() + '|');
        }
        return hash.result();
    };
    const Locale british = Locale::fromName("en_GB");
    // Each company gets its own folder, because the samples go beside the database and a second
    // run into one folder would meet existing sample files.
    QDir(mDir.path()).mkpath("a");
    QDir(mDir.path()).mkpath("b");
    QDir(mDir.path()).mkpath("c");
    createDemoCompany(path("a/company.db"), british, 7, kToday);
    createDemoCompany(path("b/company.db"), british, 7, kToday);
    createDemoCompany(path("c/company.db"), british, 8, kToday);
    EXPECT_EQ(fingerprint(path("a/company.db")), fingerprint(path("b/company.db")));
    EXPECT_EQ(readAll(path("a/samples/sales-invoices.csv")), readAll(path("b/samples/sales-invoices.csv")));
    // A different seed must change both the database and the samples.
    EXPECT_NE(fingerprint(path("a/company.db")), fingerprint(path("c/company.db")));
    EXPECT_NE(readAll(path("a/samples/sales-invoices.csv")), readAll(path("c/samples/sales-invoices.csv")));
}

TEST_F(DemoCompany, neverWritesOverAFileAndLeavesNothingBehindWhenItFails)
{
    const Locale british = Locale::fromName("en_GB");
    // An ASSERT in the lambda ends only the lambda, not the test.
    const auto writeFile = [](const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };

    // An existing company file.
    writeFile(path("taken.db"), "keep me");
    try {
        // The existing file must be refused, named in the error and left with its content.
        createDemoCompany(path("taken.db"), british, 1, kToday);
        FAIL() << "an existing file was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(path("taken.db"))) << e.text().toStdString();
    }
    EXPECT_EQ(readAll(path("taken.db")), "keep me");
    // The refusal came before any sample was written.
    EXPECT_FALSE(QFileInfo::exists(path("samples")));

    // An existing sample file: refused before the company is made.
    QDir(mDir.path()).mkpath("samples");
    // An existing sample file with the name the demo writes.
    writeFile(path("samples/sales-orders.xlsx"), "mine");
    EXPECT_THROW(createDemoCompany(path("new.db"), british, 1, kToday), Error);
    // The refusal comes before the company file is created.
    EXPECT_FALSE(QFileInfo::exists(path("new.db")));
    EXPECT_EQ(readAll(path("samples/sales-orders.xlsx")), "mine");

    // A failure halfway (a file stands where the samples folder should be) removes the company.
    QTemporaryDir other;
    // A plain file named samples blocks the folder, so the failure comes after the company file is
    // made.
    writeFile(other.filePath("samples"), "not a folder");
    EXPECT_THROW(createDemoCompany(other.filePath("company.db"), british, 1, kToday), Error);
    EXPECT_FALSE(QFileInfo::exists(other.filePath("company.db")));
    // Among the folder's files only the blocking one remains, so the company file made before the
    // failure is gone.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"samples"});
}
