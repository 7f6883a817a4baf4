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

std::vector<AccountingServer::FirstRow> PostgresAccountingServer::firstRowsOfAll(const QStringList& statements,
                                                                                 const QString& column)
{
    std::vector<StatementText> texts;
    const std::vector<PgResult> results = runAll(statements, texts);
    std::vector<FirstRow> firstRows;
    firstRows.reserve(results.size());
    for (const PgResult& result : results) {
        // The column a table of these rows would find by that name: result names differ from the
        // table's only in letter case, and a second column of one name is renamed there.
        FirstRow first;
        first.found = result.rowCount() > 0;
        for (int c = 0; c < result.columnCount() && !first.hasColumn; ++c) {
            const QString given = result.columnName(c);
            const QString name = given == QLatin1String("?column?") ? QStringLiteral("COLUMN%1").arg(c + 1) : given;
            if (name.compare(column, Qt::CaseInsensitive) != 0)
                continue;
            first.hasColumn = true;
            if (first.found)
                first.text = columnValue(result, 0, c, fieldTypeOf(result.columnType(c))).toText();
        }
        firstRows.push_back(std::move(first));
    }
    return firstRows;
}

std::vector<PgResult> PostgresAccountingServer::runAll(const QStringList& statements, std::vector<StatementText>& texts)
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
        return {};
    mConnection->ensureOpen();
    for (qsizetype i = 0; i < statements.size(); ++i) {
        PgConnection::ReadOnlyStatement& form = sent[size_t(i)];
        if (form.prepared && !mConnection->prepareShape(form.sql)) {
            texts[size_t(i)] = acceptedText(statements[i]);
            form = {statements[i], {}, false};
        }
    }
    std::vector<PgResult> results = mConnection->readOnlyAll(sent);
    for (size_t i = 0; i < results.size(); ++i)
        if (!results[i].succeeded())
            refuseResult(results[i], statements[qsizetype(i)]);
    return results;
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
    // A quoted literal, its doubled quotes made single.
    bool literal(QString& value)
    {
        if (!symbol(u'\''))
            return false;
        value.clear();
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
        QString base = given == QLatin1String("?column?") ? QStringLiteral("COLUMN%1").arg(c + 1) : text.spellingOf(given);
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
