/*
 * Serves the reads, numbering, locks and inserts of a document save against PostgreSQL through one
 * connection. readAhead sends the save's expected reads in one batch and keeps their results by
 * statement and parameters; exists, itemDescription, baseUnit and hasUnit look there first,
 * through read(), and only otherwise ask the server. The save is expected to call lockSeries and
 * lockNumbers before it reads, so the reads see what an earlier save of the same document
 * committed. insert then writes the header, all its lines in one statement, and a ledger row when
 * the type has one.
 */
#include "accounting/postgres/postgresdocumentstore.h"

#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/postgrescompanyschema.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace brovan::core {

namespace {

// An empty optional gives a null QString.
QString numberText(const std::optional<double>& number)
{
    // The shortest text that reads back as the same double: 0.27 is stored as 0.27.
    return number ? QString::number(*number, 'g', QLocale::FloatingPointShortest) : QString();
}

// Absent and null text alike become a null QString.
QString textOrNull(const std::optional<QString>& text) { return text && !text->isNull() ? *text : QString(); }

// A lock key for a document number of a type, the same on every workstation: FNV-1a over the
// type and the number.
qint64 numberKey(const QString& type, const QString& number)
{
    quint64 hash = 14695981039346656037ULL;
    // The 0x1f separator keeps type "AB" with number "C" apart from type "A" with number "BC".
    for (const char byte : (type + QChar(0x1f) + number).toUtf8()) {
        hash ^= quint8(byte);
        hash *= 1099511628211ULL;
    }
    // The unsigned hash is reinterpreted as signed, since pg_advisory_xact_lock takes a bigint.
    return qint64(hash);
}


// The statements of the reads, and what each answer is made of.
QString existsStatement(const QString& table, const QString& column)
{
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2=$1 LIMIT 1").arg(table, column);
}

// firstText turns an empty result into nullopt, so an unknown item code gives no description.
const QString kItemDescription = QStringLiteral("SELECT Description FROM ST_ITEM WHERE Code=$1");
// Ties go to the unit stored first, as the company file's rowid order gives them.
const QString kBaseUnit = QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=$1 ORDER BY Rate = 1 DESC, Rate, ctid LIMIT 1");
// hasRows makes any returned row mean the item has that unit.
const QString kHasUnit = QStringLiteral("SELECT 1 FROM ST_ITEM_UOM WHERE CODE=$1 AND UOM=$2");

bool hasRows(const PgResult& rows) { return rows.rowCount() > 0; }

std::optional<QString> firstText(const PgResult& rows)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    return rows.text(0, 0);
}

QString readKey(const PgConnection::Query& query)
{
    // The statement and its parameters joined by 0x1f: two calls with the same text and values
    // share a key, so a later call finds what readAhead stored.
    return (QStringList{query.sql} + query.parameters).join(QChar(0x1f));
}

} // namespace

void PostgresDocumentStore::readAhead(const Reads& reads)
{
    // Lines of one item ask the same reads: each is sent once.
    std::vector<PgConnection::Query> queries;
    QStringList keys;
    // Keeps the first of equal reads and drops the rest, so keys and queries stay the same length
    // and index i of one matches index i of the other.
    const auto add = [&](PgConnection::Query query) {
        const QString key = readKey(query);
        if (!keys.contains(key)) {
            keys << key;
            queries.push_back(std::move(query));
        }
    };
    for (const Reads::Exists& e : reads.exists)
        add({existsStatement(e.table, e.column), {e.value}});
    for (const QString& item : reads.itemDescriptions)
        add({kItemDescription, {item}});
    for (const QString& item : reads.baseUnits)
        add({kBaseUnit, {item}});
    for (const auto& [item, uom] : reads.units)
        add({kHasUnit, {item, uom}});
    // The results are paired with keys by position, in the order the queries were added.
    std::vector<PgResult> results = mConnection.queryAll(queries);
    for (qsizetype i = 0; i < keys.size(); ++i)
        mReadAhead.insert_or_assign(keys[i], std::move(results[size_t(i)]));
}

template <typename Answer>
Answer PostgresDocumentStore::read(const PgConnection::Query& query, Answer (*answerOf)(const PgResult&))
{
    // Read-ahead results are kept rather than erased, so later calls with the same key are also
    // answered from them.
    if (const auto ahead = mReadAhead.find(readKey(query)); ahead != mReadAhead.end())
        return answerOf(ahead->second);
    return answerOf(mConnection.query(query.sql, query.parameters));
}

bool PostgresDocumentStore::exists(const QString& table, const QString& column, const QString& value)
{
    return read({existsStatement(table, column), {value}}, hasRows);
}

std::optional<QString> PostgresDocumentStore::itemDescription(const QString& itemCode)
{
    return read({kItemDescription, {itemCode}}, firstText);
}

std::optional<QString> PostgresDocumentStore::baseUnit(const QString& itemCode)
{
    return read({kBaseUnit, {itemCode}}, firstText);
}

bool PostgresDocumentStore::hasUnit(const QString& itemCode, const QString& uom)
{
    return read({kHasUnit, {itemCode, uom}}, hasRows);
}

Error PostgresDocumentStore::noCounter(const DocumentTables& tables) const
{
    // Names the database, the type's code and the counter table, so the message tells which row is
    // missing.
    return Error(QStringLiteral("The company %1 has no numbering counter for %2 (no row in %3)")
                     .arg(mConnection.database(), docTypeCode(tables.type), QLatin1String(kSeriesTable)));
}

void PostgresDocumentStore::lockSeries(const DocumentTables& tables)
{
    // FOR UPDATE holds the counter row until the transaction ends; a second save of the same type
    // waits here.
    const PgResult row = mConnection.query(
        QStringLiteral("SELECT LastNo FROM %1 WHERE DocType=$1 FOR UPDATE").arg(QLatin1String(kSeriesTable)),
        {docTypeCode(tables.type)});
    if (row.rowCount() == 0)
        throw noCounter(tables);
}

qint64 PostgresDocumentStore::nextSeriesNumber(const DocumentTables& tables)
{
    // The UPDATE both locks the row and raises the counter: a LastNo of 41 becomes 42 and 42 is
    // returned.
    const PgResult row = mConnection.query(
        QStringLiteral("UPDATE %1 SET LastNo = LastNo + 1 WHERE DocType=$1 RETURNING LastNo").arg(QLatin1String(kSeriesTable)),
        {docTypeCode(tables.type)});
    if (row.rowCount() == 0)
        throw noCounter(tables);
    return row.text(0, 0).toLongLong();
}

void PostgresDocumentStore::lockNumbers(const DocumentTables& tables, const QStringList& numbers)
{
    std::vector<qint64> keys;
    for (const QString& number : numbers)
        keys.push_back(numberKey(docTypeCode(tables.type), number));
    // Sorting and dropping duplicates gives one lock per key, taken in ascending order whatever
    // order the numbers came in. Two numbers whose keys collide share one lock, so their saves
    // wait for each other.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // One statement per key, in order: two saves never wait for each other in a circle.
    for (qint64 key : keys)
        mConnection.query(QStringLiteral("SELECT pg_advisory_xact_lock($1::bigint)"), {QString::number(key)});
}

void PostgresDocumentStore::insert(const DocumentTables& tables, const StoredHeader& h, const std::vector<StoredLine>& lines)
{
    // DocKey comes from the header's identity column; RETURNING gives it to the lines without a
    // second query.
    const PgResult header = mConnection.query(
        QStringLiteral("INSERT INTO %1 (DocNo, DocNoEx, Code, DocDate, PostDate, TaxDate, Description, DocAmt) "
                       "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING DocKey")
            .arg(tables.header),
        {h.docNo, textOrNull(h.docNoEx), h.code, h.docDate.toString(Qt::ISODate), h.postDate.toString(Qt::ISODate),
         h.taxDate.toString(Qt::ISODate), textOrNull(h.description), numberText(h.docAmt)});
    // The lines' DocKey, so they refer to the header just inserted.
    const QString docKey = header.text(0, 0);

    // All lines in one statement, whatever their number: one round trip and one prepared shape.
    QStringList items, descriptions, qtys, uoms, prices, discs, taxes, amounts, taxAmts;
    // Nine parallel lists, one entry per line in each, so unnest lines them up row by row.
    for (const StoredLine& line : lines) {
        items << line.itemCode;
        descriptions << line.description;
        qtys << numberText(line.qty);
        uoms << line.uom;
        prices << numberText(line.unitPrice);
        discs << line.disc;
        taxes << line.tax;
        amounts << numberText(line.amount);
        taxAmts << numberText(line.taxAmt);
    }
    // The lines table's name is the header's with DTL appended. WITH ORDINALITY numbers the rows
    // from 1 in the order of lines, giving Seq: three lines get Seq 1, 2 and 3. With no lines the
    // arrays are empty and nothing is inserted.
    mConnection.query(
        QStringLiteral("INSERT INTO %1DTL (DocKey, Seq, ItemCode, Description, Qty, UOM, UnitPrice, Disc, Tax, Amount, TaxAmt) "
                       "SELECT $1, l.Seq, l.ItemCode, l.Description, l.Qty, l.UOM, l.UnitPrice, l.Disc, l.Tax, l.Amount, l.TaxAmt "
                       "FROM unnest($2::text[], $3::text[], $4::numeric[], $5::text[], $6::numeric[], $7::text[], "
                       "$8::text[], $9::numeric[], $10::numeric[]) WITH ORDINALITY "
                       "AS l (ItemCode, Description, Qty, UOM, UnitPrice, Disc, Tax, Amount, TaxAmt, Seq)")
            .arg(tables.header),
        {docKey, PgConnection::arrayText(items), PgConnection::arrayText(descriptions), PgConnection::arrayText(qtys), PgConnection::arrayText(uoms),
         PgConnection::arrayText(prices), PgConnection::arrayText(discs), PgConnection::arrayText(taxes), PgConnection::arrayText(amounts), PgConnection::arrayText(taxAmts)});

    // Only types with a ledger table get the extra row, holding the header's number, code, date
    // and amount.
    if (!tables.ledger.isEmpty())
        mConnection.query(QStringLiteral("INSERT INTO %1 (DocNo, DocNoEx, Code, DocDate, DocAmt) VALUES ($1, $2, $3, $4, $5)")
                              .arg(tables.ledger),
                          {h.docNo, textOrNull(h.docNoEx), h.code, h.docDate.toString(Qt::ISODate), numberText(h.docAmt)});
}

} // namespace brovan::core
