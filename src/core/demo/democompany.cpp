/*
 * Builds the demo company in three passes that share one DemoRandom. It refuses to start when the
 * database or any sample file already exists, creates the schema and writes profile, master data
 * and credit notes in one transaction, then posts earlier invoices and orders through the
 * accounting server, and finally writes the sample workbooks and the CSV beside it. CreatedFiles
 * records each path before it is written, so an exception at any point removes what was made,
 * until keep() at the end. Every step draws from the same generator in a fixed order, so moving or
 * adding a draw changes everything generated after it.
 */
#include "demo/democompany.h"

#include "accounting/sqlite/companyschema.h"
#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "accounting/sqlite/sqlitetransaction.h"
#include "common/amount.h"
#include "common/error.h"
#include "demo/createdfiles.h"
#include "demo/demomasterdata.h"
#include "demo/demorandom.h"
#include "demo/demosamples.h"
#include "demo/samplefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace brovan::core {

namespace {

// Stored as the BuildNo of the SY_SERVER row.
constexpr int kBuildNo = 782;
// Also copied into the result, so the count reported is the count stored.
constexpr int kCreditNotes = 36;

void storeProfile(SqliteDatabase& db)
{
    db.exec(QStringLiteral(
        "INSERT INTO SY_PROFILE (CompanyName, Remark, Address) VALUES ('Nimbrel Trading Sdn Bhd', "
        "'Demo company for Brovan Import', 'Lot 12, Jalan Perusahaan 3, Kawasan Perindustrian Bukit Raja, "
        "41050 Klang, Selangor');"
        "INSERT INTO SY_SERVER (BuildNo) VALUES (%1);").arg(kBuildNo));
}

void storeCreditNotes(SqliteDatabase& db, const DemoMasterData& data, DemoRandom& random, const QDate& today)
{
    SqliteStatement s(db, QStringLiteral("INSERT INTO AR_CN (DocNo, DocNoEx, Code, DocDate, DocAmt) VALUES (?1, ?2, ?3, ?4, ?5)"));
    for (int i = 0; i < kCreditNotes; ++i) {
        // One prepared statement serves all 36 rows, reset before each new set of bindings.
        s.reset();
        // Numbers run CN-000001 to CN-000036, padded to six digits.
        s.bind(1, QStringLiteral("CN-%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        // About half carry an external number; the others store NULL rather than an empty text.
        if (random.chance(50))
            s.bind(2, QStringLiteral("RET-%1").arg(40000 + i * 13));
        else
            s.bindNull(2);
        s.bind(3, random.pick(data.customers).code);
        // About six a month over the last six months, oldest first.
        s.bind(4, today.addDays(-180 + i * 5 + random.between(0, 3)).toString(Qt::ISODate));
        // A whole number of cents divided by 100: 1500 gives 15.00.
        s.bind(5, random.between(1500, 150000) / 100.0);
        s.step();
    }
}

// Invoices and orders the company already had: some numbered by its own series, some imported
// earlier from the distributor under the numbers just below the sample files'.
int postEarlierDocuments(const QString& dbPath, const DemoMasterData& data, DemoRandom& random, const QDate& today)
{
    // Internal documents are dated in one fixed format, whatever the user's locale.
    const Locale british = Locale::fromName(QStringLiteral("en_GB"));
    SqliteAccountingServer server(dbPath, british);
    int posted = 0;
    struct Plan {
        DocType type;
        int ownSeries;
        const char* description;
    };
    // Each plan posts its own series first, then four imported documents: 10 sales invoices and 8
    // of each other type, 34 in all.
    for (const Plan& plan : {Plan{DocType::SalesInvoice, 6, "Sales"}, Plan{DocType::SalesOrder, 4, "Sales Order"},
                             Plan{DocType::PurchaseOrder, 4, "Purchase Order"},
                             Plan{DocType::PurchaseInvoice, 4, "Purchase"}}) {
        const bool sales = isSalesFamily(plan.type);
        const DemoNumbering numbering = demoNumbering(plan.type);
        BizObject& object = server.bizObject(docTypeCode(plan.type));
        const int imported = 4;
        for (int i = 0; i < plan.ownSeries + imported; ++i) {
            const bool ownSeries = i < plan.ownSeries;
            // Own-series documents start about 95 days back and step 9 days; imported ones are 50,
            // 46, 42 and 38 days back.
            const QDate date = ownSeries ? today.addDays(-95 + i * 9 + random.between(0, 2))
                                         : today.addDays(-50 + (i - plan.ownSeries) * 4);
            object.newDocument();
            BizDataSet& header = object.dataSet(QStringLiteral("MainDataSet"));
            if (ownSeries) {
                // Own-series documents get the text <<New>> as DocNo instead of a number; imported
                // ones carry an explicit number in both DocNo and DocNoEx.
                header.setText(QStringLiteral("DocNo"), QStringLiteral("<<New>>"));
            } else {
                // With a first sample number n, the four imported documents take n-4 to n-1.
                const QString number = numbering.number(numbering.first - imported + (i - plan.ownSeries));
                header.setText(QStringLiteral("DocNo"), number);
                header.setText(QStringLiteral("DocNoEx"), number);
            }
            header.setText(QStringLiteral("Code"), random.pick(sales ? data.customers : data.suppliers).code);
            // All three header dates hold the same day in the British format.
            for (const char* field : {"DocDate", "PostDate", "TaxDate"})
                header.setText(QLatin1String(field), british.formatDate(date));
            header.setText(QStringLiteral("Description"), QLatin1String(plan.description));
            // The header is posted before the detail data set is filled, and the document is saved
            // only after its last line.
            header.post();

            BizDataSet& lines = object.dataSet(QStringLiteral("cdsDocDetail"));
            const int count = random.between(1, 4);
            for (int l = 0; l < count; ++l) {
                const DemoItem& item = random.pick(data.items);
                const DemoUnit& unit = random.pick(item.units);
                const int qty = random.between(1, 12);
                // Prices scale by the unit's rate, using price for sales and cost for purchases:
                // an item at 2.50 sold by a BOX of 12 gives 30.00.
                const double price = roundCents((sales ? item.price : item.cost) * unit.rate);
                const double amount = roundCents(qty * price);
                lines.append();
                lines.setText(QStringLiteral("ItemCode"), item.code);
                lines.setNumber(QStringLiteral("Qty"), qty);
                lines.setText(QStringLiteral("UOM"), unit.uom);
                lines.setNumber(QStringLiteral("UnitPrice"), price);
                lines.setText(QStringLiteral("Tax"), item.tax);
                lines.setNumber(QStringLiteral("Amount"), amount);
                // Only items taxed SR carry tax, at 6% of the line amount: 10.00 gives 0.60.
                lines.setNumber(QStringLiteral("TaxAmt"), item.tax == QLatin1String("SR") ? roundCents(amount * 0.06) : 0.0);
                lines.post();
            }
            object.save();
            ++posted;
        }
    }
    return posted;
}

} // namespace

DemoCompanyResult createDemoCompany(const QString& dbPath, const Locale& locale, quint32 seed, const QDate& today)
{
    const QFileInfo dbInfo(dbPath);
    if (dbInfo.exists())
        throw Error(QStringLiteral("The file \"%1\" already exists; the demo company is never written over a file").arg(dbPath),
                    ErrorLocation::ofFile(dbPath));
    const QString samplesFolder = dbInfo.absoluteDir().filePath(QStringLiteral("samples"));
    const QDir samples(samplesFolder);
    const QStringList sampleNames = {"sales-invoices.xlsx", "sales-orders.xlsx", "purchase-orders.xlsx",
                                     "purchase-invoices.xlsx", "sales-invoices.csv"};
    // All existence checks come before anything is written, so a refusal leaves the disk
    // untouched.
    for (const QString& name : sampleNames)
        if (QFileInfo::exists(samples.filePath(name)))
            throw Error(QStringLiteral("The sample file \"%1\" already exists; it is never written over").arg(samples.filePath(name)),
                        ErrorLocation::ofFile(samples.filePath(name)));

    DemoRandom random(seed);
    const DemoMasterData data = generateDemoMasterData(random);

    CreatedFiles created;
    // Registered before SqliteDatabase creates it, so a failure while creating or filling the
    // database removes the partial file.
    created.file(dbInfo.absoluteFilePath());
    {
        SqliteDatabase db(dbPath, SqliteDatabase::Mode::CreateNew);
        createCompanySchema(db);
        SqliteTransaction transaction(db);
        storeProfile(db);
        storeDemoMasterData(db, data);
        storeCreditNotes(db, data, random, today);
        transaction.commit();
    }

    DemoCompanyResult result;
    result.databasePath = dbInfo.absoluteFilePath();
    result.samplesFolder = samples.absolutePath();
    result.customers = int(data.customers.size());
    result.suppliers = int(data.suppliers.size());
    // One more than the generated items: storeDemoMasterData also stores the rounding item.
    result.items = int(data.items.size()) + 1;
    result.creditNotes = kCreditNotes;
    // Called after the commit and before buildDemoSamples, whose draws from random follow this
    // step's.
    result.documents = postEarlierDocuments(dbPath, data, random, today);

    if (!samples.exists()) {
        if (!QDir().mkpath(samplesFolder))
            throw Error(QStringLiteral("Cannot create the folder \"%1\"").arg(samplesFolder), ErrorLocation::ofFile(samplesFolder));
        // Only a folder made here is registered for removal; a folder that already existed is left
        // alone.
        created.folder(samplesFolder);
    }
    for (const DemoSample& sample : buildDemoSamples(data, random, today)) {
        DemoSampleFile file;
        file.path = samples.filePath(sample.fileBase + QStringLiteral(".xlsx"));
        file.docType = docTypeCode(sample.type);
        file.documents = sample.documents;
        file.failures = sample.failures;
        // Registered before writing, so a workbook left half written by a failure is removed.
        created.file(file.path);
        writeXlsxSample(*sample.rows, file.path, sample.sheetName);
        result.samples.push_back(file);
        // Sales invoices are written a second time as CSV in the user's locale with a comma
        // separator; that entry reuses docType, documents and failures and changes only the path.
        if (sample.type == DocType::SalesInvoice) {
            file.path = samples.filePath(sample.fileBase + QStringLiteral(".csv"));
            created.file(file.path);
            writeCsvSample(*sample.rows, file.path, locale, QLatin1Char(','));
            result.samples.push_back(file);
        }
    }
    // Everything succeeded: from here the destructor of created leaves every file in place.
    created.keep();
    return result;
}

} // namespace brovan::core
