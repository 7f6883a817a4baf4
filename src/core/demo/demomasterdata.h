#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace brovan::core {

class DemoRandom;
class SqliteDatabase;

// A customer or supplier of the demo company.
struct DemoParty {
    QString code;
    QString name;
    QString registerNo;
    QString brn;
    QString brn2;
    QString gstNo;
    QString remark;
    QString bizNature;
    QString name2;
    // What the distributor's files call this party: its outlet code (REMARK) or a registration
    // number, any of which the company lookup finds.
    QString reference;
};

struct DemoUnit {
    QString uom;
    int rate = 1;
};

struct DemoItem {
    QString code;
    QString description;
    QString remark1;
    QString remark2;
    QString shelf;
    QString description2;
    QString note;
    std::vector<DemoUnit> units;     // the base unit (rate 1) first
    QStringList barcodes;
    QString distributorCode;         // the distributor's code, kept as both 'C' and 'S'
    QString customerCode;            // a customer's own code ('C')
    QString supplierCode;            // a supplier's own code ('S')
    double price = 0;                // selling price of the base unit
    double cost = 0;                 // buying price of the base unit
    QString tax;

    bool hasUnit(const QString& uom) const;
};

struct DemoMasterData {
    std::vector<DemoParty> customers;
    std::vector<DemoParty> suppliers;
    std::vector<DemoItem> items;     // without the rounding item
};

// The rounding line's item, with its one unit.
inline constexpr const char* kDemoRoundingItem = "RTN5Cents";
inline constexpr const char* kDemoRoundingUnit = "UNIT";

DemoMasterData generateDemoMasterData(DemoRandom& random);
// Inserts customers, suppliers, items, units, bar codes and company item codes, and the rounding
// item. Throws Error when SQLite refuses a row.
void storeDemoMasterData(SqliteDatabase& db, const DemoMasterData& data);

} // namespace brovan::core
