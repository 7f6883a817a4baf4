#pragma once

#include "common/doctype.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace brovan::core {

// Where a document type is kept in a company.
struct DocumentTables {
    DocType type;
    QString header;       // lines are in header + "DTL"
    QString ledger;       // written alongside, empty when the type has none
    QString parties;      // the customers or suppliers a document names
    QString seriesPrefix; // "<<New>>" numbers: the prefix followed by at least six digits
};

// A document header as it is stored, every value checked.
struct StoredHeader {
    QString docNo;
    std::optional<QString> docNoEx; // none when the header left DocNoEx unset
    QString code;
    QDate docDate;
    QDate postDate;
    QDate taxDate;
    std::optional<QString> description;
    double docAmt = 0;
};

struct StoredLine {
    QString itemCode;
    QString description;
    QString uom;
    QString disc;
    QString tax;
    std::optional<double> qty;
    std::optional<double> unitPrice;
    std::optional<double> taxAmt;
    double amount = 0;
};

// What a business object asks of one company while it saves a document. Every call runs inside
// the save's transaction, so what the checks read is what the inserts meet.
// Each call throws Error when the database refuses it (the error's databaseCode set).
class DocumentStore {
public:
    virtual ~DocumentStore() = default;
    // True when a row of the table holds exactly this value in the column.
    virtual bool exists(const QString& table, const QString& column, const QString& value) = 0;
    // The item's description (empty when it has none); none when there is no such item.
    virtual std::optional<QString> itemDescription(const QString& itemCode) = 0;
    // The item's unit of rate 1, else its smallest; none when it has no unit.
    virtual std::optional<QString> baseUnit(const QString& itemCode) = 0;
    virtual bool hasUnit(const QString& itemCode, const QString& uom) = 0;
    // The reads a save is about to make, by the calls above that would make them.
    struct Reads {
        struct Exists {
            QString table;
            QString column;
            QString value;
        };
        std::vector<Exists> exists;
        QStringList itemDescriptions;                     // by item code
        QStringList baseUnits;                            // by item code
        std::vector<std::pair<QString, QString>> units;   // hasUnit(item code, unit)
    };
    // Asks the reads ahead, where the company can ask many at once for less than each alone; the
    // calls then answer from them. Nothing else changes: a call not asked ahead reads as ever.
    // Throws Error as the calls would.
    virtual void readAhead(const Reads& reads) { (void)reads; }
    // The number that "<<New>>" takes next in the type's series, past every number of the
    // series' form already stored in the header table or the ledger; no other save can take it.
    virtual qint64 nextSeriesNumber(const DocumentTables& tables) = 0;
    // Inserts the header, its lines in order (Seq from 1) and the ledger row.
    virtual void insert(const DocumentTables& tables, const StoredHeader& header, const std::vector<StoredLine>& lines) = 0;
};

} // namespace brovan::core
