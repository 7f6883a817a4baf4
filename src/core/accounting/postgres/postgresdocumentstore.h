#pragma once

#include "accounting/documentstore.h"
#include "accounting/postgres/pgconnection.h"
#include "common/error.h"

#include <QStringList>

#include <unordered_map>

namespace brovan::core {

// A company on PostgreSQL as a business object's save sees it, inside the save's transaction.
// Each statement is prepared once per connection.
class PostgresDocumentStore final : public DocumentStore {
public:
    explicit PostgresDocumentStore(PgConnection& connection) : mConnection(connection) {}

    // Sends the reads together, in the save's transaction and after its locks, as the calls
    // would send them one by one: one round trip instead of one a call.
    void readAhead(const Reads& reads) override;
    bool exists(const QString& table, const QString& column, const QString& value) override;
    std::optional<QString> itemDescription(const QString& itemCode) override;
    std::optional<QString> baseUnit(const QString& itemCode) override;
    bool hasUnit(const QString& itemCode, const QString& uom) override;
    // Takes the next number from the type's counter row; the row stays locked until the save
    // ends, so no other workstation takes the same number. Throws Error when the company has no
    // counter for the type.
    qint64 nextSeriesNumber(const DocumentTables& tables) override;
    void insert(const DocumentTables& tables, const StoredHeader& header, const std::vector<StoredLine>& lines) override;

    // Locks the type's counter row until the save ends. Throws Error as nextSeriesNumber.
    void lockSeries(const DocumentTables& tables);
    // Takes a lock for each document number of the type until the save ends: a second save of
    // one of them waits here until the first has committed or rolled back, then sees what it
    // stored. The locks are taken in one order, whatever order the numbers come in.
    void lockNumbers(const DocumentTables& tables, const QStringList& numbers);

private:
    Error noCounter(const DocumentTables& tables) const;

    // The answer of a read: from its rows asked ahead, else from the server now.
    template <typename Answer>
    Answer read(const PgConnection::Query& query, Answer (*answerOf)(const PgResult&));

    PgConnection& mConnection;
    // The rows readAhead() read, by the statement and its parameters.
    std::unordered_map<QString, PgResult> mReadAhead;
};

} // namespace brovan::core
