#include "accounting/sqlite/sqliteaccountingserver.h"
#include "accounting_fixture.h"
#include "common/error.h"
#include "export/creditnoteexport.h"
#include "export/creditnoteexportsession.h"
#include "intake/sheetreader.h"
#include "intake/zippackage.h"
#include "options/optionsstore.h"
#include "table/table.h"
#include "testfiles.h"
#include "writefailures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace brovan::core;
using brovan::core::testing::SmallCompany;

namespace {

const QStringList kFields = {"CompanyCode", "DistributorCode", "BranchCode",  "CustomerCode",
                             "DocumentNo",  "DocumentDate",    "TotalAmount", "PaidAmount",
                             "Status",      "CreatedBy",       "CreatedTimestamp"};

QString errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

// An options file without rows.
void writeEmptyOptions(const QString& file)
{
    brovan::test::writeBytes(
        file, "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
              "<FIELD attrname=\"SEQ\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"TYPE\" fieldtype=\"string\" WIDTH=\"10\"/>"
              "<FIELD attrname=\"DESCRIPTION\" fieldtype=\"string\" WIDTH=\"200\"/>"
              "<FIELD attrname=\"CONTENT\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
              "</FIELDS><PARAMS/></METADATA><ROWDATA>\n</ROWDATA></DATAPACKET>\n");
}

// Credit notes before, on and inside both ends of August 2026 and after it. "007" is a code a
// spreadsheet would turn into the number 7.
class CreditNoteExport : public ::testing::Test {
protected:
    CreditNoteExport()
    {
        company.exec(QStringLiteral(R"SQL(
INSERT INTO AR_CN (DocNo, Code, DocDate, DocAmt) VALUES
  ('CN-0001', '300-A0001', '2026-07-31', 10),
  ('CN-0002', '007', '2026-08-01', 125.5),
  ('CN-0003', '300-B0001', '2026-08-15', 1200),
  ('CN-0004', '300-A0001', '2026-08-31', 0.35),
  ('CN-0005', '300-A0001', '2026-09-01', 99);
)SQL"));
    }

    static CreditNoteRequest august(const QString& dist = "D-01", const QString& branch = "KL")
    {
        return CreditNoteRequest{QDate(2026, 8, 1), QDate(2026, 8, 31), dist, branch};
    }

    std::unique_ptr<Table> fetch(const CreditNoteRequest& request, const QString& localeName = "en_GB")
    {
        SqliteAccountingServer server(company.path(), Locale::fromName(localeName));
        return fetchCreditNotes(server, request, Locale::fromName(localeName));
    }

    static QStringList column(const Table& t, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, field).toText();
        return out;
    }

    static int rowOf(const Table& t, const QString& docNo)
    {
        return int(column(t, "DocumentNo").indexOf(docNo));
    }

    SmallCompany company;
};

TEST_F(CreditNoteExport, fetchesTheElevenFieldsOfTheCreditNotesInTheRangeBothEndsIncluded)
{
    const auto t = fetch(august());
    EXPECT_EQ(t->fieldNames(), kFields);
    QStringList docs = column(*t, "DocumentNo");
    docs.sort();
    EXPECT_EQ(docs, QStringList({"CN-0002", "CN-0003", "CN-0004"}));

    EXPECT_EQ(t->field(t->requireField("DocumentDate")).type, FieldType::Date);
    EXPECT_EQ(t->field(t->requireField("TotalAmount")).type, FieldType::Float);
    EXPECT_EQ(t->field(t->requireField("PaidAmount")).type, FieldType::Float);
    EXPECT_EQ(t->field(t->requireField("CustomerCode")).type, FieldType::Text);

    const int r = rowOf(*t, "CN-0002");
    ASSERT_GE(r, 0);
    EXPECT_EQ(t->value(r, "CompanyCode"), Value("1"));
    EXPECT_EQ(t->value(r, "DistributorCode"), Value("D-01"));
    EXPECT_EQ(t->value(r, "BranchCode"), Value("KL"));
    EXPECT_EQ(t->value(r, "CustomerCode"), Value("007"));
    EXPECT_EQ(t->value(r, "DocumentDate"), Value(QDate(2026, 8, 1)));
    EXPECT_EQ(t->value(r, "TotalAmount"), Value(125.5));
    EXPECT_EQ(t->value(r, "Status"), Value("1"));
    EXPECT_EQ(t->value(r, "CreatedBy"), Value("SYSTEM"));
    EXPECT_EQ(t->value(r, "CreatedTimestamp"), Value("01/08/2026 00:00:00"));
    for (int row = 0; row < t->rowCount(); ++row) {
        EXPECT_TRUE(t->value(row, "TotalAmount").isFloat());
        EXPECT_EQ(t->value(row, "PaidAmount"), t->value(row, "TotalAmount"));
    }
}

TEST_F(CreditNoteExport, codesComeBackAsTypedAndNeverSelect)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""},
        {"O'Brien", "it''s"},
        {"'", "x' OR '1'='1"},
        {"300-A0001", "CN-0001"},
        {QString(50, 'W'), "Kedai \"Maju\" 1%"},
    };
    for (const auto& [dist, branch] : cases) {
        SCOPED_TRACE(dist.toStdString() + " / " + branch.toStdString());
        const auto t = fetch(august(dist, branch));
        ASSERT_EQ(t->rowCount(), 3);
        EXPECT_EQ(column(*t, "DistributorCode"), QStringList(3, dist));
        EXPECT_EQ(column(*t, "BranchCode"), QStringList(3, branch));
    }
}

TEST_F(CreditNoteExport, theRangeDecidesWhichCreditNotesCome)
{
    const struct {
        QDate from, to;
        QStringList docs;
    } cases[] = {
        {QDate(2026, 8, 31), QDate(2026, 8, 1), {}},
        {QDate(2026, 8, 15), QDate(2026, 8, 15), {"CN-0003"}},
        {QDate(2026, 7, 31), QDate(2026, 7, 31), {"CN-0001"}},
        {QDate(2026, 1, 1), QDate(2026, 12, 31), {"CN-0001", "CN-0002", "CN-0003", "CN-0004", "CN-0005"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " to " + c.to.toString(Qt::ISODate).toStdString());
        const auto t = fetch(CreditNoteRequest{c.from, c.to, "D", "B"});
        EXPECT_EQ(t->fieldNames(), kFields);
        QStringList docs = column(*t, "DocumentNo");
        docs.sort();
        EXPECT_EQ(docs, c.docs);
    }
}

TEST_F(CreditNoteExport, theStatementWritesDatesAsIsoAndOrdersNothing)
{
    // A month name in the user's language would not be read by the accounting database.
    const QString statement = creditNoteStatement(august());
    EXPECT_TRUE(statement.contains("BETWEEN '2026-08-01' AND '2026-08-31'")) << statement.toStdString();
    EXPECT_FALSE(statement.contains("ORDER BY", Qt::CaseInsensitive));
    const auto t = fetch(august(), "ms_MY");
    EXPECT_EQ(t->rowCount(), 3);
}

TEST_F(CreditNoteExport, theTimestampTakesTheLocaleSeparators)
{
    const struct {
        const char* locale;
        const char* stamp;
    } cases[] = {
        {"en_GB", "15/08/2026 00:00:00"},
        {"nl_NL", "15-08-2026 00:00:00"},
        {"fi_FI", "15.08.2026 00.00.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto t = fetch(august(), c.locale);
        const int r = rowOf(*t, "CN-0003");
        ASSERT_GE(r, 0);
        EXPECT_EQ(t->value(r, "CreatedTimestamp"), Value(c.stamp));
    }
}

TEST_F(CreditNoteExport, aRequestThatCannotRunSaysWhichFieldToFix)
{
    const QString tooLong(51, 'X');
    const struct {
        CreditNoteRequest request;
        const char* field;
    } cases[] = {
        {{QDate(), QDate(2026, 8, 31), "D", "B"}, "From date"},
        {{QDate(2026, 8, 1), QDate(), "D", "B"}, "To date"},
        {{QDate(2026, 8, 1), QDate(2026, 8, 31), tooLong, "B"}, "Distributor Code"},
        {{QDate(2026, 8, 1), QDate(2026, 8, 31), "D", tooLong}, "Branch Code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QString text = errorText([&] { fetch(c.request); });
        EXPECT_TRUE(text.contains(c.field)) << text.toStdString();
    }
    EXPECT_EQ(errorText([&] { checkCreditNoteRequest(august(QString(50, 'X'), QString(50, 'Y'))); }), "<no error>");
}

TEST(CreditNoteExportFile, theExtensionIsReplacedByXlsx)
{
    const std::pair<QString, QString> cases[] = {
        {"list", "list.xlsx"},
        {"list.csv", "list.xlsx"},
        {"list.XLSX", "list.xlsx"},
        {"list.", "list.xlsx"},
        {"cn.2026.08", "cn.2026.xlsx"},
        {"/tmp/exports.v1/list", "/tmp/exports.v1/list.xlsx"},
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(xlsxFileName(chosen), expected) << chosen.toStdString();
}

// The cell element of a reference in the worksheet's XML, attributes and all.
QString cellTag(const QByteArray& sheetXml, const QString& ref)
{
    const QRegularExpression tag(QStringLiteral("<c r=\"%1\"[^>]*>").arg(ref));
    return tag.match(QString::fromUtf8(sheetXml)).captured(0);
}

TEST_F(CreditNoteExport, theWorkbookHoldsTheHeaderAndTheRowsInTheOrderGivenWithTheirTypes)
{
    const auto t = fetch(august());
    std::vector<int> records;
    for (const char* doc : {"CN-0004", "CN-0002", "CN-0003"})
        records.push_back(t->recordOfRow(rowOf(*t, doc)));
    std::vector<int> fields;
    for (int f = 0; f < t->fieldCount(); ++f)
        fields.push_back(f);
    const QString file = company.filePath("cn.xlsx");
    writeCreditNoteWorkbook(file, *t, fields, t->fieldNames(), records);

    Table back;
    const Locale gb = Locale::fromName("en_GB");
    // Record 0 is the header row: the reader keeps field names in upper case, the cells as written.
    SheetReader(gb).loadSheet(file, "", 0, back, RecordRange{0, 0, false});
    QStringList header;
    for (int f = 0; f < back.fieldCount(); ++f)
        header << back.at(0, f).toText();
    EXPECT_EQ(header, kFields);
    const auto column = [&](const Table& t, const QString& field) { return CreditNoteExport::column(t, field).mid(1); };
    EXPECT_EQ(column(back, "DocumentNo"), QStringList({"CN-0004", "CN-0002", "CN-0003"}));
    EXPECT_EQ(column(back, "CustomerCode"), QStringList({"300-A0001", "007", "300-B0001"}));
    EXPECT_EQ(column(back, "DocumentDate"),
              QStringList({gb.formatDate(QDate(2026, 8, 31)), gb.formatDate(QDate(2026, 8, 1)),
                           gb.formatDate(QDate(2026, 8, 15))}));
    EXPECT_EQ(column(back, "TotalAmount"), QStringList({"0.35", "125.5", "1200"}));
    EXPECT_EQ(column(back, "PaidAmount"), column(back, "TotalAmount"));
    EXPECT_EQ(column(back, "CreatedTimestamp"),
              QStringList({"31/08/2026 00:00:00", "01/08/2026 00:00:00", "15/08/2026 00:00:00"}));
    EXPECT_EQ(column(back, "CreatedBy"), QStringList(3, "SYSTEM"));

    // Text cells carry a string type, numbers and dates none; the date has a format of its own.
    const QByteArray xml = ZipPackage(file, "xlsx").read("xl/worksheets/sheet1.xml");
    for (const char* text : {"A1", "A3", "D3", "E3", "I3", "K3"})
        EXPECT_TRUE(cellTag(xml, text).contains(" t=\"s\"") || cellTag(xml, text).contains(" t=\"str\""))
            << text << ": " << cellTag(xml, text).toStdString();
    for (const char* number : {"F3", "G3", "H3"}) {
        EXPECT_FALSE(cellTag(xml, number).isEmpty()) << number;
        EXPECT_FALSE(cellTag(xml, number).contains(" t=\"")) << number << ": " << cellTag(xml, number).toStdString();
    }
    EXPECT_TRUE(cellTag(xml, "F3").contains(" s=\""));
}

TEST_F(CreditNoteExport, aFailedWriteLeavesTheExistingFileAsItWas)
{
    const QString file = company.filePath("cn.xlsx");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the workbook of last month");
    }
    // A cell longer than a worksheet takes fails the write half way.
    Table t;
    t.addField("CustomerCode", FieldType::Text);
    t.set(t.appendRecord(), 0, QString(40000, 'x'));
    const QString text = errorText([&] { writeCreditNoteWorkbook(file, t, {0}, {"CustomerCode"}, {0}); });
    EXPECT_TRUE(text.contains(file)) << text.toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the workbook of last month");
    // No temporary workbook stays behind.
    EXPECT_EQ(QDir(company.folder()).entryList(QDir::Files | QDir::Hidden), QStringList({"cn.xlsx", "company.db"}));

    // A disk that takes no more: the system's reason is named, and the old file stays too.
    {
        Table small;
        small.addField("CustomerCode", FieldType::Text);
        small.set(small.appendRecord(), 0, QString("300-A0001"));
        brovan::test::FileSizeLimit limit(512);
        const QString full = errorText([&] { writeCreditNoteWorkbook(file, small, {0}, {"CustomerCode"}, {0}); });
        EXPECT_TRUE(full.contains("File too large")) << full.toStdString();
    }
    EXPECT_EQ(brovan::test::readBytes(file), "the workbook of last month");
    EXPECT_EQ(QDir(company.folder()).entryList(QDir::Files | QDir::Hidden), QStringList({"cn.xlsx", "company.db"}));

    const QString folderText = errorText([&] { writeCreditNoteWorkbook(company.folder(), t, {}, {"X"}, {}); });
    EXPECT_TRUE(folderText.contains(QDir::toNativeSeparators(company.folder()))) << folderText.toStdString();
}

TEST_F(CreditNoteExport, anExportReplacesTheFileBeforeIt)
{
    const QString file = company.filePath("cn.xlsx");
    const auto t = fetch(august());
    std::vector<int> all = {0, 1, 2};
    writeCreditNoteWorkbook(file, *t, {4}, {"DocumentNo"}, all);
    writeCreditNoteWorkbook(file, *t, {4}, {"DocumentNo"}, {all[0]});
    Table back;
    SheetReader(Locale::fromName("en_GB")).loadSheet(file, "", 0, back, RecordRange{});
    EXPECT_EQ(back.rowCount(), 1);
}

// The session over the company of CreditNoteExport: its steps in order, whichever front end
// calls them.
class ExportSession : public CreditNoteExport {
protected:
    ExportSession()
    {
        session.setSlowPartRunner([this](const std::function<void()>& slowPart) {
            ++slowParts;
            slowPart();
        });
    }

    QStringList filesBeside() const { return QDir(company.folder()).entryList(QDir::Files | QDir::Hidden); }

    int companiesOpened = 0;
    int slowParts = 0;
    QString companyError;
    CreditNoteExportSession session{Locale::fromName("en_GB"), [this]() -> std::shared_ptr<AccountingServer> {
                                        ++companiesOpened;
                                        if (!companyError.isEmpty())
                                            throw Error(companyError);
                                        return std::make_shared<SqliteAccountingServer>(company.path(),
                                                                                        Locale::fromName("en_GB"));
                                    }};
};

TEST_F(ExportSession, writesTheListInItsOrderWithTheColumnsGivenUnderTheXlsxName)
{
    session.listCreditNotes(august());
    EXPECT_EQ(companiesOpened, 1);
    EXPECT_EQ(session.data().rowCount(), 3);
    EXPECT_EQ(session.proposedWorkbookName(), "CreditNotes_20260801-20260831.xlsx");

    // The order the list is shown in is the order written, not the order the company gave.
    session.data().setOrder({"TotalAmount"});
    const Table& list = session.data();
    const CreditNoteColumns columns{{list.requireField("DocumentNo"), list.requireField("CustomerCode")},
                                    {"Document", "Customer"}};
    const ExportedWorkbook written = session.writeWorkbook(company.filePath("cn.csv"), columns);
    EXPECT_EQ(written.file, company.filePath("cn.xlsx"));
    EXPECT_EQ(written.creditNotes, 3);
    EXPECT_EQ(slowParts, 2);
    EXPECT_EQ(filesBeside(), QStringList({"cn.xlsx", "company.db"}));

    Table back;
    SheetReader(Locale::fromName("en_GB")).loadSheet(written.file, "", 0, back, RecordRange{0, 0, false});
    ASSERT_EQ(back.fieldCount(), 2);
    ASSERT_EQ(back.recordCount(), 4);
    EXPECT_EQ(back.at(0, 0).toText() + " " + back.at(0, 1).toText(), "Document Customer");
    QStringList docs;
    for (int r = 1; r < back.recordCount(); ++r)
        docs << back.at(r, 0).toText();
    EXPECT_EQ(docs, QStringList({"CN-0004", "CN-0002", "CN-0003"}));
}

TEST_F(ExportSession, anUnattendedExportWritesEveryColumnAndNothingForAnEmptyRange)
{
    const ExportedWorkbook none =
        session.exportCreditNotes(CreditNoteRequest{QDate(2025, 1, 1), QDate(2025, 12, 31), "D", "B"},
                                  company.filePath("none.xlsx"));
    EXPECT_EQ(none.creditNotes, 0);
    EXPECT_TRUE(none.file.isEmpty());
    EXPECT_EQ(filesBeside(), QStringList({"company.db"}));

    const ExportedWorkbook all = session.exportCreditNotes(august(), company.filePath("august"));
    EXPECT_EQ(all.file, company.filePath("august.xlsx"));
    EXPECT_EQ(all.creditNotes, 3);
    Table back;
    SheetReader(Locale::fromName("en_GB")).loadSheet(all.file, "", 0, back, RecordRange{0, 0, false});
    QStringList header;
    for (int f = 0; f < back.fieldCount(); ++f)
        header << back.at(0, f).toText();
    EXPECT_EQ(header, kFields);
    EXPECT_EQ(back.recordCount(), 4);
}

TEST_F(ExportSession, aWorkbookThatCannotBeWrittenIsNamedAsItWouldHaveBeenWritten)
{
    session.listCreditNotes(august());
    const QString text =
        errorText([&] { session.writeWorkbook(company.filePath("no such folder/cn.csv"), session.allColumns()); });
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(company.filePath("no such folder/cn.xlsx"))))
        << text.toStdString();
}

TEST_F(ExportSession, aListingThatFailsLeavesWhatEachStepReachedAndNoMore)
{
    const QString options = company.filePath("ProjectOptions");
    writeEmptyOptions(options);
    session.setOptionsFile(options);
    session.listCreditNotes(august());

    // A refused request: no company asked, no date remembered, the list as it was.
    EXPECT_TRUE(errorText([&] { session.listCreditNotes(CreditNoteRequest{QDate(), QDate(2026, 9, 30), "D", "B"}); })
                    .contains("From date"));
    EXPECT_EQ(companiesOpened, 1);
    EXPECT_EQ(readOption(options, "DateTo"), "2026-08-31");
    EXPECT_EQ(session.data().rowCount(), 3);

    // No company: its error reaches the caller; the dates are remembered, the list stays.
    companyError = "no company in this test";
    const CreditNoteRequest september{QDate(2026, 9, 1), QDate(2026, 9, 30), "D", "B"};
    EXPECT_EQ(errorText([&] { session.listCreditNotes(september); }), companyError);
    EXPECT_EQ(readOption(options, "DateFrom"), "2026-09-01");
    EXPECT_EQ(session.data().rowCount(), 3);

    // A statement that fails empties the list but keeps its columns for the grid.
    companyError.clear();
    company.exec("ALTER TABLE AR_CN RENAME TO AR_CN_GONE");
    EXPECT_NE(errorText([&] { session.listCreditNotes(september); }), "<no error>");
    EXPECT_EQ(session.data().recordCount(), 0);
    EXPECT_EQ(session.data().fieldNames(), kFields);
    EXPECT_FALSE(session.hasCreditNotes());
}

TEST_F(ExportSession, remembersTheCodesAsTypedAndTheDatesOfTheLastListing)
{
    const QString options = company.filePath("ProjectOptions");
    writeEmptyOptions(options);
    session.setOptionsFile(options);
    const CreditNoteRequest first = session.storedRequest();
    EXPECT_TRUE(first.distributorCode.isEmpty() && first.branchCode.isEmpty());
    EXPECT_FALSE(first.from.isValid() || first.to.isValid());

    session.rememberDistributorCode("DX'1");
    session.rememberBranchCode("BR-9");
    session.listCreditNotes(august());
    const CreditNoteRequest stored = session.storedRequest();
    EXPECT_EQ(stored.distributorCode, "DX'1");
    EXPECT_EQ(stored.branchCode, "BR-9");
    EXPECT_EQ(stored.from, QDate(2026, 8, 1));
    EXPECT_EQ(stored.to, QDate(2026, 8, 31));
}

class StoredDate : public ::testing::Test {
protected:
    StoredDate() { writeEmptyOptions(file); }

    QTemporaryDir dir;
    QString file = dir.filePath("ProjectOptions");
};

TEST_F(StoredDate, isStoredAsIsoAndReadAsIsoOrTheLocaleShortDate)
{
    const Locale gb = Locale::fromName("en_GB");
    storeDate(file, "DateFrom", QDate(2026, 8, 1));
    EXPECT_EQ(readOption(file, "DateFrom"), "2026-08-01");
    EXPECT_EQ(readStoredDate(file, "DateFrom", gb), QDate(2026, 8, 1));

    const std::pair<QString, QDate> cases[] = {
        {"2026-12-31", QDate(2026, 12, 31)},
        {gb.formatDate(QDate(2026, 3, 4)), QDate(2026, 3, 4)},
        {"", QDate()},
        {"not a date", QDate()},
    };
    for (const auto& [stored, expected] : cases) {
        writeOption(file, "DateTo", stored, "Memo");
        EXPECT_EQ(readStoredDate(file, "DateTo", gb), expected) << stored.toStdString();
    }
    EXPECT_EQ(readStoredDate(file, "NeverStored", gb), QDate());
}

} // namespace
