/*
 * Tests the PostgreSQL accounting server against the SQLite company file and against its own
 * rules. Several tests build the same small company both ways through BothCompanies. They compare
 * what each answers, flattened by contents() into one list of strings, so any difference in names,
 * types, values or row order shows up as one list mismatch. The other tests drive a
 * PostgresCompany directly: refused statements, the statement timeout, lost connections,
 * connection failures worded without the password, business objects, a clerk's grants and the note
 * search. LoopbackPort and ScopedEnv set up the network ports and environment variables that the
 * connection-failure test needs, and undo them when they go out of scope.
 */
#include "accounting/postgres/postgresaccountingserver.h"

#include "accounting/postgres/pgconnection.h"
#include "accounting/sqlite/sqliteaccountingserver.h"

#include "accounting_fixture.h"
#include "common/error.h"
#include "import/importsession.h"
#include "errortext.h"
#include "postgres_fixture.h"
#include "table/table.h"
#include "testfiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

using namespace brovan::core;
using brovan::core::testing::PostgresCompany;
using brovan::core::testing::SmallCompany;
using brovan::test::errorText;
using brovan::test::PostgresServer;

namespace {

// Every server and import session here gets this one locale, so both companies read date text such
// as "01/06/2024" under the same rules.
const Locale kLocale = Locale::fromName(QStringLiteral("en_GB"));

// Field names, then each field's type, then every value as text, row by row.
QStringList contents(const Table& t)
{
    // Field names come first so that a renamed field or a letter-case difference changes the list
    // even when the values agree. Each type follows as its FieldType number, so a Text field and a
    // Float field holding "2.5" still differ.
    QStringList out = t.fieldNames();
    for (int f = 0; f < t.fieldCount(); ++f)
        out << QString::number(int(t.field(f).type));
    // Values go row by row, so row order counts too. A null becomes "<null>" so it stays apart
    // from an empty text: Remark1 '' gives "" while Remark1 NULL gives "<null>".
    for (int r = 0; r < t.rowCount(); ++r)
        for (int f = 0; f < t.fieldCount(); ++f)
            out << (t.value(r, f).isNull() ? QStringLiteral("<null>") : t.value(r, f).toText());
    return out;
}

// The small company as a file and on the server, the same rows added to both, and the accounting
// server of each.
struct BothCompanies {
    // Members are built in declaration order: file and shared first, then each server, whose
    // initializer first runs withRows on its company. Each server therefore opens on a company
    // that already holds the rows. Moving the servers above the companies would hand them
    // companies not yet built.
    explicit BothCompanies(const QString& rows)
        : fileServer(withRows(file, rows).path(), kLocale), sharedServer(withRows(shared, rows).uri(), kLocale)
    {
    }
    // Runs the rows on the company and returns the same company, so the call can sit inside a
    // member initializer. It is a template because both company kinds are passed to it and both
    // are used through exec.
    template <typename Company>
    static Company& withRows(Company& company, const QString& rows)
    {
        company.exec(rows);
        return company;
    }

    // The SQLite company and its server, whose answers are the expected ones in the comparisons
    // below.
    SmallCompany file;
    // The same company on the PostgreSQL server, whose server's answers must match those of
    // fileServer.
    PostgresCompany shared;
    SqliteAccountingServer fileServer;
    PostgresAccountingServer sharedServer;
};

// A TCP port on the loopback address: listening but never answering, or with nothing there.
class LoopbackPort {
public:
    // The address is zeroed, so its port is 0 and bind picks a free port, which getsockname then
    // reads back into address. With listen the socket listens with a backlog of 4 and nothing ever
    // accepts, so a client can connect but gets no reply. Without listen the socket is closed at
    // once, leaving that port with nothing bound to it.
    explicit LoopbackPort(bool listen)
    {
        mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A failure marks the test failed but construction goes on. The conditions are tried left
        // to right and stop at the first failure, so bind is never called on a socket that could
        // not be made.
        if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listen && ::listen(mSocket, 4) != 0))
            ADD_FAILURE() << "cannot make a loopback port";
        // The port is read even after a failure, so port() then gives whatever the address holds
        // at that point.
        mPort = ntohs(address.sin_port);
        if (!listen) {
            ::close(mSocket);
            mSocket = -1;
        }
    }
    // Only a listening port still has an open socket here: the closed kind already gave up its
    // socket in the constructor and set mSocket to -1.
    ~LoopbackPort()
    {
        if (mSocket >= 0)
            ::close(mSocket);
    }
    int port() const { return mPort; }

private:
    int mSocket = -1;
    int mPort = 0;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value and whether the variable was set at all are both read before anything changes.
    // A null QByteArray unsets the variable; any other value, even an empty one, sets it.
    ScopedEnv(const char* name, const QByteArray& value) : mName(name), mOld(qgetenv(name)), mHad(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores what was there before. A variable that was set, even to an empty value, is set
    // back; one that was not set is removed. When two objects cover the same name, the later one
    // is destroyed first, so the earlier value comes back in the right order.
    ~ScopedEnv()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char* mName;
    QByteArray mOld;
    bool mHad;
};

} // namespace

// The lookups and the credit note export send their statements as they build them to either
// company; both must answer alike: the same rows, the same field names in the same letter case,
// the same types.
TEST(PostgresAccountingServer, statementsGiveWhatTheCompanyFileGives)
{
    // Notes with quotes, percent signs, underscores, a backslash and non-ASCII letters are there
    // for the escaped LIKE searches. The customers test '%' and an apostrophe in plain equality.
    // The credit notes fall on 2024-01-31, the first day of the range, on 2024-03-01 inside it,
    // and on 2025-01-01 outside it, so of the three only CN-000001 and CN-000002 can come back
    // from the BETWEEN.
    const QString rows = QString::fromUtf8(R"SQL(
INSERT INTO ST_ITEM (Code, Note) VALUES
  ('N1', 'Formerly AB-123, renumbered'),
  ('N2', 'O''Brien''s 50% off_sale, C:\stock\path'),
  ('N3', 'Größe XL, Ärmel lang'),
  ('N4', 'formerly ab-123 as well');
INSERT INTO AR_CUSTOMER (Code, REMARK, COMPANYNAME2) VALUES ('300-P0001', '100%', 'O''Neil & Sons'), ('300-U0001', 'axb', NULL);
INSERT INTO AR_IV (DocNo, DocNoEx, Code, DocDate, DocAmt) VALUES ('IV-000001', 'O''Brien', '300-P0001', '2024-05-31', 12.5);
INSERT INTO AR_CN (DocNo, Code, DocDate, DocAmt) VALUES
  ('CN-000001', '300-A0001', '2024-01-31', 10.25), ('CN-000002', '300-B0001', '2024-03-01', 7), ('CN-000003', '300-B0001', '2025-01-01', 1);
)SQL");
    BothCompanies both(rows);
    // Gives the four members names. Only the two servers are used in this test.
    auto& [file, shared, fileServer, sharedServer] = both;

    // The statements keep their double blanks and the missing space before a LIKE literal as
    // written. REMARK='a_b' must find nothing, because '_' is no wildcard in '=' and the stored
    // remark is 'axb'. The last statement mixes cast literals holding a quote and a backslash with
    // renamed columns and a date range.
    const char* const statements[] = {
        "SELECT * FROM SY_PROFILE",
        "SELECT Code FROM AR_Customer WHERE BRN='201901000001'",
        "SELECT Code FROM AR_Customer WHERE REMARK='100%'",
        "SELECT Code FROM AR_Customer WHERE REMARK='a_b'",
        "SELECT Code FROM AR_Customer WHERE COMPANYNAME2='O''Neil & Sons'",
        "SELECT Code FROM AP_Supplier WHERE GSTNO='000111222333'",
        "SELECT Code FROM ST_ITEM  WHERE Remark1='BEV-0001'",
        "SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode='9551234500017'",
        // The note search: its own wildcards escaped, letter case ignored for ASCII letters only.
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%OLD-0001%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%old-0001%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%ab-123%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%O''Brien''s 50\\% off\\_sale%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%50\\%%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%\\\\stock\\\\%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%A_-123%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%ÄRMEL%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%ärmel%' ESCAPE '\\'",
        "SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='BRV-10002' AND CType='C' ",
        "SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='SUP-77' AND CType='C' ",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0001' AND UOM='CTN'",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0001' AND UOM='ctn'",
        "SELECT DocNoEx FROM AR_IV WHERE DocNoEx='O''Brien'",
        "SELECT Code FROM ST_ITEM WHERE Code='BEV-0001'; -- one statement and a comment",
        "SELECT CAST('1' AS VARCHAR(1)) AS CompanyCode, CAST('D''1' AS VARCHAR(50)) AS DistributorCode, "
        "CAST('B\\1' AS VARCHAR(50)) AS BranchCode, Code AS CustomerCode, DocNo AS DocumentNo, DocDate AS DocumentDate, "
        "DocAmt AS TotalAmount, DocAmt AS PaidAmount, CAST('1' AS VARCHAR(1)) AS Status, "
        "CAST('SYSTEM' AS VARCHAR(6)) AS CreatedBy, CAST('' AS VARCHAR(50)) AS CreatedTimestamp "
        "FROM AR_CN WHERE DocDate BETWEEN '2024-01-31' AND '2024-12-31'",
    };
    // SCOPED_TRACE adds the failing statement to the failure output, because all statements share
    // the one EXPECT below.
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        // The company file's answer is computed first and is taken as correct. The server's answer
        // must equal it in names, types, values and order.
        const QStringList expected = contents(*fileServer.execute(QString::fromUtf8(statement)));
        EXPECT_EQ(contents(*sharedServer.execute(QString::fromUtf8(statement))), expected);
    }
}

TEST(PostgresAccountingServer, resultFieldsAreTypedAndNamedAsTheStatementWritesThem)
{
    PostgresCompany company;
    company.exec("INSERT INTO SL_IV (DocKey, DocNo, DocNoEx, Code, DocDate, Description, DocAmt) "
                 "VALUES (7, 'IV-000007', NULL, '300-A0001', '2024-05-31', 'Sales', 1234.5)");
    PostgresAccountingServer server(company.uri(), kLocale);
    // Mixes statement spellings (DocKey, docnoex), a computed value, a bare NULL and a double
    // cast, to test how each result field gets its name and type.
    auto t = server.execute("SELECT DocKey, DocNo, docnoex, DocDate, DocAmt, 1 + 1 AS Two, NULL AS NoValue, "
                            "CAST(2.5 AS DOUBLE PRECISION) AS Ratio FROM SL_IV");
    ASSERT_EQ(t->rowCount(), 1);
    // PostgreSQL folds unquoted names to lower case, so these expected spellings are the
    // statement's own, not what the server reports: "docnoex" stays lower case and "DocKey" keeps
    // its capitals.
    EXPECT_EQ(t->fieldNames(), (QStringList{"DocKey", "DocNo", "docnoex", "DocDate", "DocAmt", "Two", "NoValue", "Ratio"}));
    // One expectation per field: its name, its type, and its value in the single row.
    struct Expected {
        const char* field;
        FieldType type;
        Value value;
    };
    // DocNoEx is looked up though the field is named docnoex, so this loop passes only if
    // requireField matches regardless of letter case. A bare NULL column is expected as a Text
    // field holding a null, and 1 + 1 as an Integer of 2.
    for (const Expected& e : {Expected{"DocKey", FieldType::Integer, Value(qint64(7))},
                              Expected{"DocNo", FieldType::Text, Value("IV-000007")},
                              Expected{"DocNoEx", FieldType::Text, Value()},
                              Expected{"DocDate", FieldType::Date, Value(QDate(2024, 5, 31))},
                              Expected{"DocAmt", FieldType::Float, Value(1234.5)},
                              Expected{"Two", FieldType::Integer, Value(qint64(2))},
                              Expected{"NoValue", FieldType::Text, Value()},
                              Expected{"Ratio", FieldType::Float, Value(2.5)}}) {
        SCOPED_TRACE(e.field);
        const int f = t->requireField(e.field);
        EXPECT_EQ(t->field(f).type, e.type);
        // Value's == is used directly, and the value's text is printed when it differs.
        EXPECT_TRUE(t->value(0, f) == e.value) << t->value(0, f).toText().toStdString();
    }
    // A declared width is the text field's width, whatever the values hold.
    EXPECT_EQ(t->field(t->requireField("DocNo")).size, 30);

    // Names the statement does not write come as the company's tables spell them; two of one
    // name stay apart.
    EXPECT_EQ(server.execute("SELECT * FROM SY_PROFILE")->fieldNames(), (QStringList{"CompanyName", "Remark", "Address"}));
    // Both selected columns are named Code. The second gets the suffix "_1" so that names within
    // one result stay unique.
    EXPECT_EQ(server.execute("SELECT i.Code, u.Code FROM ST_ITEM i JOIN ST_ITEM_UOM u ON u.CODE = i.Code AND u.UOM = 'CTN'")
                  ->fieldNames(),
              (QStringList{"Code", "Code_1"}));
}

TEST(PostgresAccountingServer, statementsThatWouldChangeAnythingOrAreMoreThanOneAreRefusedAndChangeNothing)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kLocale);
    struct Case {
        QString statement;
        QString why;
    };
    // Refusals of this kind start with this reason: anything that is not a plain read, including a
    // misspelled keyword the check cannot recognise as a read.
    const QString readOnly = QStringLiteral("only statements that read data are accepted");
    // More than one statement is refused with this reason, even when every part only reads.
    const QString oneOnly = QStringLiteral("only one statement at a time is accepted");
    // The unknown relation and unknown column cases carry the database's own wording with
    // lower-cased names. The rest cover statements that write, lock rows (FOR UPDATE), advance a
    // sequence, create a table through SELECT INTO, control a transaction, change a setting or
    // copy data. The data-modifying WITH is refused even though it ends in SELECT.
    for (const Case& c : {
             Case{"SELEC Code FROM ST_ITEM", readOnly},
             Case{"SELECT * FROM PROFILE", "relation \"profile\" does not exist"},
             Case{"SELECT Nope FROM ST_ITEM", "column \"nope\" does not exist"},
             Case{"   ", "the statement is empty"},
             Case{"-- nothing but a comment", "the statement is empty"},
             Case{"DELETE FROM ST_ITEM", readOnly},
             Case{"UPDATE ST_ITEM SET Note = 'x'", readOnly},
             Case{"INSERT INTO ST_ITEM (Code) VALUES ('NEW')", readOnly},
             Case{"DROP TABLE ST_ITEM", readOnly},
             Case{"CREATE TABLE x (a INTEGER)", readOnly},
             Case{"WITH gone AS (DELETE FROM ST_ITEM RETURNING Code) SELECT Code FROM gone", readOnly},
             Case{"SELECT Code INTO copied FROM ST_ITEM", readOnly},
             Case{"SELECT Code FROM ST_ITEM FOR UPDATE", readOnly},
             Case{"SELECT nextval('sl_iv_dockey_seq')", readOnly},
             Case{"BEGIN", readOnly},
             Case{"COMMIT", readOnly},
             Case{"SET statement_timeout = 0", readOnly},
             Case{"COPY ST_ITEM TO STDOUT", readOnly},
             Case{"SELECT 1; DELETE FROM ST_ITEM", oneOnly},
             Case{"SELECT 1; SELECT 2", oneOnly},
             // A semicolon inside a literal, a quoted name or a comment ends nothing.
             Case{"SELECT 'a;b' AS \"x;y\" /* ; */ FROM ST_ITEM WHERE Code = $$;$$; DELETE FROM ST_ITEM", oneOnly},
         }) {
        // The statement goes into the trace as text so a failing case names itself.
        SCOPED_TRACE(c.statement.toStdString());
        const QString text = errorText([&] { server.execute(c.statement); });
        // Each refusal reads "Statement refused: ", then the reason, then the statement itself.
        EXPECT_TRUE(text.startsWith("Statement refused: " + c.why)) << text.toStdString();
        // The statement is compared trimmed. For "   " that gives an empty string, which every
        // text ends with, so only the reason is checked there.
        EXPECT_TRUE(text.endsWith(c.statement.trimmed())) << text.toStdString();
    }
    // The company's two items are still there: none of the refused DELETE, INSERT or TRUNCATE-like
    // statements ran. Neither table x nor table copied was created.
    EXPECT_EQ(company.value("SELECT count(*) FROM ST_ITEM"), "2");
    EXPECT_EQ(company.value("SELECT count(*) FROM pg_tables WHERE tablename IN ('x', 'copied')"), "0");

    // What a statement sets is undone with it: the statement timeout stays.
    server.execute("SELECT set_config('statement_timeout', '0', false)");
    // set_config with false would last for the whole session. Reading 30s rather than 0 shows that
    // the statement's change did not outlive it.
    EXPECT_EQ(server.execute("SELECT current_setting('statement_timeout') AS Timeout")->value(0, "Timeout").toText(), "30s");

    // A refused statement leaves no transaction open that would swallow the next save.
    BizObject& object = server.bizObject("PH_PO");
    object.newDocument();
    BizDataSet& header = object.dataSet("MainDataSet");
    header.setText("DocNo", "PO-1");
    header.setText("Code", "400-P0001");
    // The date is given as text and read under kLocale as day/month/year.
    header.setText("DocDate", "01/06/2024");
    BizDataSet& lines = object.dataSet("cdsDocDetail");
    lines.append();
    lines.setText("ItemCode", "BEV-0002");
    lines.setNumber("Amount", 3);
    object.save();
    // The purchase order is read back over the company's own connection, so the save was committed
    // where others can see it.
    EXPECT_EQ(company.value("SELECT DocNo FROM PH_PO"), "PO-1");
}

TEST(PostgresAccountingServer, aStatementRunningPastTheTimeoutIsStopped)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kLocale);
    // The timeout is in milliseconds: 200 is reported below as 0.2 seconds.
    server.setStatementTimeout(200);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(errorText([&] { server.execute("SELECT pg_sleep(10)"); }),
              "Statement refused: it ran longer than the statement timeout of 0.2 seconds\nSELECT pg_sleep(10)");
    // Five seconds is far below the ten-second sleep, so the statement was really stopped rather
    // than left to finish.
    EXPECT_LT(timer.elapsed(), 5000);
    // The connection still answers after the cancelled statement and gives the company's two
    // items.
    EXPECT_EQ(server.execute("SELECT Code FROM ST_ITEM")->rowCount(), 2);
}

TEST(PostgresAccountingServer, buildNumberThatCannotBeReadIsAnErrorButTheCompanyStaysOpen)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kLocale);
    // This is the build number the test company holds in SY_SERVER before it is removed below.
    EXPECT_EQ(server.buildNo(), 782);
    // Two ways the number can become unreadable, tried in turn on the same server: first the row
    // is gone, then the whole table.
    for (const char* sql : {"DELETE FROM SY_SERVER", "DROP TABLE SY_SERVER"}) {
        company.exec(sql);
        const QString text = errorText([&] { server.buildNo(); });
        EXPECT_TRUE(text.startsWith("The accounting system's build number cannot be read")) << text.toStdString();
        // Failing to read the build number reports an error but does not log the server out.
        EXPECT_TRUE(server.isLogin());
    }
    // After both failures ordinary statements still run on the same server object.
    EXPECT_EQ(server.execute("SELECT Code FROM ST_ITEM")->rowCount(), 2);
}

TEST(PostgresAccountingServer, aLostConnectionIsSaidAndTheNextStatementConnectsAgain)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kLocale);
    // Ends every other session on this company's database, the server's own connection among them,
    // while the company's query session survives.
    company.value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                  "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    const QString text = errorText([&] { server.execute("SELECT Code FROM ST_ITEM"); });
    // The lost connection is named by its Unix socket: the server's socket folder followed by
    // /.s.PGSQL.5432.
    EXPECT_TRUE(text.startsWith(QStringLiteral("The connection to the accounting server at the socket %1/.s.PGSQL.5432 was lost")
                                    .arg(PostgresServer::instance().socketFolder())))
        << text.toStdString();
    // The next statement reconnects on its own and gets the two items.
    EXPECT_EQ(server.execute("SELECT Code FROM ST_ITEM")->rowCount(), 2);
}

// A server that cannot be reached, refuses the user or has no such company is said in the
// user's words, naming where it was looked for; a password never appears in what is said.
TEST(PostgresAccountingServer, connectionFailuresAreSaidInTheUsersWordsWithoutThePassword)
{
    PostgresServer& pg = PostgresServer::instance();
    PostgresCompany company;
    const QString password = QStringLiteral("Sesame-42!");
    // Makes a login role with a known password, so the test can check that the password never
    // appears in any message.
    company.exec(QStringLiteral("DROP ROLE IF EXISTS clerk; CREATE ROLE clerk LOGIN PASSWORD '%1'").arg(password));
    // plain_db is a database with one unrelated table. Connecting to it must be reported as not
    // being a company, not as a missing database.
    pg.exec("postgres", "DROP DATABASE IF EXISTS plain_db");
    pg.exec("postgres", "CREATE DATABASE plain_db");
    pg.exec("plain_db", "CREATE TABLE notes (text TEXT)");
    QTemporaryDir home;
    // libpq ignores a password file that others can read, so the empty file is made owner-only.
    // Otherwise libpq would ignore it and the "no password anywhere" case would not test the empty
    // file.
    const QString emptyPassFile = brovan::test::writeFile(home.path(), "empty.pgpass", "");
    QFile::setPermissions(emptyPassFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // With PGPASSWORD unset and PGPASSFILE pointing at the empty file, a connection has no
    // password except one written in its address.
    ScopedEnv noPassword("PGPASSWORD", QByteArray());
    ScopedEnv passFile("PGPASSFILE", emptyPassFile.toLocal8Bit());

    // A free port with nothing bound to it, for the refused-connection case.
    const LoopbackPort closed(false);
    // A port that accepts connections but never answers, so only connect_timeout ends the attempt.
    const LoopbackPort silent(true);
    const QString socket = QStringLiteral("the accounting server at the socket %1/.s.PGSQL.5432").arg(pg.socketFolder());
    struct Case {
        const char* name;
        QString target;
        QString message; // the start of what is said
    };
    // Each case pairs an address with how the message must begin. Where the password is in the
    // address, the message must still leave it out. The address libpq cannot parse is echoed with
    // the user kept and the password removed.
    const Case cases[] = {
        {"nothing listening",
         QStringLiteral("postgresql://clerk:%1@127.0.0.1:%2/%3").arg(password).arg(closed.port()).arg(company.name()),
         QStringLiteral("the accounting server at 127.0.0.1, port %1 cannot be reached: no server is running there").arg(closed.port())},
        {"no answer",
         QStringLiteral("postgresql://clerk:%1@127.0.0.1:%2/%3?connect_timeout=2").arg(password).arg(silent.port()).arg(company.name()),
         QStringLiteral("the accounting server at 127.0.0.1, port %1 cannot be reached: it did not answer within 2 seconds")
             .arg(silent.port())},
        {"wrong password", pg.uri(company.name(), "clerk", "wrong-" + password),
         socket + " refused the password of the user clerk"},
        {"no password anywhere", pg.uri(company.name(), "clerk"),
         socket + " asks for the password of the user clerk, and none was found"},
        {"no such database", pg.uri("nowhere", "postgres", password), socket + " has no database nowhere"},
        {"another program's database", pg.uri("plain_db", "postgres", password),
         "The database plain_db on " + socket + " is not a company"},
        {"an address libpq cannot read", QStringLiteral("postgresql://clerk:%1@[::1/%2").arg(password, company.name()),
         "The company address \"postgresql://clerk@[::1/"},
    };
    // Each case builds a server and expects the constructor to throw. Its message is compared from
    // the start, ignoring letter case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const QString text = errorText([&] { PostgresAccountingServer(c.target, kLocale); });
        EXPECT_TRUE(text.startsWith(c.message, Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
        // Eight seconds leaves room for the two-second connect timeout, and shows that no case
        // waits for a longer default.
        EXPECT_LT(timer.elapsed(), 8000);
    }

    // The same clerk, the password in the password file: connected, and nothing says it.
    const QString passFileWithPassword =
        brovan::test::writeFile(home.path(), "clerk.pgpass", QStringLiteral("*:*:*:clerk:%1\n").arg(password).toUtf8());
    // A pgpass line is host:port:database:user:password. The three stars match any host, port and
    // database, so only the user picks the line. Owner-only permissions keep libpq from ignoring
    // the file.
    QFile::setPermissions(passFileWithPassword, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Replaces passFile's value until the end of the test; destruction order then restores
    // passFile's value and after it the original.
    ScopedEnv filled("PGPASSFILE", passFileWithPassword.toLocal8Bit());
    {
        // Connects with no password in the address, so it can only come from the password file.
        PostgresAccountingServer clerk(pg.uri(company.name(), "clerk"), kLocale);
        // The clerk was granted nothing: refused in words that name the user, not the password.
        const QString refused = errorText([&] { clerk.buildNo(); });
        // The clerk can connect but was granted nothing, so reading the build number is refused in
        // words that name the user.
        EXPECT_TRUE(refused.contains("does not allow the user clerk")) << refused.toStdString();
        EXPECT_FALSE(refused.contains(password)) << refused.toStdString();
    }
    // A role that still holds privileges cannot be dropped, so DROP OWNED BY clears them first.
    company.exec("DROP OWNED BY clerk; DROP ROLE clerk");
}

TEST(PostgresAccountingServer, businessObjectsExistForTheFourImportTypesOnly)
{
    PostgresCompany company;
    PostgresAccountingServer server(company.uri(), kLocale);
    // Each of the four types must give a business object without throwing.
    for (const char* type : {"SL_IV", "SL_SO", "PH_PO", "PH_PI"})
        EXPECT_NO_THROW(server.bizObject(type)) << type;
    // The same type gives back the same object each time, compared by address.
    EXPECT_EQ(&server.bizObject("SL_IV"), &server.bizObject("SL_IV"));
    // A document type that is not one of the four, a table name and an empty name are all refused
    // with Error.
    for (const char* type : {"AR_CN", "ST_ITEM", ""})
        EXPECT_THROW(server.bizObject(type), Error) << type;
    // The two refusals use different wordings: AR_CN appears unquoted after "for", while ST_ITEM
    // appears in quotes.
    EXPECT_EQ(errorText([&] { server.bizObject("AR_CN"); }), "The accounting system has no business object for AR_CN");
    EXPECT_EQ(errorText([&] { server.bizObject("ST_ITEM"); }), "The accounting system has no business object 'ST_ITEM'");
}

// The grants that docs/clerk-grants.sql gives a clerk let the program do all it does, and
// nothing that changes or removes what is stored.
TEST(PostgresAccountingServer, aClerksGrantsAreWhatTheProgramNeeds)
{
    PostgresCompany company;
    // Runs the grants file from the source tree on this company, so the test checks the file that
    // ships.
    company.exec(QString::fromUtf8(brovan::test::readBytes(QStringLiteral(BROVAN_SOURCE_DIR "/docs/clerk-grants.sql"))));
    // IN ROLE makes grants_clerk a member of brovan_clerk, which must already exist here.
    // grants_clerk gets only what that membership gives.
    company.exec("DROP ROLE IF EXISTS grants_clerk; CREATE ROLE grants_clerk LOGIN PASSWORD 'pw' IN ROLE brovan_clerk");
    const QString clerkUri = PostgresServer::instance().uri(company.name(), "grants_clerk", "pw");
    {
        PostgresAccountingServer server(clerkUri, kLocale);
        EXPECT_EQ(server.buildNo(), 782);
        EXPECT_EQ(server.execute("SELECT * FROM SY_PROFILE")->rowCount(), 1);
        // Every look-up and the credit-note read must run for the clerk; "<no error>" is what
        // errorText returns when nothing is thrown.
        for (const char* statement : {"SELECT Code FROM AR_Customer WHERE BRN='x'", "SELECT Code FROM AP_Supplier WHERE GSTNO='x'",
                                      "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%x%' ESCAPE '\\'",
                                      "SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode='x'",
                                      "SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='x' AND CType='C' ",
                                      "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='x' AND UOM='x'",
                                      "SELECT DocNo FROM SL_SO WHERE DocNo='x'", "SELECT DocNoEx FROM AR_IV WHERE DocNoEx='x'",
                                      "SELECT DocNo FROM PH_PO WHERE DocNo='x'", "SELECT DocNo FROM AP_PI WHERE DocNo='x'",
                                      "SELECT Code, DocNo, DocDate, DocAmt FROM AR_CN WHERE DocDate BETWEEN '2024-01-01' AND '2024-12-31'"})
            EXPECT_EQ(errorText([&] { server.execute(QString::fromUtf8(statement)); }), "<no error>") << statement;
        // Each of the four document types is saved twice: once with "<<New>>" as the document
        // number and once with a number typed in.
        for (const auto& [type, party] : {std::pair{"SL_IV", "300-A0001"}, {"SL_SO", "300-A0001"}, {"PH_PO", "400-P0001"},
                                          {"PH_PI", "400-P0001"}})
            for (const char* docNo : {"<<New>>", "TYPED-1"}) {
                SCOPED_TRACE(QStringLiteral("%1 %2").arg(type, docNo).toStdString());
                BizObject& object = server.bizObject(type);
                object.newDocument();
                BizDataSet& header = object.dataSet("MainDataSet");
                header.setText("DocNo", docNo);
                // The angle brackets are removed, so the first document's DocNoEx is "SHEET-New"
                // and the second's is "SHEET-TYPED-1".
                header.setText("DocNoEx", QStringLiteral("SHEET-%1").arg(docNo).remove('<').remove('>'));
                header.setText("Code", party);
                header.setText("DocDate", "01/06/2024");
                BizDataSet& lines = object.dataSet("cdsDocDetail");
                lines.append();
                lines.setText("ItemCode", "BEV-0002");
                lines.setNumber("Amount", 3);
                EXPECT_EQ(errorText([&] { object.save(); }), "<no error>");
            }
    }
    // Two saves per type leave two rows in each table. The sales invoice also writes AR_IV and the
    // purchase invoice also writes AP_PI, so the clerk needs those grants as well.
    for (const char* table : {"SL_IV", "AR_IV", "SL_SO", "PH_PO", "PH_PI", "AP_PI"})
        EXPECT_EQ(company.value(QStringLiteral("SELECT count(*) FROM %1").arg(table)), "2") << table;

    {
        // A bare PgConnection sends the changes without the server's read-only check, so only the
        // database's grants can refuse them.
        PgConnection clerk(clerkUri);
        for (const char* change : {"UPDATE ST_ITEM SET Note = 'x'", "INSERT INTO ST_ITEM (Code) VALUES ('NEW')",
                                   "DELETE FROM SL_IV", "UPDATE SL_IV SET DocAmt = 0", "DELETE FROM SL_IVDTL",
                                   "UPDATE AR_IV SET DocNoEx = NULL", "INSERT INTO AR_CN (DocNo) VALUES ('CN-9')",
                                   "DELETE FROM SY_DOCSERIES", "TRUNCATE PH_PO CASCADE", "CREATE TABLE mine (a INTEGER)",
                                   "UPDATE SY_SERVER SET BuildNo = 1"}) {
            const QString text = errorText([&] { clerk.run(QString::fromUtf8(change)); });
            // Each change must be refused by the database's own permission error, which names the
            // user.
            EXPECT_TRUE(text.contains("does not allow the user grants_clerk")) << change << ": " << text.toStdString();
        }
    }
    // The refused DELETE and UPDATE on SL_IV changed nothing: its two saved rows remain.
    EXPECT_EQ(company.value("SELECT count(*) FROM SL_IV"), "2");
    // Drops brovan_clerk's privileges as well, so the grants file leaves nothing behind for later
    // tests.
    company.exec("DROP OWNED BY grants_clerk; DROP ROLE grants_clerk; DROP OWNED BY brovan_clerk");
}

// The note search goes to the server as a search that the notes' trigram index serves; it finds
// exactly the rows that the statement's own LIKE finds, in the same order, whatever the pattern.
TEST(PostgresAccountingServer, theNoteSearchFindsWhatItsOwnLikeFindsInTheSameOrder)
{
    PostgresCompany company;
    // Stored after the company's own items and out of the codes' order: the first row found is
    // the first stored.
    company.exec(QString::fromUtf8(R"SQL(
INSERT INTO ST_ITEM (Code, Note) VALUES
  ('Z-LAST', 'Formerly AB-123, renumbered'),
  ('A-FIRST', 'formerly ab-123 as well'),
  ('Q1', 'O''Brien''s 50% off_sale, C:\stock\path'),
  ('Q2', 'Größe XL, Ärmel lang'),
  ('Q3', 'ab'),
  ('Q4', 'x'),
  ('Q5', '');
)SQL"));
    PostgresAccountingServer server(company.uri(), kLocale);
    // The plain connection runs each statement exactly as written. Its rows, in its order, are the
    // expected answer.
    PgConnection plain(company.uri());
    // Each pattern is a literal with optional ESCAPE clause, appended straight after LIKE. The mix
    // covers letter case, escaped and bare wildcards, a quote, a backslash, patterns shorter than
    // three characters, non-ASCII letters, a pattern without ESCAPE and an anchored pattern.
    const char* const patterns[] = {
        // letter case
        "'%ab-123%' ESCAPE '\\'", "'%AB-123%' ESCAPE '\\'", "'%FORMERLY%' ESCAPE '\\'",
        // escaped and unescaped wildcards, a quote, a backslash
        "'%50\\%%' ESCAPE '\\'", "'%off\\_sale%' ESCAPE '\\'", "'%f_sale%' ESCAPE '\\'", "'%A_-123%' ESCAPE '\\'",
        "'%O''Brien''s%' ESCAPE '\\'", "'%\\\\stock\\\\%' ESCAPE '\\'",
        // shorter than a trigram, and nothing at all
        "'%a%' ESCAPE '\\'", "'%AB%' ESCAPE '\\'", "'%x%' ESCAPE '\\'", "'%%' ESCAPE '\\'",
        // letters beyond ASCII, which the company's LIKE compares as they are
        "'%größe%' ESCAPE '\\'", "'%GRÖSSE%' ESCAPE '\\'", "'%ärmel%' ESCAPE '\\'", "'%ÄRMEL%' ESCAPE '\\'",
        // without ESCAPE, anchored, and with blanks
        "'%ab-123%'", "'Formerly%'", "'% lang%' ESCAPE '\\'", "'%nothing like it%' ESCAPE '\\'",
    };
    for (const char* pattern : patterns) {
        // Built with the two blanks and the missing space before the literal, as the note look-up
        // writes it.
        const QString statement = QStringLiteral("SELECT Code FROM ST_ITEM  WHERE Note LIKE") + QString::fromUtf8(pattern);
        SCOPED_TRACE(statement.toStdString());
        const PgResult own = plain.query(statement);
        QStringList expected;
        for (int r = 0; r < own.rowCount(); ++r)
            expected << own.text(r, 0);
        const std::unique_ptr<Table> rows = server.execute(statement);
        QStringList found;
        for (int r = 0; r < rows->rowCount(); ++r)
            found << rows->value(r, 0).toText();
        EXPECT_EQ(found, expected);
        // The result keeps the single field name Code, whatever form the search takes on the
        // server.
        EXPECT_EQ(rows->fieldNames(), QStringList({"Code"}));
    }
}

// Statements sent together answer as each does alone on the company file; the first refused is
// the error, and nothing of the batch stays behind for the next call.
TEST(PostgresAccountingServer, statementsSentTogetherGiveWhatEachGivesAlone)
{
    // Values that an array's text would misread unless each is quoted whole.
    const QString rows = QString::fromUtf8(R"SQL(
INSERT INTO ST_ITEM (Code, Description, Remark1) VALUES
  ('Q-1', 'q', 'a"b\c,{d} NULL'), ('Q-2', 'q', 'a"b\c,{d} NULL'), ('Q-3', 'q', 'NULL'), ('Q-4', 'q', ' '),
  ('Q-5', 'q', '');
)SQL");
    // The quote, backslash, comma, braces and the word NULL in Remark1 would be misread if the
    // values were packed into an array without quoting each one whole.
    BothCompanies both(rows);
    auto& [file, shared, fileServer, sharedServer] = both;
    // Includes a repeated look-up, one that finds nothing, a date comparison, and look-ups written
    // with a tab, a trailing newline, extra blanks, a missing blank and brackets. The Remark1
    // look-up holds a doubled quote, so its literal is the whole text x' AND Code='BEV-0001 and no
    // second condition.
    const QStringList statements = {
        "SELECT Code FROM ST_ITEM WHERE Remark1='a\"b\\c,{d} NULL'",
        "SELECT Code FROM ST_ITEM WHERE Remark1='NULL'",
        "SELECT Code FROM ST_ITEM WHERE Remark1=' '",
        "SELECT Code FROM ST_ITEM WHERE Remark1=''",
        "SELECT Code FROM ST_ITEM  WHERE Code='BEV-0001'",
        "SELECT Code FROM ST_ITEM  WHERE Code='NOPE'",
        "SELECT Code FROM ST_ITEM  WHERE Code='BEV-0001'",
        "SELECT Code FROM ST_ITEM  WHERE Code='it''s'",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0001' AND UOM='CTN'",
        "SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='BRV-10002' AND CType='C' ",
        "SELECT Code FROM ST_ITEM  WHERE Note LIKE'%old%' ESCAPE '\\'",
        "SELECT * FROM SY_PROFILE",
        "SELECT Code FROM ST_ITEM WHERE NULL='x'",
        "SELECT DocNo FROM AR_CN WHERE DocDate='2024-01-31'",
        // Look-ups written a little differently: parameters where their shape allows, as they stand otherwise.
        "SELECT Code FROM ST_ITEM\tWHERE Code='BEV-0001'\n",
        "SELECT Code FROM ST_ITEM WHERE Remark1='x'' AND Code=''BEV-0001'",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0001'AND UOM='CTN'",
        "  SELECT Code FROM ST_ITEM WHERE Code = 'BEV-0001'  ",
        "SELECT Code FROM ST_ITEM WHERE Code=('BEV-0001')",
    };
    // Runs the batch twice, so anything kept from the first round must not change the answers of
    // the second.
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::unique_ptr<Table>> together = sharedServer.executeAll(statements);
        ASSERT_EQ(together.size(), size_t(statements.size()));
        for (qsizetype i = 0; i < statements.size(); ++i)
            EXPECT_EQ(contents(*together[size_t(i)]), contents(*fileServer.execute(statements[i]))) << statements[i].toStdString();
    }
    // A look-up's answers read straight from the server's rows are those its table gives.
    for (const QString& column : {QStringLiteral("Code"), QStringLiteral("uom"), QStringLiteral("COLUMN1")}) {
        const std::vector<AccountingServer::FirstRow> fromServer = sharedServer.firstRowsOfAll(statements, column);
        const std::vector<AccountingServer::FirstRow> fromFile = fileServer.firstRowsOfAll(statements, column);
        ASSERT_EQ(fromServer.size(), fromFile.size());
        for (size_t i = 0; i < fromFile.size(); ++i) {
            SCOPED_TRACE(statements[qsizetype(i)].toStdString());
            // The found flag, the has-column flag and the text must agree for every statement, the
            // refused-free batch included.
            EXPECT_EQ(fromServer[i].found, fromFile[i].found);
            EXPECT_EQ(fromServer[i].hasColumn, fromFile[i].hasColumn);
            EXPECT_EQ(fromServer[i].text, fromFile[i].text);
        }
    }
    // An empty batch gives an empty result, with no error.
    EXPECT_TRUE(sharedServer.executeAll({}).empty());

    // The item count is taken before the refused batches, to show later that they changed nothing.
    const QString items = shared.value("SELECT count(*) FROM ST_ITEM");
    // A date in day/month/year form, which the server refuses when it compares it with a date
    // column.
    const QString wrongDate = "SELECT DocNo FROM AR_CN WHERE DocDate='31/12/2024'";
    const QString alone = errorText([&] { sharedServer.execute(wrongDate); });
    EXPECT_TRUE(alone.startsWith("Statement refused: ") && alone.endsWith(wrongDate)) << alone.toStdString();
    const QStringList refused = {"SELECT Code FROM ST_ITEM  WHERE Code='BEV-0001'", wrongDate,
                                 "SELECT Code FROM NO_SUCH_TABLE WHERE Code='x'", "DELETE FROM ST_ITEM"};
    // The first statement succeeds and the second is refused. The batch's error is exactly that
    // second statement's error alone, even though a missing table and a DELETE come after it.
    EXPECT_EQ(errorText([&] { sharedServer.executeAll(refused); }), alone);
    // Dropping the first two leaves the missing table first, so its error is the batch's error.
    EXPECT_EQ(errorText([&] { sharedServer.executeAll(refused.mid(2)); }),
              errorText([&] { sharedServer.execute(refused[2]); }));
    // With only the DELETE left, the read-only refusal is reported, with the statement at the end.
    EXPECT_EQ(errorText([&] { sharedServer.executeAll(refused.mid(3)); }),
              "Statement refused: only statements that read data are accepted\nDELETE FROM ST_ITEM");
    EXPECT_EQ(shared.value("SELECT count(*) FROM ST_ITEM"), items);
    // After the refused batches the full batch still runs and gives one result per statement.
    EXPECT_EQ(sharedServer.executeAll(statements).size(), size_t(statements.size()));
}

// Verification on the shared company asks its look-ups ahead, many to a round trip; it finds what
// it finds on the company file, line by line, and counts the same statements sent and remembered.
TEST(PostgresAccountingServer, aVerificationAskingAheadFindsWhatTheCompanyFileFinds)
{
    const QString rows = QString::fromUtf8(R"SQL(
INSERT INTO AR_IV (DocNo) VALUES ('DUP-1');
INSERT INTO ST_ITEM (Code, Note) VALUES ('N1', 'Formerly OLDCODE, renumbered');
)SQL");
    BothCompanies both(rows);
    auto& [file, shared, fileServer, sharedServer] = both;
    const QString options = file.filePath("ProjectOptions");
    // Both verifications use the same shipped project options, copied into the company file's
    // folder.
    brovan::test::copyShippedOptions(options);
    // Only SalesInvoiceCode, CustomerCode, ItemCode and UOM vary. Line, LineType and HLine are
    // filled in by the loop below.
    QByteArray sheet = "SalesInvoiceCode,CustomerCode,Line,LineType,HLine,ItemCode,UOM\n";
    // Each entry is invoice, customer, item and unit. Together they cover a lower-case invoice
    // number with an unknown customer, a barcode in place of an item code, a lower-case old code
    // named only in a note, an unknown item, an empty item, and an invoice number already in
    // AR_IV.
    const char* const lines[] = {
        "IV2,300-B0001,BEV-0002,PCS", "IV1,300-A0001,BEV-0001,CTN",  "iv1,NOPE,BEV-0001,PCS",
        "IV1,300-A0001,9551234500017,PCS", "IV3,300-A0001,oldcode,", "IV3,300-A0001,GHOST,PCS",
        "IV3,300-A0001,,", "DUP-1,300-A0001,BEV-0001,PCS", "DUP-1,300-A0001,GHOST,PCS",
    };
    int n = 0;
    for (const char* line : lines) {
        const QStringList f = QString::fromUtf8(line).split(',');
        sheet += QStringLiteral("%1,%2,%3,0,,%4,%5\n").arg(f[0], f[1]).arg(++n).arg(f[2], f[3]).toUtf8();
    }
    const QString path = brovan::test::writeFile(file.folder(), "lines.csv", sheet);
    // Runs one whole verification on the given server and flattens the report into text. The two
    // runs can then be compared as lists, statement counts first.
    const auto verify = [&](AccountingServer& server) {
        ImportSession session(DocType::SalesInvoice, options, kLocale);
        session.getFile(path);
        session.getData(0, RecordRange{1, 0, false});
        const VerificationReport report = session.verify(server);
        // The counts of statements sent and remembered come first, so the shared company must send
        // and remember as many as the company file does.
        QStringList out{QStringLiteral("%1 sent, %2 remembered").arg(report.statementsSent).arg(report.statementsRemembered)};
        for (const auto& d : report.documents)
            out << QStringLiteral("%1 %2 %3 %4").arg(d.seq).arg(d.docNo, d.code, d.checked);
        for (const auto& r : report.rows)
            out << QStringLiteral("%1 %2 %3 %4").arg(r.autoKey).arg(r.docNo, r.itemCode, r.status);
        return out;
    };
    const QStringList expected = verify(fileServer);
    EXPECT_TRUE(expected.contains("5 IV3 N1 Ok")) << expected.join('\n').toStdString();
    // The server's report must match the file's line for line, counts included.
    EXPECT_EQ(verify(sharedServer), expected);
}
