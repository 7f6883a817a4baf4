#include "accounting/sqlite/sqliteaccountingserver.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "accounting_fixture.h"
#include "common/error.h"
#include "table/table.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>

using namespace brovan::core;
using brovan::core::testing::SmallCompany;

namespace {

// Each test gets its own user settings folder, so the real user's login is never read or written.
class StandInLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(mSettingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettingsDir.path());
    }

    void nameCompany(const QString& company)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           SqliteAccountingServer::settingsOrganization(),
                           SqliteAccountingServer::settingsApplication());
        settings.setValue(SqliteAccountingServer::settingsCompanyKey(), company);
        settings.sync();
    }

    QTemporaryDir mSettingsDir;
    SmallCompany mCompany;
};

// Dates and numbers of these tests are written the British way.
const Locale kLocale = Locale::fromName(QStringLiteral("en_GB"));

QString errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

QStringList column(const Table& t, const QString& field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, field).toText();
    return out;
}

} // namespace

TEST_F(StandInLogin, noCompanyNamedGivesAServerThatRefusesEverythingButIsLogin)
{
    for (const QString& named : {QString(), QStringLiteral("   ")}) {
        nameCompany(named);
        auto server = SqliteAccountingServer::connect(kLocale);
        ASSERT_TRUE(server);
        EXPECT_FALSE(server->isLogin());
        const QString expected = QStringLiteral("Not logged in to an accounting company");
        EXPECT_EQ(errorText([&] { server->buildNo(); }), expected);
        EXPECT_EQ(errorText([&] { server->execute("SELECT * FROM SY_PROFILE"); }), expected);
        EXPECT_EQ(errorText([&] { server->bizObject("SL_IV"); }), expected);
    }
}

TEST_F(StandInLogin, aNamedCompanyThatCannotBeOpenedStopsTheServerAndNamesTheFile)
{
    const QString missing = mCompany.filePath("missing.db");
    const QString textFile = mCompany.filePath("notes.db");
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("This is a plain text file, long enough to have a header that SQLite reads.\n").repeated(20));
    }
    struct Case {
        const char* name;
        QString path;
        const char* why;
    };
    const QString otherProgram = mCompany.filePath("other.db");
    SqliteDatabase(otherProgram, SqliteDatabase::Mode::CreateNew).exec("CREATE TABLE notes (text TEXT)");
    for (const Case& c : {Case{"missing file", missing, "does not exist"},
                          Case{"not a database", textFile, "is not a database"},
                          Case{"another program's database", otherProgram, "is not a company"},
                          Case{"a folder", mCompany.folder(), "cannot"}}) {
        SCOPED_TRACE(c.name);
        nameCompany(c.path);
        const QString text = errorText([&] { SqliteAccountingServer::connect(kLocale); });
        EXPECT_TRUE(text.startsWith("The accounting server cannot start")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.why))) << text.toStdString();
        // Where the name can be put right.
        EXPECT_TRUE(text.contains(mSettingsDir.path())) << text.toStdString();
    }
    // Opening must never create the company it was asked for.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(StandInLogin, theNamedCompanyIsOpenAndReportsItsBuildNumber)
{
    nameCompany(mCompany.path());
    auto server = SqliteAccountingServer::connect(kLocale);
    ASSERT_TRUE(server->isLogin());
    EXPECT_EQ(server->buildNo(), 782);
    auto profile = server->execute("SELECT * FROM SY_PROFILE");
    ASSERT_EQ(profile->rowCount(), 1);
    EXPECT_EQ(profile->value(0, "CompanyName").toText(), "Test Trading Sdn Bhd");
    EXPECT_EQ(profile->value(0, "REMARK").toText(), "Test only");
}

TEST(SqliteAccountingServer, buildNumberThatCannotBeReadIsAnErrorButTheCompanyStaysOpen)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kLocale);
    for (const char* sql : {"DELETE FROM SY_SERVER", "DROP TABLE SY_SERVER"}) {
        company.exec(sql);
        const QString text = errorText([&] { server.buildNo(); });
        EXPECT_TRUE(text.startsWith("The accounting system's build number cannot be read")) << text.toStdString();
        EXPECT_TRUE(server.isLogin());
    }
}

TEST(SqliteAccountingServer, resultFieldsAreTypedByTheDeclaredColumnTypes)
{
    SmallCompany company;
    company.exec("INSERT INTO SL_IV (DocKey, DocNo, DocNoEx, Code, DocDate, Description, DocAmt) "
                 "VALUES (7, 'IV-000007', NULL, '300-A0001', '2024-05-31', 'Sales', 1234.5)");
    SqliteAccountingServer server(company.path(), kLocale);
    auto t = server.execute("SELECT DocKey, DocNo, DocNoEx, DocDate, DocAmt, 1 + 1 AS Two, NULL AS NoValue FROM SL_IV");
    ASSERT_EQ(t->rowCount(), 1);
    ASSERT_EQ(t->fieldCount(), 7);

    struct Expected {
        const char* field;
        FieldType type;
        Value value;
    };
    for (const Expected& e : {Expected{"DocKey", FieldType::Integer, Value(qint64(7))},
                              Expected{"DocNo", FieldType::Text, Value("IV-000007")},
                              Expected{"DocNoEx", FieldType::Text, Value()},
                              Expected{"DocDate", FieldType::Date, Value(QDate(2024, 5, 31))},
                              Expected{"DocAmt", FieldType::Float, Value(1234.5)},
                              Expected{"Two", FieldType::Text, Value("2")},
                              Expected{"NoValue", FieldType::Text, Value()}}) {
        SCOPED_TRACE(e.field);
        const int f = t->requireField(e.field);
        EXPECT_EQ(t->field(f).type, e.type);
        EXPECT_TRUE(t->value(0, f) == e.value) << t->value(0, f).toText().toStdString();
    }
    // A declared width is the text field's width, whatever the values hold.
    EXPECT_EQ(t->field(t->requireField("DocNo")).size, 30);
}

TEST(SqliteAccountingServer, columnsOfTheSameNameStayApart)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kLocale);
    auto t = server.execute("SELECT i.Code, u.Code FROM ST_ITEM i JOIN ST_ITEM_UOM u ON u.CODE = i.Code AND u.UOM = 'CTN'");
    // SQLite names a column as its table declares it: ST_ITEM_UOM spells it CODE.
    EXPECT_EQ(t->fieldNames(), (QStringList{"Code", "CODE_1"}));
    EXPECT_EQ(t->rowCount(), 1);
}

TEST(SqliteAccountingServer, lookupStatementsRunAsTheImportWritesThem)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kLocale);
    struct Case {
        const char* statement;
        QStringList codes;
    };
    for (const Case& c : {
             Case{"SELECT Code FROM AR_Customer WHERE BRN='201901000001'", {"300-A0001"}},
             Case{"SELECT Code FROM AR_Customer WHERE REMARK='BRV-C00002'", {"300-B0001"}},
             Case{"SELECT Code FROM AP_Supplier WHERE GSTNO='000111222333'", {"400-P0001"}},
             Case{"SELECT Code FROM ST_ITEM  WHERE Note LIKE'%OLD-0001%'", {"BEV-0001"}},
             Case{"SELECT Code FROM ST_ITEM_BARCODE  WHERE BarCode='9551234500017'", {"BEV-0001"}},
             Case{"SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='BRV-10002' AND CType='C' ", {"BEV-0002"}},
             Case{"SELECT Code FROM ST_ITEM_COMPANY  WHERE CompanyItemCode='SUP-77' AND CType='C' ", {}},
             Case{"SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0002' AND UOM='CTN'", {}},
             Case{"SELECT DocNo FROM AR_IV WHERE DocNoEx='O''Brien'", {}},
             Case{"SELECT Code FROM ST_ITEM WHERE Code='BEV-0001'; -- one statement and a comment", {"BEV-0001"}},
         }) {
        SCOPED_TRACE(c.statement);
        auto t = server.execute(QString::fromUtf8(c.statement));
        EXPECT_EQ(column(*t, t->fieldNames().value(0)), c.codes);
    }
}

TEST(SqliteAccountingServer, refusedStatementsCarrySqliteMessageAndTheStatementAndChangeNothing)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kLocale);
    const QString attached = company.filePath("attached.db");
    const QString vacuumed = company.filePath("copy.db");
    struct Case {
        QString statement;
        QString why;
    };
    const QString readOnly = QStringLiteral("only statements that read data are accepted");
    const QString oneOnly = QStringLiteral("only one statement at a time is accepted");
    for (const Case& c : {
             Case{"SELEC Code FROM ST_ITEM", "near \"SELEC\": syntax error"},
             Case{"SELECT * FROM PROFILE", "no such table: PROFILE"},
             Case{"SELECT Nope FROM ST_ITEM", "no such column: Nope"},
             Case{"   ", "the statement is empty"},
             Case{"DELETE FROM ST_ITEM", readOnly},
             Case{"UPDATE ST_ITEM SET Note = 'x'", readOnly},
             Case{"INSERT INTO ST_ITEM (Code) VALUES ('NEW')", readOnly},
             Case{"DROP TABLE ST_ITEM", readOnly},
             Case{"WITH x AS (SELECT 1) DELETE FROM ST_ITEM", readOnly},
             Case{"BEGIN", readOnly},
             Case{"PRAGMA user_version = 5", readOnly},
             Case{"ATTACH '" + attached + "' AS other", readOnly},
             Case{"VACUUM INTO '" + vacuumed + "'", readOnly},
             Case{"SELECT 1; DELETE FROM ST_ITEM", oneOnly},
             Case{"SELECT 1; SELECT 2", oneOnly},
         }) {
        SCOPED_TRACE(c.statement.toStdString());
        const QString text = errorText([&] { server.execute(c.statement); });
        EXPECT_TRUE(text.startsWith("Statement refused: " + c.why)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.statement.trimmed())) << text.toStdString();
    }
    EXPECT_EQ(server.execute("SELECT Code FROM ST_ITEM")->rowCount(), 2);
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_FALSE(QFile::exists(vacuumed));
    // A refused BEGIN must not leave a transaction open that would swallow the next save.
    company.exec("INSERT INTO ST_ITEM (Code) VALUES ('AFTER')");
    EXPECT_EQ(server.execute("SELECT Code FROM ST_ITEM WHERE Code='AFTER'")->rowCount(), 1);
}

TEST(SqliteAccountingServer, businessObjectsExistForTheFourImportTypesOnly)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kLocale);
    for (const char* type : {"SL_IV", "SL_SO", "PH_PO", "PH_PI"})
        EXPECT_NO_THROW(server.bizObject(type)) << type;
    EXPECT_EQ(&server.bizObject("SL_IV"), &server.bizObject("SL_IV"));
    for (const char* type : {"AR_CN", "ST_ITEM", ""})
        EXPECT_THROW(server.bizObject(type), Error) << type;
    EXPECT_THROW(server.bizObject("SL_IV").dataSet("Lines"), Error);
}

// After many reads the note search runs through a trigram index of the notes of the company's copy
// in memory; it must give exactly the rows, in the order, that SQLite gives for the statement as
// written by reading every note.
TEST(SqliteAccountingServer, noteSearchGivesTheRowsOfTheStatementAsWritten)
{
    SmallCompany company;
    company.exec(QString::fromUtf8(R"SQL(
INSERT INTO ST_ITEM (Code, Note) VALUES
  ('N1', 'Formerly AB-123, renumbered'),
  ('N2', 'O''Brien''s 50% off_sale, C:\stock\path'),
  ('N3', 'Größe XL, Ärmel lang'),
  ('N4', 'say "hi" now'),
  ('N5', NULL),
  ('N6', 'formerly ab-123 as well');
)SQL"));
    const auto direct = [&](const QString& statement) {
        SqliteDatabase db(company.path(), SqliteDatabase::Mode::OpenExisting);
        SqliteStatement s(db, statement);
        QStringList codes;
        while (s.step())
            codes << s.text(0);
        return codes;
    };
    const QString escape = QStringLiteral(" ESCAPE '\\'");
    const auto note = [&](const QString& literal, bool escaped) {
        return QStringLiteral("SELECT Code FROM ST_ITEM  WHERE Note LIKE'%1'").arg(literal) + (escaped ? escape : QString());
    };
    struct Case {
        QString literal; // the pattern as the statement quotes it
        bool escaped;
        QStringList codes;
    };
    SqliteAccountingServer server(company.path(), kLocale);
    const auto check = [&](const std::vector<Case>& cases) {
        for (int i = 0; i < 2000; ++i)
            (void)server.execute(QStringLiteral("SELECT Code FROM ST_ITEM WHERE Code='X%1'").arg(i));
        for (const Case& c : cases) {
            const QString statement = note(c.literal, c.escaped);
            SCOPED_TRACE(statement.toStdString());
            auto t = server.execute(statement);
            EXPECT_EQ(column(*t, "Code"), c.codes);
            EXPECT_EQ(column(*t, "Code"), direct(statement));
            EXPECT_EQ(t->field(0).size, 30);
        }
    };
    check({
        Case{"%AB-123%", true, {"N1", "N6"}},                      // letter case is ignored, in table order
        Case{"%ab-123, RE%", true, {"N1"}},
        Case{"%O''Brien''s 50\\% off\\_sale%", true, {"N2"}},       // quotes and escaped wildcards
        Case{"%50\\%%", true, {"N2"}},
        Case{"%\\\\stock\\\\%", true, {"N2"}},                       // an escaped escape
        Case{"%:\\stock%", false, {"N2"}},                           // without ESCAPE a backslash is itself
        Case{"%ÄRMEL%", true, {"N3"}},                               // only ASCII letters fold
        Case{"%ärmel%", true, {}},
        Case{"%Größe%", true, {"N3"}},
        Case{"%\"hi\"%", true, {"N4"}},
        Case{"%AB%", true, {"N1", "N6"}},                            // shorter than a trigram
        Case{"%ß%", true, {"N3"}},
        Case{"%50% off%", false, {"N2"}},                            // a wildcard of its own
        Case{"%A_-123%", true, {"N1", "N6"}},
        Case{"%AB-124%", true, {}},
        Case{"%%", true, {"BEV-0001", "N1", "N2", "N3", "N4", "N6"}},
    });
    // The index follows every change of ST_ITEM.
    company.exec("UPDATE ST_ITEM SET Note = 'Formerly CD-456' WHERE Code = 'N1';"
                 "UPDATE ST_ITEM SET Code = 'N7' WHERE Code = 'N6';"
                 "DELETE FROM ST_ITEM WHERE Code = 'N4';"
                 "INSERT INTO ST_ITEM (Code, Note) VALUES ('N8', 'say \"hi\" again');");
    check({
        Case{"%AB-123%", true, {"N7"}},
        Case{"%CD-456%", true, {"N1"}},
        Case{"%\"hi\"%", true, {"N8"}},
    });
}

// Many reads are answered from a copy of the company in memory; every commit, by another
// connection or by the server's own save, must still be seen by the next read, and a statement
// from outside must be refused there as on the file.
TEST(SqliteAccountingServer, readsAfterManyReadsSeeEveryCommitAndRefuseWhatTheyRefused)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), Locale::fromName("en_GB"));
    const auto items = [&] { return column(*server.execute("SELECT Code FROM ST_ITEM ORDER BY Code"), "Code"); };
    const auto readMany = [&] {
        for (int i = 0; i < 2000; ++i)
            (void)server.execute(QStringLiteral("SELECT Code FROM ST_ITEM WHERE Code='X%1'").arg(i));
    };
    readMany();
    EXPECT_EQ(items(), (QStringList{"BEV-0001", "BEV-0002"}));
    company.exec("INSERT INTO ST_ITEM (Code) VALUES ('AFTER')");
    EXPECT_EQ(items(), (QStringList{"AFTER", "BEV-0001", "BEV-0002"}));

    readMany();
    BizObject& invoice = server.bizObject("SL_IV");
    invoice.newDocument();
    BizDataSet& header = invoice.dataSet("MainDataSet");
    for (const auto& [field, value] : {std::pair{"DocNo", "SIV-1"}, {"Code", "300-A0001"}, {"DocDate", "31/05/2024"},
                                       {"PostDate", "31/05/2024"}, {"TaxDate", "31/05/2024"}})
        header.setText(field, value);
    header.post();
    BizDataSet& lines = invoice.dataSet("cdsDocDetail");
    lines.append();
    lines.setText("ItemCode", "BEV-0001");
    lines.setText("UOM", "PCS");
    lines.setNumber("Qty", 1);
    lines.setNumber("UnitPrice", 2.5);
    lines.setNumber("Amount", 2.5);
    lines.post();
    invoice.save();
    EXPECT_EQ(column(*server.execute("SELECT DocNo FROM AR_IV"), "DocNo"), QStringList{"SIV-1"});

    readMany();
    const QString attached = company.filePath("attached.db");
    for (const QString& statement : {QStringLiteral("DELETE FROM ST_ITEM"), QStringLiteral("BEGIN"),
                                     "ATTACH '" + attached + "' AS other"}) {
        const QString text = errorText([&] { server.execute(statement); });
        EXPECT_TRUE(text.startsWith("Statement refused: only statements that read data are accepted")) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_EQ(items().size(), 3);

    // In WAL mode a commit leaves the counter in the file alone: such a file is always read itself.
    company.exec("PRAGMA journal_mode=WAL");
    readMany();
    company.exec("DELETE FROM ST_ITEM WHERE Code = 'AFTER'");
    EXPECT_EQ(items(), (QStringList{"BEV-0001", "BEV-0002"}));
}

// Statements that differ only in the values they compare share one prepared statement; each must
// still give its own rows and the columns it names, on the file and on the copy in memory.
TEST(SqliteAccountingServer, statementsOfOneShapeEachGiveTheirOwnRowsAndColumns)
{
    SmallCompany company;
    SqliteAccountingServer server(company.path(), kLocale);
    const auto direct = [&](const QString& statement) {
        SqliteDatabase db(company.path(), SqliteDatabase::Mode::OpenExisting);
        SqliteStatement s(db, statement);
        QStringList out;
        for (int c = 0; c < s.columnCount(); ++c)
            out << s.columnName(c);
        while (s.step())
            for (int c = 0; c < s.columnCount(); ++c)
                out << s.text(c);
        return out;
    };
    const QStringList statements = {
        "SELECT Code FROM ST_ITEM  WHERE Code='BEV-0001'",
        "SELECT Code FROM ST_ITEM  WHERE Code='BEV-0002'",
        "SELECT Code FROM ST_ITEM  WHERE Code='bev-0001'",
        "SELECT Code FROM ST_ITEM  WHERE Code==''",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0001' AND UOM='CTN'",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0001' AND UOM='PCS'",
        "SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BEV-0002' AND UOM='CTN'",
        "SELECT 'a=''b''' AS Quoted, Code FROM ST_ITEM WHERE Code='BEV-0001'",
        "SELECT Code = 'BEV-0001', Code FROM ST_ITEM WHERE Code = 'BEV-0002'",
        "SELECT Code FROM ST_ITEM WHERE Code >= 'BEV-0002' OR Note = 'x' -- = 'y'",
        "SELECT Code FROM ST_ITEM WHERE Code IN (SELECT CODE FROM ST_ITEM_UOM WHERE UOM='CTN') /* = 'z' */",
        "SELECT \"Code\" FROM ST_ITEM WHERE [Code]='O''Brien'",
    };
    for (const char* pass : {"on the file", "on the copy"}) {
        SCOPED_TRACE(pass);
        if (QLatin1String(pass) == QLatin1String("on the copy"))
            for (int i = 0; i < 2000; ++i)
                (void)server.execute(QStringLiteral("SELECT Code FROM ST_ITEM WHERE Code='X%1'").arg(i));
        for (int round = 0; round < 2; ++round)
            for (const QString& statement : statements) {
                SCOPED_TRACE(statement.toStdString());
                auto t = server.execute(statement);
                QStringList got = t->fieldNames();
                for (int r = 0; r < t->rowCount(); ++r)
                    for (int f = 0; f < t->fieldCount(); ++f)
                        got << t->value(r, f).toText();
                EXPECT_EQ(got, direct(statement));
            }
    }
}
