/*
 * Generates the demo company's master data from fixed word lists and one DemoRandom, then writes
 * it into the company database. generateDemoMasterData draws 300 customers, 120 suppliers and 420
 * items in each of the six categories, rejecting duplicate names and descriptions by drawing
 * again; makeParty fills a party's optional identifiers, and ean13 and partyCode build codes.
 * storeDemoMasterData then inserts parties, items, units, bar codes and partner item codes through
 * prepared statements, inside the transaction createDemoCompany opens. The sequence of draws is
 * fixed, so the same seed yields the same data.
 */
#include "demo/demomasterdata.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "common/amount.h"
#include "demo/demorandom.h"

#include <QMap>
#include <QSet>

#include <cmath>

namespace brovan::core {

namespace {

using Words = std::vector<QString>;

const Words kCustomerKinds = {"Kedai Runcit", "Pasaraya", "Syarikat", "Restoran", "Kedai Makan", "Minimarket",
                              "Farmasi", "Kedai Serbaneka", "Borong", "Perniagaan"};
const Words kCustomerNames = {"Ah Seng", "Sri Murni", "Mutiara", "Bintang", "Cahaya", "Jaya", "Hock Lee",
                              "Tan Brothers", "Sinar", "Permata", "Kim Hin", "Lim & Sons", "Teratai", "Seri Maju",
                              "Ban Heng", "Wah Lee", "Nur Iman", "Anggerik", "Maju Bersama", "Thye Huat",
                              "Soon Fatt", "Berkat", "Indah", "Harmoni", "Kasih", "Gemilang", "Fook Onn",
                              "Chuan Seng", "Mega", "Delima", "Orkid", "Uni Mart", "Everrise", "Yong Fatt",
                              "Raudhah", "Zamrud", "Gaya", "Pelita", "Ehsan", "Kemuning"};
const Words kCustomerTails = {"Sdn Bhd", "Enterprise", "Trading", "(M) Sdn Bhd", "Store", "Mart"};
const Words kTowns = {"Klang", "Shah Alam", "Petaling Jaya", "Kajang", "Seremban", "Ipoh", "Melaka", "Rawang",
                      "Puchong", "Subang", "Bangi", "Cheras"};
const Words kBizNatures = {"Retail", "Wholesale", "Restaurant", "Pharmacy", "Convenience Store", "Supermarket"};
const Words kCustomerRemarks = {"COD only", "Credit hold", "Delivery Mon and Thu", "Key account"};

const Words kSupplierNames = {"Prima", "Sunrise", "Golden Leaf", "Everbright", "Orchid", "Continental", "Pacific",
                              "Tropika", "Eastern", "Hexa", "Cemerlang", "Vista", "Nusantara", "Alpine",
                              "Unggul", "Rimba", "Sentosa", "Majestic", "Citra", "Kencana"};
const Words kSupplierKinds = {"Marketing", "Food Industries", "Distributors", "Trading", "Supply", "Manufacturing",
                              "Agencies", "Consumer Products"};

// One product range: item codes use prefix, every item has baseUnit at rate 1, the price is drawn
// between lowPrice and highPrice, and tax is copied to each of its items.
struct Category {
    const char* prefix;
    const char* baseUnit;
    Words products;
    Words sizes;
    Words variants;     // empty entries make the plain product more common
    double lowPrice;
    double highPrice;
    const char* tax;
};

// Six categories of 420 items each make 2,520 generated items.
const std::vector<Category> kCategories = {
    {"BEV", "PKT",
     {"Kopi-O 3in1", "Teh Tarik 3in1", "Chocolate Malt Drink", "Soya Bean Drink", "Mineral Water",
      "Isotonic Drink", "Orange Juice", "Chrysanthemum Tea", "Coconut Water", "White Coffee 2in1"},
     {"(20x30g)", "(15x40g)", "250ml", "1L", "1.5L", "(6x300ml)", "500g", "(10x25g)"},
     {"", "", "", "Original", "Less Sugar", "Kaw", "Hazelnut", "Value Pack"}, 1.2, 28.0, "SR"},
    {"SNK", "PKT",
     {"Cream Crackers", "Potato Chips", "Prawn Crackers", "Wafer Roll", "Peanut Cookies", "Kuih Bahulu",
      "Chocolate Biscuits", "Corn Puffs", "Roasted Peanuts, Salted", "Banana Chips"},
     {"60g", "100g", "150g", "200g", "400g", "(12x25g)", "Tin 700g"},
     {"", "", "", "Original", "Hot & Spicy", "Pandan", "Cheese", "Family Pack"}, 1.0, 22.0, "SR"},
    {"GRC", "PCS",
     {"Jasmine Rice", "Cooking Oil", "Soy Sauce", "Chilli Sauce", "Castor Sugar", "Wheat Flour",
      "Instant Noodles Curry", "Sardines in Tomato Sauce", "Sweetened Condensed Milk", "Curry Powder"},
     {"500g", "1kg", "2kg", "5kg", "340ml", "2L", "(5x80g)", "425g"},
     {"", "", "", "Premium", "Economy", "Value Pack"}, 1.5, 45.0, "ZR"},
    {"HHC", "PCS",
     {"Dishwashing Liquid", "Laundry Detergent", "Floor Cleaner", "Facial Tissue", "Garbage Bag",
      "Aluminium Foil 12\"", "Insect Spray", "Air Freshener", "Glass Cleaner", "Fabric Softener"},
     {"500ml", "900ml", "2L", "3kg", "(4x100s)", "25ft", "600ml", "(30pcs)"},
     {"", "", "", "Lemon", "Lavender", "Refill", "Twin Pack"}, 2.0, 35.0, "SR"},
    {"PCR", "PCS",
     {"Shampoo", "Body Wash", "Toothpaste", "Toothbrush Soft", "Hand Sanitiser", "Baby Wipes", "Deodorant",
      "Facial Cleanser", "Hair Conditioner", "Antiseptic Soap"},
     {"100ml", "180ml", "400ml", "750ml", "(3pcs)", "(80s)", "50ml", "(4x90g)"},
     {"", "", "", "Sensitive", "Fresh Mint", "Aloe Vera", "Kids"}, 2.5, 40.0, "SR"},
    {"FRZ", "PKT",
     {"Chicken Nuggets", "Fish Balls", "Curry Puffs", "Roti Canai", "Chicken Sausages", "Mixed Vegetables",
      "Prawn Dumplings", "Beef Burger Patties", "Spring Rolls", "Chicken Karaage"},
     {"250g", "500g", "850g", "1kg", "(10pcs)", "(20pcs)", "(5pcs)"},
     {"", "", "", "Original", "Spicy", "Mini", "Party Pack"}, 4.0, 38.0, "SR"},
};
const Words kBrands = {"Sunvale", "Tropika", "Golden Harvest", "Seri Murni", "Nimbrel Choice", "Pelangi",
                       "Everfresh", "Kampung Asli", "Mawar", "Bukit Hijau", "Orchid Bay", "Lotus Pearl"};
const Words kNotes = {"Halal certified.", "Store in a cool, dry place.", "Keep frozen at -18 C.",
                      "Fragile: stack no more than 5 cartons.", "Minimum order 2 cartons.",
                      "Promotion item this quarter."};
const Words kRemark2 = {"Promo pack", "Seasonal", "Phasing out"};

// Each loop below runs until it has this many unique entries, however many draws are rejected on
// the way.
constexpr int kCustomers = 300;
constexpr int kSuppliers = 120;
constexpr int kItemsPerCategory = 420;

// digits(7, 4) gives 0007; a value wider than width is not cut.
QString digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// EAN-13 with its check digit, so the bar codes look like those on the shelves.
QString ean13(const QString& twelve)
{
    // Digits in even positions count once and odd ones three times. For 955482100001 the sum is
    // 59, so the check digit is (10 - 9) % 10 = 1; the outer % 10 turns a sum ending in 0 into
    // check digit 0 instead of 10.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).digitValue()) * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

// Codes follow the name's first letter: 300-A0001 is the first customer under A.
QString partyCode(QMap<QChar, int>& counters, const QString& series, const QString& name)
{
    // Names starting with anything but A to Z count under Z. Each letter keeps its own counter, so
    // Bintang after Ah Seng gives 300-B0001 and a second A name gives 300-A0002.
    QChar letter = name.at(0).toUpper();
    if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
        letter = QLatin1Char('Z');
    return QStringLiteral("%1-%2%3").arg(series, letter, digits(++counters[letter], 4));
}

DemoParty makeParty(DemoRandom& random, int index, const QString& name, const QString& code,
                    const QString& outletPrefix)
{
    DemoParty p;
    p.code = code;
    p.name = name;
    // A random index picks one of these 11 letters as a suffix.
    const QString letters = QStringLiteral("ADHKMPTUVWX");
    // Index-derived digits keep the numbers unique, so a lookup by any of them finds one party.
    if (random.chance(70))
        p.registerNo = QStringLiteral("%1-%2").arg(100000 + index * 2903).arg(letters.at(random.between(0, 10)));
    // 20, two random digits, 01 or 03, then six digits from the index: index 0 with draws 5 and 01
    // gives 200501100000.
    if (random.chance(60))
        p.brn = QStringLiteral("20%1%2%3").arg(digits(random.between(5, 23), 2), random.chance(80) ? "01" : "03",
                                              digits(100000 + index * 131, 6));
    if (random.chance(25))
        p.brn2 = QStringLiteral("%1-%2").arg(1000000 + index * 977).arg(letters.at(random.between(0, 10)));
    if (random.chance(40))
        p.gstNo = QStringLiteral("000%1").arg(digits(100000000 + index * 7919, 9));
    // Three parties in four get an outlet number from the index, index 0 giving BRV-C10001 for a
    // customer; half of the rest get a stock remark.
    if (random.chance(75))
        p.remark = outletPrefix + digits(10001 + index, 5);
    else if (random.chance(50))
        p.remark = random.pick(kCustomerRemarks);
    p.bizNature = random.pick(kBizNatures);
    if (random.chance(20))
        p.name2 = name.toUpper();
    // The reference prefers the outlet number, then brn, then gstNo, and falls back to the code,
    // so it is never empty.
    if (p.remark.startsWith(outletPrefix))
        p.reference = p.remark;
    else if (!p.brn.isEmpty())
        p.reference = p.brn;
    else if (!p.gstNo.isEmpty())
        p.reference = p.gstNo;
    else
        p.reference = p.code;
    return p;
}

} // namespace

bool DemoItem::hasUnit(const QString& uom) const
{
    // A linear scan; a generated item has at most three units.
    for (const DemoUnit& u : units)
        if (u.uom == uom)
            return true;
    return false;
}

DemoMasterData generateDemoMasterData(DemoRandom& random)
{
    DemoMasterData data;

    // One set of names covers customers and suppliers, so no supplier shares a customer's name.
    QSet<QString> names;
    QMap<QChar, int> counters;
    while (int(data.customers.size()) < kCustomers) {
        const QString middle = random.pick(kCustomerNames);
        QString name = random.pick(kCustomerKinds) + QLatin1Char(' ') + middle + QLatin1Char(' ') + random.pick(kCustomerTails);
        // A repeated name is made distinct by a town; when that is taken too, the draw is thrown
        // away and the loop draws again.
        if (names.contains(name))
            name += QStringLiteral(" (%1)").arg(random.pick(kTowns));
        if (names.contains(name))
            continue;
        names.insert(name);
        // The code follows the middle word, not the kind, so a name whose middle word is Bintang
        // is filed under B.
        const QString code = partyCode(counters, QStringLiteral("300"), middle);
        data.customers.push_back(makeParty(random, int(data.customers.size()), name, code, QStringLiteral("BRV-C")));
    }

    // Suppliers restart every letter's count, under series 400.
    counters.clear();
    while (int(data.suppliers.size()) < kSuppliers) {
        const QString first = random.pick(kSupplierNames);
        QString name = first + QLatin1Char(' ') + random.pick(kSupplierKinds) + QStringLiteral(" Sdn Bhd");
        // A repeated supplier name is drawn again with a new kind and a town in brackets.
        if (names.contains(name))
            name = first + QLatin1Char(' ') + random.pick(kSupplierKinds) + QStringLiteral(" (") + random.pick(kTowns) + QStringLiteral(") Sdn Bhd");
        if (names.contains(name))
            continue;
        names.insert(name);
        const QString code = partyCode(counters, QStringLiteral("400"), first);
        DemoParty p = makeParty(random, int(data.suppliers.size()), name, code, QStringLiteral("BRV-S"));
        // Overwrites the nature makeParty drew; that draw still happens, so the random sequence is
        // unchanged.
        p.bizNature = QStringLiteral("Supplier");
        data.suppliers.push_back(std::move(p));
    }

    QSet<QString> descriptions;
    int itemIndex = 0;
    for (const Category& category : kCategories) {
        int number = 0;
        while (number < kItemsPerCategory) {
            const QString variant = random.pick(category.variants);
            QString description = random.pick(kBrands) + QLatin1Char(' ') + random.pick(category.products);
            if (!variant.isEmpty())
                description += QLatin1Char(' ') + variant;
            description += QLatin1Char(' ') + random.pick(category.sizes);
            // A repeated description is skipped before number advances, so the codes of a category
            // run without gaps from 0001 to 0420.
            if (descriptions.contains(description))
                continue;
            descriptions.insert(description);
            ++number;
            // itemIndex runs over all categories, 1 to 2,520, and feeds the bar codes and partner
            // codes so they stay unique across categories.
            ++itemIndex;

            DemoItem item;
            item.code = QStringLiteral("%1-%2").arg(QLatin1String(category.prefix), digits(number, 4));
            item.description = description;
            item.units.push_back({QLatin1String(category.baseUnit), 1});
            int boxRate = 0;
            // 60% get a BOX of 6, 10, 12 or 24 base units.
            if (random.chance(60)) {
                boxRate = random.pick(std::vector<int>{6, 10, 12, 24});
                item.units.push_back({QStringLiteral("BOX"), boxRate});
            }
            if (random.chance(50)) {
                // A carton is a whole number of boxes when the item has a box: a BOX of 12 and a
                // draw of 3 give CTN 36; without a box it is 24, 48 or 72.
                const int rate = boxRate ? boxRate * random.between(2, 6) : random.pick(std::vector<int>{24, 48, 72});
                item.units.push_back({QStringLiteral("CTN"), rate});
            }
            // A fixed 7-digit prefix and the 5-digit itemIndex make the 12 digits to which ean13
            // adds the check digit; the second prefix gives some items a second, distinct code.
            if (random.chance(85))
                item.barcodes << ean13(QStringLiteral("9554821") + digits(itemIndex, 5));
            if (random.chance(15))
                item.barcodes << ean13(QStringLiteral("9554822") + digits(itemIndex, 5));
            if (random.chance(55))
                item.distributorCode = QStringLiteral("BRV-") + digits(10000 + itemIndex, 5);
            if (random.chance(10))
                item.customerCode = QStringLiteral("HYP-") + digits(50000 + itemIndex * 3, 5);
            if (random.chance(15))
                item.supplierCode = QStringLiteral("SUP-") + digits(70000 + itemIndex * 7, 5);
            if (random.chance(30))
                item.remark1 = QStringLiteral("ART ") + digits(200000 + itemIndex * 17, 6);
            if (random.chance(10))
                item.remark2 = random.pick(kRemark2);
            if (random.chance(80))
                item.shelf = QStringLiteral("%1-%2-%3").arg(QChar('A' + random.between(0, 7)))
                                 .arg(digits(random.between(1, 20), 2)).arg(random.between(1, 4));
            if (random.chance(40))
                item.description2 = description.toUpper();
            if (random.chance(5))
                item.note = QStringLiteral("Old code: OLD-%1").arg(digits(itemIndex, 4));
            else if (random.chance(40))
                item.note = random.pick(kNotes);
            // A point between the category's bounds in steps of a thousandth of the range, then
            // rounded to the nearest 0.05: 7.43 times 20 is 148.6, rounded to 149, divided by 20
            // is 7.45.
            const double price = category.lowPrice + (category.highPrice - category.lowPrice) * random.between(0, 1000) / 1000.0;
            // Shelf prices end in .x0 or .x5 as the trade writes them.
            item.price = std::round(price * 20.0) / 20.0;
            // Cost is 68% to 85% of the shelf price, rounded to cents.
            item.cost = roundCents(item.price * random.between(68, 85) / 100.0);
            item.tax = QLatin1String(category.tax);
            data.items.push_back(std::move(item));
        }
    }
    return data;
}

void storeDemoMasterData(SqliteDatabase& db, const DemoMasterData& data)
{
    // Empty text is stored as NULL, so a missing value never becomes an empty string in the
    // database.
    const auto textOrNull = [](SqliteStatement& s, int index, const QString& text) {
        if (text.isEmpty())
            s.bindNull(index);
        else
            s.bind(index, text);
    };

    for (const char* table : {"AR_CUSTOMER", "AP_SUPPLIER"}) {
        // The table name decides which list is written: customers into AR_CUSTOMER, suppliers into
        // AP_SUPPLIER.
        const auto& parties = QLatin1String(table) == QLatin1String("AR_CUSTOMER") ? data.customers : data.suppliers;
        SqliteStatement s(db, QStringLiteral(
            "INSERT INTO %1 (Code, CompanyName, REGISTERNO, BRN, BRN2, GSTNO, REMARK, BIZNATURE, COMPANYNAME2) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)").arg(QLatin1String(table)));
        for (const DemoParty& p : parties) {
            // Each statement is prepared once per table and reset for every row.
            s.reset();
            s.bind(1, p.code);
            s.bind(2, p.name);
            textOrNull(s, 3, p.registerNo);
            textOrNull(s, 4, p.brn);
            textOrNull(s, 5, p.brn2);
            textOrNull(s, 6, p.gstNo);
            textOrNull(s, 7, p.remark);
            textOrNull(s, 8, p.bizNature);
            textOrNull(s, 9, p.name2);
            s.step();
        }
    }

    SqliteStatement item(db, QStringLiteral(
        "INSERT INTO ST_ITEM (Code, Description, Remark1, Remark2, Shelf, Description2, Note) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    SqliteStatement unit(db, QStringLiteral("INSERT INTO ST_ITEM_UOM (CODE, UOM, Rate) VALUES (?1, ?2, ?3)"));
    SqliteStatement barcode(db, QStringLiteral("INSERT INTO ST_ITEM_BARCODE (Code, BarCode) VALUES (?1, ?2)"));
    SqliteStatement company(db, QStringLiteral(
        "INSERT INTO ST_ITEM_COMPANY (Code, CompanyItemCode, CType) VALUES (?1, ?2, ?3)"));
    const auto addCompanyCode = [&](const QString& code, const QString& companyCode, const char* type) {
        company.reset();
        company.bind(1, code);
        company.bind(2, companyCode);
        company.bind(3, QLatin1String(type));
        company.step();
    };

    // The rounding item exists only here, not in data.items: base unit kDemoRoundingUnit at rate
    // 1, no bar codes or partner codes, and it is stored first.
    DemoItem rounding;
    rounding.code = QLatin1String(kDemoRoundingItem);
    rounding.description = QStringLiteral("Rounding Adjustment");
    rounding.units.push_back({QLatin1String(kDemoRoundingUnit), 1});

    std::vector<const DemoItem*> all{&rounding};
    for (const DemoItem& i : data.items)
        all.push_back(&i);
    for (const DemoItem* i : all) {
        item.reset();
        item.bind(1, i->code);
        item.bind(2, i->description);
        textOrNull(item, 3, i->remark1);
        textOrNull(item, 4, i->remark2);
        textOrNull(item, 5, i->shelf);
        textOrNull(item, 6, i->description2);
        textOrNull(item, 7, i->note);
        item.step();
        for (const DemoUnit& u : i->units) {
            unit.reset();
            unit.bind(1, i->code);
            unit.bind(2, u.uom);
            unit.bind(3, qint64(u.rate));
            unit.step();
        }
        for (const QString& b : i->barcodes) {
            barcode.reset();
            barcode.bind(1, i->code);
            barcode.bind(2, b);
            barcode.step();
        }
        // A distributor code is stored twice, under CType C and under S; customer and supplier
        // codes get one row each.
        if (!i->distributorCode.isEmpty()) {
            addCompanyCode(i->code, i->distributorCode, "C");
            addCompanyCode(i->code, i->distributorCode, "S");
        }
        if (!i->customerCode.isEmpty())
            addCompanyCode(i->code, i->customerCode, "C");
        if (!i->supplierCode.isEmpty())
            addCompanyCode(i->code, i->supplierCode, "S");
    }
}

} // namespace brovan::core
