/*
 * Reads the item and series data a save checks against and writes the saved document, each call
 * preparing its own statement on the one connection. insert writes the header first, then its
 * lines into the table named after the header's with DTL appended, then, for tables that name one,
 * a ledger row repeating the header's number, party, date and amount.
 */
#include "accounting/sqlite/sqlitedocumentstore.h"

#include "accounting/bizdocument.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"

#include <sqlite3.h>

namespace brovan::core {

namespace {

// An optional that is empty, or holds a null QString, stores SQL NULL; an empty but non-null
// string stores empty text.
void bindText(SqliteStatement& s, int index, const std::optional<QString>& text)
{
    if (text && !text->isNull())
        s.bind(index, *text);
    else
        s.bindNull(index);
}

void bindNumber(SqliteStatement& s, int index, const std::optional<double>& number)
{
    if (number)
        s.bind(index, *number);
    else
        s.bindNull(index);
}

} // namespace

// The table and column are spliced into the SQL text, while the value goes in as a bound
// parameter.
bool SqliteDocumentStore::exists(const QString& table, const QString& column, const QString& value)
{
    SqliteStatement s(mDb, QStringLiteral("SELECT 1 FROM %1 WHERE %2=?1 LIMIT 1").arg(table, column));
    s.bind(1, value);
    return s.step();
}

std::optional<QString> SqliteDocumentStore::itemDescription(const QString& itemCode)
{
    SqliteStatement item(mDb, QStringLiteral("SELECT Description FROM ST_ITEM WHERE Code=?1"));
    item.bind(1, itemCode);
    if (!item.step())
        return std::nullopt;
    return item.text(0);
}

std::optional<QString> SqliteDocumentStore::baseUnit(const QString& itemCode)
{
    // Prefers a unit whose Rate is exactly 1, then the smallest rate, then the earliest row: with
    // BOX at 12 and PCS at 1 it gives PCS; with BOX at 12 and PACK at 6 it gives PACK.
    SqliteStatement base(mDb, QStringLiteral(
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE=?1 ORDER BY Rate = 1 DESC, Rate, rowid LIMIT 1"));
    base.bind(1, itemCode);
    if (!base.step())
        return std::nullopt;
    return base.text(0);
}

bool SqliteDocumentStore::hasUnit(const QString& itemCode, const QString& uom)
{
    SqliteStatement unit(mDb, QStringLiteral("SELECT 1 FROM ST_ITEM_UOM WHERE CODE=?1 AND UOM=?2"));
    unit.bind(1, itemCode);
    unit.bind(2, uom);
    return unit.step();
}

qint64 SqliteDocumentStore::nextSeriesNumber(const DocumentTables& tables)
{
    qint64 highest = 0;
    // Either table name may be empty and is then skipped, so a series without a ledger reads only
    // its header table.
    for (const QString& table : {tables.header, tables.ledger}) {
        if (table.isEmpty())
            continue;
        SqliteStatement s(mDb, QStringLiteral("SELECT DocNo FROM %1 WHERE DocNo GLOB ?1").arg(table));
        // The GLOB only keeps numbers that start with a digit after the prefix;
        // BizDocument::seriesNumber decides whether each one counts.
        s.bind(1, tables.seriesPrefix + QStringLiteral("[0-9]*"));
        while (s.step())
            if (const std::optional<qint64> number = BizDocument::seriesNumber(s.text(0), tables.seriesPrefix))
                highest = std::max(highest, *number);
    }
    // With a highest number of 7 in the header table and 9 in the ledger, this returns 10; with no
    // matches at all it returns 1.
    return highest + 1;
}

void SqliteDocumentStore::insert(const DocumentTables& tables, const StoredHeader& h, const std::vector<StoredLine>& lines)
{
    SqliteStatement header(mDb, QStringLiteral(
        "INSERT INTO %1 (DocNo, DocNoEx, Code, DocDate, PostDate, TaxDate, Description, DocAmt) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)").arg(tables.header));
    header.bind(1, h.docNo);
    bindText(header, 2, h.docNoEx);
    header.bind(3, h.code);
    header.bind(4, h.docDate.toString(Qt::ISODate));
    header.bind(5, h.postDate.toString(Qt::ISODate));
    header.bind(6, h.taxDate.toString(Qt::ISODate));
    bindText(header, 7, h.description);
    header.bind(8, h.docAmt);
    header.step();
    // Must be read right after the header's step, before any other insert on this connection
    // replaces the last rowid.
    const qint64 docKey = sqlite3_last_insert_rowid(mDb.handle());

    SqliteStatement detail(mDb, QStringLiteral(
        "INSERT INTO %1DTL (DocKey, Seq, ItemCode, Description, Qty, UOM, UnitPrice, Disc, Tax, Amount, TaxAmt) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)").arg(tables.header));
    for (size_t i = 0; i < lines.size(); ++i) {
        const StoredLine& line = lines[i];
        // One prepared statement serves every line, so it is reset before each rebinding; Seq
        // numbers the lines from 1 in their vector order.
        detail.reset();
        detail.bind(1, docKey);
        detail.bind(2, qint64(i + 1));
        detail.bind(3, line.itemCode);
        bindText(detail, 4, line.description);
        bindNumber(detail, 5, line.qty);
        bindText(detail, 6, line.uom);
        bindNumber(detail, 7, line.unitPrice);
        bindText(detail, 8, line.disc);
        bindText(detail, 9, line.tax);
        detail.bind(10, line.amount);
        bindNumber(detail, 11, line.taxAmt);
        detail.step();
    }

    // The ledger row gets only the header's own values, with no link to the header's rowid.
    if (!tables.ledger.isEmpty()) {
        SqliteStatement ledger(mDb, QStringLiteral(
            "INSERT INTO %1 (DocNo, DocNoEx, Code, DocDate, DocAmt) VALUES (?1, ?2, ?3, ?4, ?5)").arg(tables.ledger));
        ledger.bind(1, h.docNo);
        bindText(ledger, 2, h.docNoEx);
        ledger.bind(3, h.code);
        ledger.bind(4, h.docDate.toString(Qt::ISODate));
        ledger.bind(5, h.docAmt);
        ledger.step();
    }
}

} // namespace brovan::core
