/*
 * Builds the distributor's sample files for the demo company as in-memory tables, one per document
 * type, each holding fourteen documents drawn from the master data. buildDemoSamples runs a
 * SampleBuilder for each type in turn on the one shared DemoRandom, so the order of files fixes
 * which draws each file gets, and the same seed repeats every file. A builder first assembles each
 * document as groups of rows, an item line followed by its discount lines. It plants one refusal
 * in each chosen document and records it in failures. It then moves some groups to the end and
 * copies every row into a Table whose fields come from columnsOf.
 */
#include "demo/demosamples.h"

#include "common/amount.h"
#include "demo/demomasterdata.h"
#include "demo/demorandom.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace brovan::core {

namespace {

using Row = std::vector<Value>;
using Group = std::vector<Row>;   // an item line and its discount lines

// Fourteen documents per file. The special indices below must stay under this, and the dates count
// back two days per document from it.
constexpr int kDocuments = 14;
// The documents that verification refuses, one reason each, and the one with a rounding amount.
constexpr int kUnknownParty = 2;
// The unknown item is on the second line of document 5, which always exists because every document
// has at least two item lines.
constexpr int kUnknownItem = 5;
// The missing unit is put on the last item line of document 8.
constexpr int kMissingUnit = 8;
// Document 11 takes the number first - 1 and does not advance the counter, so documents 12 and 13
// continue at first + 11 and first + 12.
constexpr int kDuplicate = 11;
// Only sales invoices get the rounding amount, on the last item line of document 1.
constexpr int kRounding = 1;
// Documents whose first line the file shows after all the others, as distributors' exports do
// when a line was added later.
constexpr int kMovedLines[] = {4, 7, 12};

// Written in place of the item's value on the unknown-item line, with a fixed name, unit PCS and
// price 12.90.
const QString kUnknownItemCode = QStringLiteral("BRV-99999");
// The unit put on the missing-unit line at rate 24; pickItem only offers items that lack it.
const QString kMissingUom = QStringLiteral("CTN");

// One column of a layout: its header name and the field type its cells are written as.
struct Column {
    const char* name;
    FieldType type;
};

// Returns a layout's columns in file order. build reads the first column as the document number
// and the second as the date by position, so both must stay first. Sales invoices and orders share
// seventeen columns, and only the first two names differ. Purchase invoices and credit notes fall
// through to the thirteen-column purchase invoice layout.
std::vector<Column> columnsOf(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice:
    case DocType::SalesOrder: {
        const bool invoice = type == DocType::SalesInvoice;
        return {{invoice ? "SalesInvoiceCode" : "SalesOrderCode", FieldType::Text},
                {invoice ? "InvoiceDate" : "OrderDate", FieldType::Date},
                {"CustomerCode", FieldType::Text}, {"ExternalReferenceNo2", FieldType::Text},
                {"Line", FieldType::Integer}, {"LineType", FieldType::Integer}, {"HLine", FieldType::Integer},
                {"ItemCode", FieldType::Text}, {"ItemName", FieldType::Text}, {"Quantity", FieldType::Integer},
                {"UOM", FieldType::Text}, {"UnitPrice", FieldType::Float}, {"DiscountRate", FieldType::Float},
                {"Tax", FieldType::Text}, {"NetAmount", FieldType::Float}, {"TotalTaxAmount", FieldType::Float},
                {"RoundingAmount", FieldType::Float}};
    }
    case DocType::PurchaseOrder:
        return {{"PurchaseOrderNo", FieldType::Text}, {"OrderDate", FieldType::Date},
                {"SupplierCode", FieldType::Text}, {"CreditorCode", FieldType::Text},
                {"Line", FieldType::Integer}, {"ItemCode", FieldType::Text}, {"ItemName", FieldType::Text},
                {"POQuantity", FieldType::Integer}, {"UOM", FieldType::Text}, {"UnitCost", FieldType::Float},
                {"Tax", FieldType::Text}, {"NetAmount", FieldType::Float}, {"TotalTaxAmount", FieldType::Float}};
    case DocType::PurchaseInvoice:
    case DocType::CreditNote:
        break;
    }
    return {{"InvoiceNo", FieldType::Text}, {"GRNDate", FieldType::Date},
            {"SupplierCode", FieldType::Text}, {"CreditorCode", FieldType::Text},
            {"Line", FieldType::Integer}, {"ItemCode", FieldType::Text}, {"ItemName", FieldType::Text},
            {"Quantity", FieldType::Integer}, {"UOM", FieldType::Text}, {"UnitPrice", FieldType::Float},
            {"Tax", FieldType::Text}, {"NetAmount", FieldType::Float}, {"TotalTaxAmount", FieldType::Float}};
}

// What the file calls the item: its code, a bar code, or the trading partner's code for it.
QString itemValue(const DemoItem& item, bool sales, DemoRandom& random)
{
    // A roll of 0 to 44 gives the item code, and 45 to 69 gives a bar code when the item has any.
    // Any other roll, or a bar code roll on an item without bar codes, falls to the distributor's
    // code, then for sales the customer's code, then the item code.
    const int roll = random.between(0, 99);
    if (roll < 45)
        return item.code;
    if (roll < 70 && !item.barcodes.isEmpty())
        return random.pick(std::vector<QString>(item.barcodes.begin(), item.barcodes.end()));
    // The distributor's own code is kept as both a customer's and a supplier's code, so it is
    // found whichever partner type the lookup asks for.
    if (!item.distributorCode.isEmpty())
        return item.distributorCode;
    // Purchases skip the supplier's own code, so supplierCode never appears as an item value in
    // these samples.
    if (sales && !item.customerCode.isEmpty())
        return item.customerCode;
    return item.code;
}

// Keeps references to the master data and the random source, so both must outlive it;
// buildDemoSamples uses each builder for a single build.
class SampleBuilder {
public:
    SampleBuilder(DocType type, const DemoMasterData& data, DemoRandom& random, const QDate& today)
        : mType(type), mSales(isSalesFamily(type)), mData(data), mRandom(random), mToday(today),
          mColumns(columnsOf(type))
    {
    }

    DemoSample build();

private:
    // Every cell starts as a default Value, and cells a row never sets stay that way in the table.
    Row newRow() const { return Row(mColumns.size()); }
    // Columns that this type's file does not have (discounts on purchases) are left out quietly,
    // so one line builder serves all four layouts.
    void set(Row& row, const char* column, Value value) const
    {
        for (size_t i = 0; i < mColumns.size(); ++i)
            if (qstrcmp(mColumns[i].name, column) == 0) {
                row[i] = std::move(value);
                return;
            }
    }
    // A random item not yet on the document that satisfies the wish.
    const DemoItem& pickItem(const std::vector<const DemoItem*>& taken, const std::function<bool(const DemoItem&)>& wish);

    DocType mType;
    bool mSales;
    const DemoMasterData& mData;
    DemoRandom& mRandom;
    QDate mToday;
    std::vector<Column> mColumns;
};

const DemoItem& SampleBuilder::pickItem(const std::vector<const DemoItem*>& taken,
                                        const std::function<bool(const DemoItem&)>& wish)
{
    // Draws until an item is both new to the document and accepted by the wish, comparing
    // addresses within mData.items. Nothing bounds the loop, so the master data must hold such an
    // item, such as one whose description has a double quote for document 0, or one without CTN
    // for document 8.
    for (;;) {
        const DemoItem& item = mRandom.pick(mData.items);
        if (std::find(taken.begin(), taken.end(), &item) == taken.end() && wish(item))
            return item;
    }
}

DemoSample SampleBuilder::build()
{
    DemoSample sample;
    sample.type = mType;
    const DemoNumbering numbering = demoNumbering(mType);
    const char* const docColumn = mColumns[0].name;
    const char* const dateColumn = mColumns[1].name;
    // Sales files put the party code in CustomerCode and its reference in ExternalReferenceNo2;
    // purchase files put the code in CreditorCode and the reference in SupplierCode.
    const char* const partyColumn = mSales ? "CustomerCode" : "CreditorCode";
    const char* const referenceColumn = mSales ? "ExternalReferenceNo2" : "SupplierCode";
    const char* const qtyColumn = mType == DocType::PurchaseOrder ? "POQuantity" : "Quantity";
    const char* const priceColumn = mType == DocType::PurchaseOrder ? "UnitCost" : "UnitPrice";
    const QString partyWord = mSales ? QStringLiteral("customer") : QStringLiteral("supplier");

    switch (mType) {
    case DocType::SalesInvoice: sample.fileBase = "sales-invoices"; sample.sheetName = "SalesInvoice"; break;
    case DocType::SalesOrder: sample.fileBase = "sales-orders"; sample.sheetName = "SalesOrder"; break;
    case DocType::PurchaseOrder: sample.fileBase = "purchase-orders"; sample.sheetName = "PurchaseOrder"; break;
    // Credit notes take the purchase invoice names, matching the layout columnsOf gives them.
    default: sample.fileBase = "purchase-invoices"; sample.sheetName = "PurchaseInvoice"; break;
    }

    std::vector<std::vector<Group>> documents;
    int nextNumber = numbering.first;
    for (int k = 0; k < kDocuments; ++k) {
        // Numbers run first, first + 1 and so on in document order. The duplicate takes first - 1
        // without using up a number. With sales invoices starting at 100101, document 10 is
        // SIV100111, document 11 is SIV100100 and document 12 is SIV100112.
        const QString docNo = numbering.number(k == kDuplicate ? numbering.first - 1 : nextNumber++);
        // Document k is dated 2 × (14 − k) days before today, or one day later. Document 0 falls
        // 28 or 27 days back and document 13 two days or one day back, so dates rise through the
        // file.
        const QDate date = mToday.addDays(-2 * (kDocuments - k) + mRandom.between(0, 1));
        QString partyCode;
        QString reference;
        if (k == kUnknownParty) {
            partyCode = mSales ? QStringLiteral("300-X9999") : QStringLiteral("400-X9999");
            reference = mSales ? QStringLiteral("BRV-C99999") : QStringLiteral("BRV-S99999");
            sample.failures.insert(docNo, QStringLiteral("unknown %1 %2 (reference %3)").arg(partyWord, partyCode, reference));
        } else {
            const DemoParty& party = mRandom.pick(mSales ? mData.customers : mData.suppliers);
            partyCode = party.code;
            reference = party.reference;
        }
        if (k == kDuplicate) {
            // The message names where the duplicate number already is: two tables for invoices,
            // otherwise the type's own code.
            const QString where = mType == DocType::SalesInvoice ? QStringLiteral("SL_IV and AR_IV")
                                : mType == DocType::PurchaseInvoice ? QStringLiteral("PH_PI and AP_PI")
                                                                    : docTypeCode(mType);
            sample.failures.insert(docNo, QStringLiteral("document number %1 is already in %2").arg(docNo, where));
        }

        // Two to five item lines, so document 8's last line is never its first line.
        const int itemLines = mRandom.between(2, 5);
        std::vector<const DemoItem*> taken;
        std::vector<Group> groups;
        int line = 0;
        for (int j = 0; j < itemLines; ++j) {
            const bool unknownItem = k == kUnknownItem && j == 1;
            const bool missingUnit = k == kMissingUnit && j == itemLines - 1;
            // The first document ends with an item whose name holds a double quote, which a
            // delimited file has to quote.
            const bool quoteInName = k == 0 && j == itemLines - 1;
            // The missing-unit wish takes precedence over the quote wish; the two never apply
            // together because they belong to different documents.
            const DemoItem& item = pickItem(taken, [&](const DemoItem& i) {
                if (missingUnit)
                    return !i.hasUnit(kMissingUom);
                return !quoteInName || i.description.contains(QLatin1Char('"'));
            });
            taken.push_back(&item);

            // The item value is drawn even on lines that then replace it, so those lines take the
            // same random draws as any other line.
            QString value = itemValue(item, mSales, mRandom);
            QString name = item.description;
            QString uom;
            int rate = 1;
            if (unknownItem) {
                value = kUnknownItemCode;
                name = QStringLiteral("Sunvale Matcha Latte 3in1 (15x25g)");
                uom = QStringLiteral("PCS");
                sample.failures.insert(docNo, QStringLiteral("unknown item code %1 (UOM %2)").arg(value, uom));
            } else if (missingUnit) {
                value = item.code;
                uom = kMissingUom;
                // Rate 24 scales the master price as for a 24-unit carton and keeps the quantity
                // at 1 to 5.
                rate = 24;
                sample.failures.insert(docNo, QStringLiteral("item %1 has no unit %2").arg(item.code, uom));
            } else {
                const DemoUnit& unit = mRandom.pick(item.units);
                uom = unit.uom;
                rate = unit.rate;
            }
            // Base units take 1 to 24, BOX takes 1 to 10, and other larger units take 1 to 5.
            const int qty = rate == 1 ? mRandom.between(1, 24) : (uom == QLatin1String("BOX") ? mRandom.between(1, 10) : mRandom.between(1, 5));
            // A unit's price is the base price times its rate, rounded to cents: a base price of
            // 1.25 in a unit of rate 12 gives 15.00.
            const double price = unknownItem ? 12.90 : roundCents((mSales ? item.price : item.cost) * rate);

            std::vector<double> discounts;
            // Only sales files carry discounts. Document 0's first line always gets 10% then 5%,
            // so every sales file shows one line with two discounts.
            if (mSales) {
                if (k == 0 && j == 0)
                    discounts = {10.0, 5.0};
                else if (mRandom.chance(30))
                    discounts = {mRandom.pick(std::vector<double>{10.0, 5.0, 2.5})};
            }
            // Discounts compound on what the previous one left. For example, 3 × 15.00 = 45.00,
            // less 10% is 40.50, and less 5% is 38.475 before roundCents, a cut of 14.5% in all
            // rather than 15%.
            double net = qty * price;
            for (double rate : discounts)
                net -= net * rate / 100.0;
            net = roundCents(net);
            // Taxed lines are SR at 6% of the net amount, and every other line is written ZR with
            // no tax.
            const bool taxed = unknownItem || item.tax == QLatin1String("SR");

            Group group;
            Row row = newRow();
            set(row, docColumn, docNo);
            set(row, dateColumn, date);
            set(row, partyColumn, partyCode);
            set(row, referenceColumn, reference);
            const int itemLine = ++line;
            set(row, "Line", itemLine);
            set(row, "LineType", 0);
            set(row, "HLine", 0);
            set(row, "ItemCode", value);
            set(row, "ItemName", name);
            set(row, qtyColumn, qty);
            set(row, "UOM", uom);
            set(row, priceColumn, price);
            set(row, "DiscountRate", 0.0);
            set(row, "Tax", taxed ? QStringLiteral("SR") : QStringLiteral("ZR"));
            set(row, "NetAmount", net);
            set(row, "TotalTaxAmount", taxed ? roundCents(net * 0.06) : 0.0);
            set(row, "RoundingAmount", 0.0);
            group.push_back(std::move(row));

            // Discount lines name their item line by HLine and repeat its item value.
            for (double rate : discounts) {
                // A discount line carries only its rate, with zero quantity, price and amounts.
                // Purchase files never reach this loop, because their discounts stay empty.
                Row disc = newRow();
                set(disc, docColumn, docNo);
                set(disc, dateColumn, date);
                set(disc, partyColumn, partyCode);
                set(disc, referenceColumn, reference);
                set(disc, "Line", ++line);
                set(disc, "LineType", 1);
                set(disc, "HLine", itemLine);
                set(disc, "ItemCode", value);
                set(disc, "ItemName", name);
                set(disc, qtyColumn, 0);
                set(disc, "UOM", QString());
                set(disc, priceColumn, 0.0);
                set(disc, "DiscountRate", rate);
                set(disc, "Tax", QString());
                set(disc, "NetAmount", 0.0);
                set(disc, "TotalTaxAmount", 0.0);
                set(disc, "RoundingAmount", 0.0);
                group.push_back(std::move(disc));
            }
            groups.push_back(std::move(group));
        }
        // groups.back().front() is the item line of the document's last group, never a discount
        // line, since each group starts with its item line.
        if (mType == DocType::SalesInvoice && k == kRounding)
            set(groups.back().front(), "RoundingAmount", -0.02);
        documents.push_back(std::move(groups));
    }

    // Groups move whole, so a moved item line keeps its discount lines right after it. The first
    // groups of documents 4, 7 and 12 collect in later, which is appended after all other groups
    // in document order.
    std::vector<Group> order;
    std::vector<Group> later;
    for (int k = 0; k < kDocuments; ++k) {
        auto& groups = documents[size_t(k)];
        for (size_t g = 0; g < groups.size(); ++g) {
            const bool moved = g == 0 && std::find(std::begin(kMovedLines), std::end(kMovedLines), k) != std::end(kMovedLines);
            (moved ? later : order).push_back(std::move(groups[g]));
        }
    }
    for (Group& g : later)
        order.push_back(std::move(g));

    sample.rows = std::make_unique<Table>();
    for (const Column& c : mColumns)
        sample.rows->addField(QLatin1String(c.name), c.type, c.type == FieldType::Text ? 100 : 0);
    for (const Group& group : order)
        for (const Row& row : group) {
            const int record = sample.rows->appendRecord();
            for (size_t c = 0; c < row.size(); ++c)
                sample.rows->set(record, int(c), row[c]);
            // Documents are listed by first appearance. Every document keeps at least one group in
            // place, so the list stays in document order 0 to 13 despite the moved lines.
            const QString docNo = row[0].toText();
            if (!sample.documents.contains(docNo))
                sample.documents << docNo;
        }
    return sample;
}

} // namespace

// Credit notes are not built as samples; they get the CN prefix starting at 1.
DemoNumbering demoNumbering(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return {QStringLiteral("SIV"), 100101};
    case DocType::SalesOrder: return {QStringLiteral("SOR"), 100045};
    case DocType::PurchaseOrder: return {QStringLiteral("BPO"), 200019};
    case DocType::PurchaseInvoice: return {QStringLiteral("BPI"), 300027};
    case DocType::CreditNote: break;
    }
    return {QStringLiteral("CN"), 1};
}

std::vector<DemoSample> buildDemoSamples(const DemoMasterData& data, DemoRandom& random, const QDate& today)
{
    std::vector<DemoSample> samples;
    // The types draw from the one random source in this order, so reordering or adding a type
    // changes every later file for the same seed.
    for (DocType type : {DocType::SalesInvoice, DocType::SalesOrder, DocType::PurchaseOrder, DocType::PurchaseInvoice})
        samples.push_back(SampleBuilder(type, data, random, today).build());
    return samples;
}

} // namespace brovan::core
