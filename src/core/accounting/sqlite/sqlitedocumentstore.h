#pragma once

#include "accounting/documentstore.h"

namespace brovan::core {

class SqliteDatabase;

// A company file as a business object's save sees it, inside the save's transaction.
class SqliteDocumentStore final : public DocumentStore {
public:
    explicit SqliteDocumentStore(SqliteDatabase& db) : mDb(db) {}

    bool exists(const QString& table, const QString& column, const QString& value) override;
    std::optional<QString> itemDescription(const QString& itemCode) override;
    std::optional<QString> baseUnit(const QString& itemCode) override;
    bool hasUnit(const QString& itemCode, const QString& uom) override;
    // One more than the largest number of the series' form in the header table and the ledger:
    // the save's write lock keeps any other save from taking it.
    qint64 nextSeriesNumber(const DocumentTables& tables) override;
    void insert(const DocumentTables& tables, const StoredHeader& header, const std::vector<StoredLine>& lines) override;

private:
    SqliteDatabase& mDb;
};

} // namespace brovan::core
