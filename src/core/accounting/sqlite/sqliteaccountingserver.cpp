#include "accounting/sqlite/sqliteaccountingserver.h"

#include "accounting/bizdocument.h"
#include "accounting/sqlite/itemnoteindex.h"
#include "accounting/sqlite/loggedoutserver.h"
#include "accounting/sqlite/sqlitebizobject.h"
#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitesnapshot.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "common/doctype.h"
#include "common/error.h"
#include "table/table.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <vector>

namespace brovan::core {

namespace {

// Allows reading and nothing else while a statement from outside is prepared and run.
// sqlite3_stmt_readonly() alone lets BEGIN, ATTACH and DETACH through (they do not write the
// file), yet ATTACH creates files and an open transaction would swallow the next saves.
// The authorizer stays on the connection (setting one makes SQLite prepare every statement of the
// connection again) and lets everything through while no statement from outside is under way.
int authorize(void* gate, int action, const char*, const char*, const char*, const char*)
{
    auto* g = static_cast<SqliteAccountingServer::Gate*>(gate);
    if (!g->guarding)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        g->refused = true;
        return SQLITE_DENY;
    }
}

class ReadOnlyGuard {
public:
    explicit ReadOnlyGuard(SqliteAccountingServer::Gate& gate) : mGate(gate) { mGate = {true, false}; }
    ~ReadOnlyGuard() { mGate = {}; }
    ReadOnlyGuard(const ReadOnlyGuard&) = delete;
    ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;

    bool refusedSomething() const { return mGate.refused; }

private:
    SqliteAccountingServer::Gate& mGate;
};

FieldType fieldTypeOf(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("DATE")))
        return FieldType::Date;
    if (t.contains(QLatin1String("INT")))
        return FieldType::Integer;
    for (const char* numeric : {"NUMERIC", "REAL", "DECIMAL", "FLOAT", "DOUBLE"})
        if (t.contains(QLatin1String(numeric)))
            return FieldType::Float;
    return FieldType::Text;
}

int declaredWidth(const QString& declaredType)
{
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = width.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The value of a column in the field's type. A value that does not fit its column's type
// (SQLite stores whatever it is given) keeps its own form rather than being lost.
Value columnValue(const SqliteStatement& s, int column, FieldType type)
{
    switch (s.storage(column)) {
    case SqliteStatement::Storage::Null:
        return {};
    case SqliteStatement::Storage::Blob:
        return s.blob(column);
    case SqliteStatement::Storage::Integer:
        if (type == FieldType::Integer)
            return s.integer(column);
        if (type == FieldType::Float)
            return double(s.integer(column));
        return s.text(column);
    case SqliteStatement::Storage::Float: {
        const double number = s.number(column);
        if (type == FieldType::Float)
            return number;
        if (type == FieldType::Integer)
            return number == std::trunc(number) && std::abs(number) < 9.2e18 ? Value(qint64(number)) : Value(number);
        return s.text(column);
    }
    case SqliteStatement::Storage::Text: {
        const QString text = s.text(column);
        bool ok = false;
        if (type == FieldType::Date) {
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            return date.isValid() ? Value(date) : Value(text);
        }
        if (type == FieldType::Float) {
            const double number = text.trimmed().toDouble(&ok);
            return ok ? Value(number) : Value(text);
        }
        if (type == FieldType::Integer) {
            const qint64 number = text.trimmed().toLongLong(&ok);
            return ok ? Value(number) : Value(text);
        }
        return text;
    }
    }
    return {};
}

// True when the text holds anything but blanks, comments and semicolons.
bool holdsAnotherStatement(sqlite3* db, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, p, int(end - p), &stmt, &tail) != SQLITE_OK)
            return true;
        if (stmt) {
            sqlite3_finalize(stmt);
            return true;
        }
        if (!tail || tail <= p)
            return false;
        p = tail;
    }
    return false;
}

// The item lookup's note search: "SELECT Code FROM ST_ITEM WHERE Note LIKE '%text%'", the text's
// wildcards escaped.
struct NoteSearch {
    QString text;    // as the note holds it
    QString pattern; // the LIKE pattern as the statement gives it
    bool escaped = false;
};

// The note search that the statement is, or none when it is any other statement or the text holds
// a wildcard of its own.
std::optional<NoteSearch> noteSearchOf(const QString& statement)
{
    // Most statements are told apart without the expression.
    if (!statement.contains(QLatin1String("ST_ITEM")) || !statement.contains(QLatin1String("Note LIKE")))
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*SELECT Code FROM ST_ITEM\s+WHERE Note LIKE\s*'((?:[^']|'')*)'(\s+ESCAPE '\\')?\s*$)"));
    const QRegularExpressionMatch m = form.match(statement);
    if (!m.hasMatch())
        return std::nullopt;
    NoteSearch search;
    search.escaped = m.capturedLength(2) > 0;
    search.pattern = m.captured(1);
    search.pattern.replace(QLatin1String("''"), QLatin1String("'"));
    const QString& pattern = search.pattern;
    if (pattern.size() < 2 || !pattern.startsWith(QLatin1Char('%')) || !pattern.endsWith(QLatin1Char('%')))
        return std::nullopt;
    const QStringView inner = QStringView(pattern).mid(1, pattern.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == QLatin1Char('%') || c == QLatin1Char('_'))
            return std::nullopt;
        if (search.escaped && c == QLatin1Char('\\')) {
            if (i + 1 == inner.size())
                return std::nullopt;
            const QChar next = inner[++i];
            if (next != QLatin1Char('%') && next != QLatin1Char('_') && next != QLatin1Char('\\'))
                return std::nullopt;
            search.text += next;
            continue;
        }
        search.text += c;
    }
    return search;
}

// A statement with the text literals that it compares by "=" after its WHERE made parameters, so
// that statements differing only in those values share one prepared statement. SQLite compares a
// bound text exactly as the literal (neither has an affinity), and without the statistics of
// STAT4 its plans do not look at such values, so the rows are the same and come in the same order.
// Nothing before the WHERE changes, so the result columns keep their names and types.
struct StatementShape {
    QString text;         // ?1, ?2, ... in place of the literals
    QStringList literals; // their values, quotes undone
};

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The shape of the statement, or none when there is no literal to take out or the text holds
// parameters of its own.
std::optional<StatementShape> shapeOf(const QString& statement)
{
    StatementShape shape;
    const qsizetype n = statement.size();
    const QChar* const t = statement.constData();
    int depth = 0;
    bool afterWhere = false;
    bool afterEquals = false; // the last token was "=" or "=="
    qsizetype copied = 0;     // statement[0, copied) is in shape.text
    qsizetype i = 0;
    while (i < n) {
        const QChar c = t[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && t[i + 1] == QLatin1Char('-')) {
            while (i < n && t[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && t[i + 1] == QLatin1Char('*')) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        bool equals = false;
        if (c == QLatin1Char('\'')) {
            // The closing quote: one that is not doubled.
            qsizetype j = i + 1;
            bool doubled = false;
            for (;; ++j) {
                j = statement.indexOf(QLatin1Char('\''), j);
                if (j < 0)
                    return std::nullopt; // unterminated: SQLite says what is wrong
                if (j + 1 < n && t[j + 1] == QLatin1Char('\'')) {
                    doubled = true;
                    ++j;
                    continue;
                }
                break;
            }
            if (afterWhere && afterEquals) {
                if (shape.text.isEmpty())
                    shape.text.reserve(n);
                shape.text += QStringView(t + copied, i - copied);
                QString value = statement.mid(i + 1, j - i - 1);
                if (doubled)
                    value.replace(QLatin1String("''"), QLatin1String("'"));
                shape.literals << value;
                shape.text += QLatin1Char('?');
                shape.text += QString::number(shape.literals.size());
                copied = j + 1;
            }
            i = j + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = statement.indexOf(close, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (isWordStart(c)) {
            const qsizetype start = i;
            while (i < n && isWordPart(t[i]))
                ++i;
            if (depth == 0 && QStringView(t + start, i - start).compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0)
                afterWhere = true;
        } else if (c == QLatin1Char('?') || c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) {
            return std::nullopt;
        } else if (c == QLatin1Char('=')) {
            const bool partOfAnother = i > 0 && (t[i - 1] == QLatin1Char('<') || t[i - 1] == QLatin1Char('>') ||
                                                 t[i - 1] == QLatin1Char('!'));
            equals = !partOfAnother;
            i += i + 1 < n && t[i + 1] == QLatin1Char('=') ? 2 : 1;
        } else {
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            ++i;
        }
        afterEquals = equals;
    }
    if (shape.literals.isEmpty())
        return std::nullopt;
    shape.text += QStringView(t + copied, n - copied);
    return shape;
}

[[noreturn]] void refuse(const QString& why, const QString& statement, int databaseCode = 0)
{
    throw Error(QStringLiteral("Statement refused: %1\n%2").arg(why, statement.trimmed()), {}, ErrorKind::General,
                databaseCode, why);
}

// SQLite's refusal of the statement itself; a company that is busy, damaged or unreadable is the
// company's problem, said as such.
[[noreturn]] void refuseStatement(const Error& e, const QString& statement)
{
    if (!e.where().file.isEmpty())
        throw e;
    refuse(e.databaseMessage().isEmpty() ? e.text() : e.databaseMessage(), statement, e.databaseCode());
}

} // namespace

QString SqliteAccountingServer::loggedInCompany()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, settingsOrganization(), settingsApplication());
    return settings.value(settingsCompanyKey()).toString().trimmed();
}

std::unique_ptr<AccountingServer> SqliteAccountingServer::connect(const Locale& locale)
{
    const QString company = loggedInCompany();
    if (company.isEmpty())
        return std::make_unique<LoggedOutServer>();
    try {
        return std::make_unique<SqliteAccountingServer>(company, locale);
    } catch (const Error& e) {
        // A wrong name is fixed where it is kept, so the message says where that is.
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, settingsOrganization(),
                                 settingsApplication());
        throw Error(QStringLiteral("%1 (the company file is named under \"%2\" in %3)")
                        .arg(e.text(), settingsCompanyKey(), settings.fileName()),
                    e.where());
    }
}

namespace {

// A database of another program (or an empty one) would answer every look-up with "no such
// table"; say once what it is instead. A company may lack some tables (an old profile table, a
// missing server row), so only one that has none of them is refused.
void refuseForeignDatabase(const SqliteDatabase& db)
{
    SqliteStatement s(db, QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) IN "
        "('SY_SERVER', 'SY_PROFILE', 'PROFILE', 'AR_CUSTOMER', 'AP_SUPPLIER', 'ST_ITEM') LIMIT 1"));
    if (!s.step())
        throw Error(QStringLiteral("The file \"%1\" is not a company: it holds none of the accounting system's tables")
                        .arg(db.path()),
                    ErrorLocation::ofFile(db.path()));
}

} // namespace

SqliteAccountingServer::SqliteAccountingServer(const QString& companyPath, const Locale& locale) : mLocale(locale)
{
    try {
        mDb = std::make_unique<SqliteDatabase>(companyPath, SqliteDatabase::Mode::OpenExisting);
        refuseForeignDatabase(*mDb);
        sqlite3_set_authorizer(mDb->handle(), &authorize, &mGate);
        mSnapshot = std::make_unique<SqliteSnapshot>(
            *mDb, [this](SqliteDatabase& copy) { sqlite3_set_authorizer(copy.handle(), &authorize, &mGate); });
    } catch (const Error& e) {
        throw Error(QStringLiteral("The accounting server cannot start: %1").arg(e.text()), e.where());
    }
}

SqliteAccountingServer::~SqliteAccountingServer() = default;

const QString& SqliteAccountingServer::companyPath() const { return mDb->path(); }

void SqliteAccountingServer::setBusyTimeout(int milliseconds) { mDb->setBusyTimeout(milliseconds); }

int SqliteAccountingServer::buildNo() const
{
    try {
        SqliteStatement s(*mDb, QStringLiteral("SELECT BuildNo FROM SY_SERVER"));
        if (!s.step() || s.isNull(0))
            throw Error(QStringLiteral("SY_SERVER holds no build number"));
        bool ok = false;
        const int build = s.text(0).trimmed().toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a build number").arg(s.text(0)));
        return build;
    } catch (const Error& e) {
        throw Error(QStringLiteral("The accounting system's build number cannot be read: %1").arg(e.text()));
    }
}

// A statement from outside as prepared, with what its result columns are.
struct SqliteAccountingServer::PreparedRead {
    std::unique_ptr<SqliteStatement> statement;
    QStringList names;
    std::vector<FieldType> types;
    std::vector<int> widths; // as declared
};

namespace {

// Statements of different shapes kept prepared on one connection; the lookups use a few dozen.
constexpr int kPreparedShapes = 64;

void describeColumns(const SqliteStatement& s, SqliteAccountingServer::PreparedRead& read)
{
    const int columns = s.columnCount();
    for (int c = 0; c < columns; ++c) {
        // Two result columns of one name (a join) stay apart as NAME and NAME_1.
        const QString base = s.columnName(c);
        QString name = base.isEmpty() ? QStringLiteral("COLUMN%1").arg(c + 1) : base;
        for (int n = 1; read.names.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        read.names << name;
        const QString declared = s.columnDeclaredType(c);
        read.types.push_back(fieldTypeOf(declared));
        read.widths.push_back(declaredWidth(declared));
    }
}

} // namespace

std::unique_ptr<Table> SqliteAccountingServer::execute(const QString& statement)
{
    SqliteDatabase& db = mSnapshot->reader();
    // What is kept for a copy goes with it.
    const std::shared_ptr<const SqliteDatabase> copy = mSnapshot->copyInUse();
    // Reads on the file count towards copying it, by the time they take.
    QElapsedTimer timer;
    struct FileReadTime {
        SqliteSnapshot* snapshot;
        QElapsedTimer& timer;
        ~FileReadTime()
        {
            if (snapshot)
                snapshot->fileReadTook(timer.nsecsElapsed());
        }
    } fileReadTime{copy ? nullptr : mSnapshot.get(), timer};
    if (!copy)
        timer.start();
    if (copy != mCopy) {
        mNotes.reset();
        mNotesMade = false;
        mCopyReads.clear();
        mCopy = copy;
    }
    // On a copy, the note search runs through the trigram index of its notes.
    std::optional<NoteSearch> noteSearch;
    if (copy) {
        noteSearch = noteSearchOf(statement);
        if (noteSearch && !mNotesMade) {
            mNotesMade = true;
            try {
                mNotes = std::make_unique<ItemNoteIndex>(copy);
            } catch (const Error&) {
                // The notes of this copy are searched as the statement says.
            }
        }
    }
    QHash<QString, std::shared_ptr<PreparedRead>>& shapes = copy ? mCopyReads : mFileReads;
    const std::optional<StatementShape> shape = shapeOf(statement);
    std::shared_ptr<PreparedRead> prepared = shape ? shapes.value(shape->text) : nullptr;

    ReadOnlyGuard guard(mGate);
    PreparedRead single; // the statement as written, when no prepared shape serves it
    if (!prepared) {
        try {
            single.statement = std::make_unique<SqliteStatement>(db, statement);
        } catch (const Error& e) {
            if (guard.refusedSomething())
                refuse(QStringLiteral("only statements that read data are accepted"), statement);
            refuseStatement(e, statement);
        }
        const SqliteStatement& s = *single.statement;
        if (!s.isReadOnly())
            refuse(QStringLiteral("only statements that read data are accepted"), statement);
        // A second statement after the first would otherwise be dropped without a word.
        if (holdsAnotherStatement(db.handle(), s.remainder()))
            refuse(QStringLiteral("only one statement at a time is accepted"), statement);
        describeColumns(s, single);
        if (shape && shapes.size() < kPreparedShapes) {
            try {
                auto read = std::make_shared<PreparedRead>();
                read->statement = std::make_unique<SqliteStatement>(db, shape->text);
                if (read->statement->isReadOnly() && !holdsAnotherStatement(db.handle(), read->statement->remainder()) &&
                    read->statement->columnCount() == s.columnCount()) {
                    read->names = single.names;
                    read->types = single.types;
                    read->widths = single.widths;
                    shapes.insert(shape->text, read);
                    prepared = read;
                }
            } catch (const Error&) {
                // Statements of this shape are prepared as written, each time.
            }
        }
    }
    PreparedRead& run = prepared ? *prepared : single;
    // A statement left stepping would hold the file's read lock until its next use.
    struct Reset {
        SqliteStatement& s;
        ~Reset() { s.reset(); }
    } reset{*run.statement};
    if (prepared)
        for (int i = 0; i < shape->literals.size(); ++i)
            run.statement->bind(i + 1, shape->literals[i]);

    const int columns = int(run.types.size());
    std::vector<int> widths = run.widths;
    std::vector<std::vector<Value>> rows;
    const auto take = [&](const SqliteStatement& from) {
        std::vector<Value> row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            row.push_back(columnValue(from, c, run.types[size_t(c)]));
            if (run.types[size_t(c)] == FieldType::Text && row.back().isText())
                widths[size_t(c)] = std::max(widths[size_t(c)], int(row.back().toText().size()));
        }
        rows.push_back(std::move(row));
    };
    try {
        if (!(noteSearch && mNotes && mNotes->search(noteSearch->text, noteSearch->pattern, noteSearch->escaped, take)))
            while (run.statement->step())
                take(*run.statement);
    } catch (const Error& e) {
        refuseStatement(e, statement);
    }

    auto table = std::make_unique<Table>();
    for (int c = 0; c < columns; ++c) {
        const FieldType type = run.types[size_t(c)];
        table->addField(run.names[c], type, type == FieldType::Text ? std::max(widths[size_t(c)], 1) : 0);
    }
    for (const std::vector<Value>& row : rows) {
        const int record = table->appendRecord();
        for (int c = 0; c < columns; ++c)
            table->set(record, c, row[size_t(c)]);
    }
    return table;
}

BizObject& SqliteAccountingServer::bizObject(const QString& docType)
{
    const DocType type = BizDocument::objectType(docType);
    std::unique_ptr<SqliteBizObject>& object = mBizObjects[docTypeCode(type)];
    if (!object) {
        try {
            object = std::make_unique<SqliteBizObject>(*mDb, mLocale, type);
        } catch (...) {
            mBizObjects.erase(docTypeCode(type));
            throw;
        }
    }
    return *object;
}

} // namespace brovan::core
