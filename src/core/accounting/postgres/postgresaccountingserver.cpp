#include "accounting/postgres/postgresaccountingserver.h"

#include "accounting/bizdocument.h"
#include "accounting/postgres/pgconnection.h"
#include "accounting/postgres/postgresbizobject.h"
#include "accounting/postgres/postgrescompanyschema.h"
#include "accounting/postgres/statementtext.h"
#include "common/doctype.h"
#include "common/error.h"
#include "table/table.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

#include <vector>

namespace brovan::core {

namespace {

// Type oids of PostgreSQL's built-in types (pg_type.dat), fixed across servers.
enum : unsigned {
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kNumeric = 1700,
};

FieldType fieldTypeOf(unsigned type)
{
    switch (type) {
    case kDate: return FieldType::Date;
    case kInt2:
    case kInt4:
    case kInt8: return FieldType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric: return FieldType::Float;
    default: return FieldType::Text;
    }
}

// VARCHAR(n) and CHAR(n) carry n + 4 as their modifier.
int declaredWidth(unsigned type, int modifier)
{
    return (type == kVarchar || type == kBpchar) && modifier >= 4 ? modifier - 4 : 0;
}

// The value of a column in the field's type. A value that does not read as its type (a date
// before the Christian era, a numeric NaN) keeps its own form rather than being lost.
Value columnValue(const PgResult& r, int row, int column, FieldType type)
{
    if (r.isNull(row, column))
        return {};
    const QString text = r.text(row, column);
    bool ok = false;
    switch (type) {
    case FieldType::Date: {
        const QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
        return date.isValid() ? Value(date) : Value(text);
    }
    case FieldType::Integer: {
        const qint64 number = text.toLongLong(&ok);
        return ok ? Value(number) : Value(text);
    }
    case FieldType::Float: {
        const double number = text.toDouble(&ok);
        return ok ? Value(number) : Value(text);
    }
    default:
        return text;
    }
}

// A result column's name before its spelling: one the statement did not name is COLUMNn, as on
// the company file.
QString columnBaseName(const PgResult& result, int column)
{
    const QString given = result.columnName(column);
    return given == QLatin1String("?column?") ? QStringLiteral("COLUMN%1").arg(column + 1) : given;
}

[[noreturn]] void refuse(const QString& why, const QString& statement)
{
    throw Error(QStringLiteral("Statement refused: %1\n%2").arg(why, statement.trimmed()));
}

const QString kReadOnly = QStringLiteral("only statements that read data are accepted");
const QString kOneOnly = QStringLiteral("only one statement at a time is accepted");

} // namespace

PostgresAccountingServer::PostgresAccountingServer(const QString& target, const Locale& locale)
    : mConnection(std::make_unique<PgConnection>(target)), mLocale(locale)
{
    // A database of another program (or an empty one) would answer every look-up with "relation
    // does not exist"; say once what it is instead. A company may lack some tables (an old
    // profile table, a missing server row), so only one that has none of them is refused.
    const PgResult tables = mConnection->query(QStringLiteral(
        "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = ANY (current_schemas(false)) AND tablename IN "
        "('sy_server', 'sy_profile', 'profile', 'ar_customer', 'ap_supplier', 'st_item') LIMIT 1"));
    if (tables.rowCount() == 0)
        throw Error(QStringLiteral("The database %1 on %2 is not a company: it holds none of the accounting system's tables")
                        .arg(mConnection->database(), mConnection->serverName()),
                    ErrorLocation::ofFile(mConnection->target()));
}

PostgresAccountingServer::~PostgresAccountingServer() = default;

const QString& PostgresAccountingServer::target() const { return mConnection->target(); }

void PostgresAccountingServer::setStatementTimeout(int milliseconds) { mConnection->setStatementTimeout(milliseconds); }

void PostgresAccountingServer::setBusyTimeout(int milliseconds) { mConnection->setBusyTimeout(milliseconds); }

int PostgresAccountingServer::buildNo() const
{
    try {
        mConnection->ensureOpen();
        const PgResult r = mConnection->query(QStringLiteral("SELECT BuildNo FROM SY_SERVER"));
        if (r.rowCount() == 0 || r.isNull(0, 0))
            throw Error(QStringLiteral("SY_SERVER holds no build number"));
        bool ok = false;
        const int build = r.text(0, 0).trimmed().toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a build number").arg(r.text(0, 0)));
        return build;
    } catch (const Error& e) {
        throw Error(QStringLiteral("The accounting system's build number cannot be read: %1").arg(e.text()), e.where(),
                    e.kind(), e.databaseCode());
    }
}

std::unique_ptr<Table> PostgresAccountingServer::execute(const QString& statement)
{
    std::vector<std::unique_ptr<Table>> tables = executeAll({statement});
    return std::move(tables.front());
}

std::vector<std::unique_ptr<Table>> PostgresAccountingServer::executeAll(const QStringList& statements)
{
    std::vector<StatementText> texts;
    const std::vector<PgResult> results = runAll(statements, texts);
    std::vector<std::unique_ptr<Table>> tables;
    tables.reserve(results.size());
    for (size_t i = 0; i < results.size(); ++i)
        tables.push_back(tableOf(results[i], texts[i]));
    return tables;
}

namespace {

// The answer of a statement's rows, as a table of them gives it (see firstRowsOfAll).
AccountingServer::FirstRow firstRowOf(const PgResult& result, const QString& column)
{
    // The column a table of these rows would find by that name: result names differ from the
    // table's only in letter case, and a second column of one name is renamed there.
    AccountingServer::FirstRow first;
    first.found = result.rowCount() > 0;
    for (int c = 0; c < result.columnCount() && !first.hasColumn; ++c) {
        if (columnBaseName(result, c).compare(column, Qt::CaseInsensitive) != 0)
            continue;
        first.hasColumn = true;
        if (first.found)
            first.text = columnValue(result, 0, c, fieldTypeOf(result.columnType(c))).toText();
    }
    return first;
}

} // namespace

std::vector<AccountingServer::FirstRow> PostgresAccountingServer::firstRowsOfAll(const QStringList& statements,
                                                                                 const QString& column)
{
    // Look-ups of one shape go as one statement over arrays of their values: one execution on the
    // server instead of hundreds, each answering the first row of its own look-up. The rest go
    // one statement each, in the same round trip.
    struct Batch {
        QString sql;
        std::vector<QStringList> values; // by parameter of the shape
        std::vector<qsizetype> members;  // the statements it answers, in its arrays' order
    };
    if (statements.isEmpty())
        return {};
    mConnection->ensureOpen();
    std::vector<Batch> batches;
    QHash<QString, size_t> batchOfShape;
    QStringList alone;
    std::vector<qsizetype> aloneAt;
    PgConnection::ReadOnlyStatement form;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (lookupShape(statements[i], form)) {
            auto known = batchOfShape.constFind(form.sql);
            if (known == batchOfShape.constEnd()) {
                const BatchStatement& statement = batchStatement(form.sql);
                if (!statement.sql.isEmpty() && mConnection->prepareShape(statement.sql, statement.parameterTypes)) {
                    known = batchOfShape.insert(form.sql, batches.size());
                    batches.push_back({statement.sql, std::vector<QStringList>(size_t(form.parameters.size())), {}});
                }
            }
            if (known != batchOfShape.constEnd()) {
                Batch& batch = batches[*known];
                for (qsizetype p = 0; p < form.parameters.size(); ++p)
                    batch.values[size_t(p)] << form.parameters[p];
                batch.members.push_back(i);
                continue;
            }
        }
        alone << statements[i];
        aloneAt.push_back(i);
    }
    // Anything out of the ordinary (a statement refused, a batch the server fails) is asked again
    // one statement at a time, which meets it as execute() would.
    const auto oneByOne = [&] {
        std::vector<StatementText> texts;
        std::vector<FirstRow> answers;
        for (const PgResult& result : runAll(statements, texts))
            answers.push_back(firstRowOf(result, column));
        return answers;
    };
    std::vector<PgConnection::ReadOnlyStatement> sent;
    try {
        std::vector<StatementText> texts;
        sent = formsOf(alone, texts);
    } catch (const Error&) {
        return oneByOne();
    }
    for (const Batch& batch : batches) {
        QStringList arrays;
        for (const QStringList& values : batch.values)
            arrays << PgConnection::arrayText(values);
        sent.push_back({batch.sql, arrays, true});
    }
    const std::vector<PgResult> results = mConnection->readOnlyAll(sent);
    if (!std::all_of(results.begin(), results.end(), [](const PgResult& r) { return r.succeeded(); }))
        return oneByOne();
    std::vector<FirstRow> answers(size_t(statements.size()));
    for (size_t a = 0; a < aloneAt.size(); ++a)
        answers[size_t(aloneAt[a])] = firstRowOf(results[a], column);
    for (size_t b = 0; b < batches.size(); ++b) {
        // Rows of (ordinal of the look-up, its first row's value); none for a look-up that found nothing.
        const PgResult& rows = results[aloneAt.size() + b];
        const Batch& batch = batches[b];
        const bool hasColumn = rows.columnCount() == 2 && rows.columnName(1).compare(column, Qt::CaseInsensitive) == 0;
        for (const qsizetype member : batch.members)
            answers[size_t(member)].hasColumn = hasColumn;
        const FieldType type = fieldTypeOf(rows.columnType(1));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const qsizetype ordinal = rows.text(r, 0).toLongLong();
            if (ordinal < 1 || ordinal > qsizetype(batch.members.size()))
                return oneByOne();
            FirstRow& answer = answers[size_t(batch.members[size_t(ordinal - 1)])];
            answer.found = true;
            if (hasColumn)
                answer.text = columnValue(rows, r, 1, type).toText();
        }
    }
    return answers;
}

const PostgresAccountingServer::BatchStatement& PostgresAccountingServer::batchStatement(const QString& shape)
{
    const auto known = mBatchStatements.constFind(shape);
    if (known != mBatchStatements.constEnd())
        return *known;
    // The shape is "SELECT C FROM T WHERE K1=$1 AND K2=$2 ...", as lookupShape() writes it. Each
    // key is compared with an element of an array of the type the server gives the shape's own
    // parameter, so the comparison is the shape's; the rows of a key come in the order they lie
    // in the table, and the first is the shape's first row.
    QString sql;
    const std::vector<unsigned> types = mConnection->shapeParameterTypes(shape);
    const QString select = shape.section(QLatin1String(" WHERE "), 0, 0);
    const QStringList keys = shape.section(QLatin1String(" WHERE "), 1).split(QLatin1String(" AND "));
    const QString selected = select.section(QLatin1Char(' '), 1, 1);
    const QString table = select.section(QLatin1Char(' '), 3, 3);
    std::vector<unsigned> arrayTypes;
    for (const unsigned type : types) {
        const PgResult array = mConnection->query(
            QStringLiteral("SELECT typarray FROM pg_catalog.pg_type WHERE oid = $1"), {QString::number(type)});
        if (array.rowCount() == 1 && array.text(0, 0).toUInt() != 0)
            arrayTypes.push_back(array.text(0, 0).toUInt());
    }
    if (!types.empty() && arrayTypes.size() == types.size() && keys.size() == qsizetype(types.size())) {
        QStringList parameters;
        QStringList elements;
        QStringList conditions;
        for (qsizetype k = 0; k < keys.size(); ++k) {
            parameters << QStringLiteral("$%1").arg(k + 1);
            elements << QStringLiteral("v%1").arg(k + 1);
            conditions << QStringLiteral("brovan_row.%1 = brovan_key.v%2").arg(keys[k].section(QLatin1Char('='), 0, 0)).arg(k + 1);
        }
        sql = QStringLiteral("SELECT DISTINCT ON (brovan_key.n) brovan_key.n, brovan_row.%1 FROM unnest(%2) WITH ORDINALITY "
                             "AS brovan_key(%3, n) JOIN %4 AS brovan_row ON %5 ORDER BY brovan_key.n, brovan_row.ctid")
                  .arg(selected, parameters.join(QLatin1String(", ")), elements.join(QLatin1String(", ")), table,
                       conditions.join(QLatin1String(" AND ")));
        if (!mConnection->prepareShape(sql, arrayTypes))
            sql.clear();
    }
    return *mBatchStatements.insert(shape, {sql, arrayTypes});
}

std::vector<PgResult> PostgresAccountingServer::runAll(const QStringList& statements, std::vector<StatementText>& texts)
{
    if (statements.isEmpty())
        return {};
    const std::vector<PgConnection::ReadOnlyStatement> sent = formsOf(statements, texts);
    std::vector<PgResult> results = mConnection->readOnlyAll(sent);
    for (size_t i = 0; i < results.size(); ++i)
        if (!results[i].succeeded())
            refuseResult(results[i], statements[qsizetype(i)]);
    return results;
}

std::vector<PgConnection::ReadOnlyStatement> PostgresAccountingServer::formsOf(const QStringList& statements,
                                                                              std::vector<StatementText>& texts)
{
    // Every statement is taken or refused before any reaches the server.
    std::vector<PgConnection::ReadOnlyStatement> sent(size_t(statements.size()));
    texts.clear();
    texts.reserve(size_t(statements.size()));
    for (qsizetype i = 0; i < statements.size(); ++i) {
        PgConnection::ReadOnlyStatement& form = sent[size_t(i)];
        if (lookupShape(statements[i], form)) {
            // One SELECT of a column by keys: nothing to refuse, and its names are its shape's.
            auto known = mShapeTexts.constFind(form.sql);
            if (known == mShapeTexts.constEnd())
                known = mShapeTexts.insert(form.sql, StatementText(form.sql));
            texts.push_back(*known);
        } else {
            try {
                texts.push_back(acceptedText(statements[i]));
            } catch (const Error&) {
                // One after another, those before it would have run first, and a refusal of theirs
                // would be the error.
                if (i > 0)
                    executeAll(statements.first(i));
                throw;
            }
            form = {noteSearchText(statements[i]), {}, false};
        }
    }
    if (statements.isEmpty())
        return sent;
    mConnection->ensureOpen();
    for (qsizetype i = 0; i < statements.size(); ++i) {
        PgConnection::ReadOnlyStatement& form = sent[size_t(i)];
        if (form.prepared && !mConnection->prepareShape(form.sql)) {
            texts[size_t(i)] = acceptedText(statements[i]);
            form = {statements[i], {}, false};
        }
    }
    return sent;
}

StatementText PostgresAccountingServer::acceptedText(const QString& statement)
{
    StatementText text(statement);
    if (text.isEmpty())
        refuse(QStringLiteral("the statement is empty"), statement);
    if (text.statementCount() > 1)
        refuse(kOneOnly, statement);
    // Only a query reaches the server: neither a command that would end the read-only
    // transaction early (COMMIT) nor one that libpq cannot take in a pipeline (COPY).
    static const QStringList reads = {"SELECT", "WITH", "VALUES", "TABLE", "("};
    if (!reads.contains(text.firstWord()))
        refuse(kReadOnly, statement);
    return text;
}

namespace {

bool isStatementSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool startsName(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

bool continuesName(QChar c) { return startsName(c) || (c >= u'0' && c <= u'9'); }

// Reads a statement's words from the left; each reader moves past what it read, or returns false.
class LookupReader {
public:
    explicit LookupReader(QStringView text) : mText(text) {}

    bool atEnd() const { return mAt == mText.size(); }
    // Blanks, at least `least` of them.
    bool spaces(int least)
    {
        const qsizetype from = mAt;
        while (mAt < mText.size() && isStatementSpace(mText[mAt]))
            ++mAt;
        return mAt - from >= least;
    }
    // A keyword in capitals, as the look-ups write them.
    bool word(QLatin1String keyword)
    {
        if (!mText.sliced(mAt).startsWith(keyword))
            return false;
        mAt += keyword.size();
        return true;
    }
    bool name(QStringView& read)
    {
        if (atEnd() || !startsName(mText[mAt]))
            return false;
        const qsizetype from = mAt++;
        while (mAt < mText.size() && continuesName(mText[mAt]))
            ++mAt;
        read = mText.sliced(from, mAt - from);
        return true;
    }
    bool symbol(QChar c)
    {
        if (atEnd() || mText[mAt] != c)
            return false;
        ++mAt;
        return true;
    }
    // A quoted literal, its doubled quotes made single; '' is an empty text, never NULL.
    bool literal(QString& value)
    {
        if (!symbol(u'\''))
            return false;
        value = QStringLiteral("");
        while (mAt < mText.size()) {
            const QChar c = mText[mAt++];
            if (c != u'\'') {
                value += c;
            } else if (mAt < mText.size() && mText[mAt] == u'\'') {
                value += c;
                ++mAt;
            } else {
                return true;
            }
        }
        return false;
    }

private:
    QStringView mText;
    qsizetype mAt = 0;
};

} // namespace

bool PostgresAccountingServer::lookupShape(const QString& statement, PgConnection::ReadOnlyStatement& form)
{
    // A look-up of one column by keys, "SELECT C FROM T WHERE K='v' AND L='w'", the form of nearly
    // every statement of a verification: its values become parameters, so that statements that
    // differ only in them share one statement prepared once per connection instead of each being
    // parsed and planned. A parameter compared with a column takes the column's type as a quoted
    // literal does, and an equality scan of any plan gives the rows in the order they lie in the
    // table, so the rows and their order are the statement's. A statement that is anything more
    // (a cast, a function, an E'' text, a NUL, which a parameter could not carry) goes as it is,
    // and so does one whose shape the server will not prepare. Verification sends hundreds of
    // thousands of them: they are read by hand, not by a pattern.
    // A name that is a word of SQL (NULL, TRUE) is no column.
    static const QStringList words = {"NULL", "TRUE", "FALSE", "AND", "OR", "NOT", "CURRENT_DATE", "CURRENT_USER",
                                      "USER", "SESSION_USER", "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME",
                                      "LOCALTIMESTAMP", "CURRENT_ROLE", "CURRENT_CATALOG", "CURRENT_SCHEMA"};
    if (statement.contains(QChar(0)))
        return false;
    LookupReader read(statement);
    QStringView column;
    QStringView table;
    if (!(read.spaces(0) && read.word(QLatin1String("SELECT")) && read.spaces(1) && read.name(column) &&
          read.spaces(1) && read.word(QLatin1String("FROM")) && read.spaces(1) && read.name(table) && read.spaces(1) &&
          read.word(QLatin1String("WHERE")) && read.spaces(1)))
        return false;
    QString shape = QStringLiteral("SELECT ");
    shape += column;
    shape += QLatin1String(" FROM ");
    shape += table;
    shape += QLatin1String(" WHERE ");
    QStringList values;
    for (;;) {
        QStringView key;
        QString value;
        if (!(read.name(key) && read.spaces(0) && read.symbol(u'=') && read.spaces(0) && read.literal(value)))
            return false;
        if (words.contains(key, Qt::CaseInsensitive))
            return false;
        if (!values.isEmpty())
            shape += QLatin1String(" AND ");
        values << value;
        shape += key;
        shape += QLatin1String("=$");
        shape += QString::number(values.size());
        read.spaces(0);
        if (read.atEnd())
            break;
        if (!(read.word(QLatin1String("AND")) && read.spaces(1)))
            return false;
    }
    form = {shape, values, true};
    return true;
}

QString PostgresAccountingServer::noteSearchText(const QString& statement)
{
    // The item lookup's note search compares a CITEXT column by LIKE, which no index serves: it
    // would read every note of the company. Its ILIKE on the note as text is the same test for a
    // CITEXT note, and the trigram index of the schema serves it; the statement's own LIKE stays
    // beside it, so that the rows are the statement's whatever the note's type. Without an order a
    // scan gives the rows as they lie in the table, the way the statement's own scan would; the
    // order by ctid keeps that whichever way the server reads them.
    if (!statement.contains(QLatin1String("Note LIKE")))
        return statement;
    static const QRegularExpression noteSearch(
        QStringLiteral(R"(^\s*SELECT Code FROM ST_ITEM\s+WHERE Note LIKE\s*('(?:[^']|'')*'(?:\s+ESCAPE '\\')?)\s*$)"));
    const QRegularExpressionMatch m = noteSearch.match(statement);
    if (!m.hasMatch())
        return statement;
    const QString pattern = m.captured(1);
    return QLatin1String("SELECT Code FROM ST_ITEM WHERE Note LIKE ") + pattern + QLatin1String(" AND Note::text ILIKE ") +
           pattern + QLatin1String(" ORDER BY ctid");
}

void PostgresAccountingServer::refuseResult(const PgResult& result, const QString& statement) const
{
    const QString state = result.sqlState();
    if (result.isEmptyQuery())
        refuse(QStringLiteral("the statement is empty"), statement);
    if (state == QLatin1String("25006"))
        refuse(kReadOnly, statement);
    if (state == QLatin1String("57014"))
        refuse(QStringLiteral("it ran longer than the statement timeout of %1 seconds")
                   .arg(mConnection->statementTimeout() / 1000.0),
               statement);
    refuse(result.message(), statement);
}

std::unique_ptr<Table> PostgresAccountingServer::tableOf(const PgResult& result, const StatementText& text)
{
    const int columns = result.columnCount();
    QStringList names;
    std::vector<FieldType> types;
    std::vector<int> widths;
    for (int c = 0; c < columns; ++c) {
        // PostgreSQL folds the names the statement writes to lower case; they keep the
        // statement's spelling, so a header row reads the same as from the company file.
        const QString given = result.columnName(c);
        const QString generated = columnBaseName(result, c);
        QString base = generated != given ? generated : text.spellingOf(given);
        if (base.isEmpty())
            base = companySchemaSpellings().value(given, given);
        // Two result columns of one name (a join) stay apart as NAME and NAME_1.
        QString name = base;
        for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        names << name;
        types.push_back(fieldTypeOf(result.columnType(c)));
        widths.push_back(declaredWidth(result.columnType(c), result.columnModifier(c)));
    }
    const int rows = result.rowCount();
    std::vector<Value> values;
    values.reserve(size_t(rows) * size_t(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            values.push_back(columnValue(result, r, c, types[size_t(c)]));
            if (types[size_t(c)] == FieldType::Text && values.back().isText())
                widths[size_t(c)] = std::max(widths[size_t(c)], int(values.back().toText().size()));
        }

    auto table = std::make_unique<Table>();
    for (int c = 0; c < columns; ++c) {
        const FieldType type = types[size_t(c)];
        table->addField(names[c], type, type == FieldType::Text ? std::max(widths[size_t(c)], 1) : 0);
    }
    table->reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const int record = table->appendRecord();
        for (int c = 0; c < columns; ++c)
            table->set(record, c, std::move(values[size_t(r) * size_t(columns) + size_t(c)]));
    }
    return table;
}

BizObject& PostgresAccountingServer::bizObject(const QString& docType)
{
    const DocType type = BizDocument::objectType(docType);
    const auto known = mBizObjects.find(docTypeCode(type));
    if (known != mBizObjects.end())
        return *known->second;
    // Made before it is kept: the credit note has no business object, and nothing is kept for it.
    auto object = std::make_unique<PostgresBizObject>(*mConnection, mLocale, type);
    return *mBizObjects.emplace(docTypeCode(type), std::move(object)).first->second;
}

} // namespace brovan::core
