// Runs brovan-batch as a user would and checks what it prints and its exit status.
#include "testcompany.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exit code and both output streams of one run, decoded as UTF-8, so a failed expectation can
// print stderr.
struct Outcome {
    int status;
    QString out;
    QString err;
};

// Fixture giving each test its own temporary folder and options path, and running the batch
// program with them.
class BatchTool : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only a path here: tests copy the shipped options or write their own, and without either,
    // option get fails with status 1 (see exitStatusTellsUsageFromErrors).
    QString options = dir.filePath("ProjectOptions");

    // Every run puts --options and --locale en_GB before the test's own arguments, so expectations
    // can rely on en_GB conventions such as dd/MM/yyyy dates.
    Outcome run(const QStringList& args)
    {
        QProcess p;
        p.setProgram(QStringLiteral(BROVAN_BATCH));
        p.setArguments(QStringList{"--options", options, "--locale", "en_GB"} + args);
        p.start();
        // Waits at most a minute; both streams are read only after the wait, so each holds
        // everything the program wrote.
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Writes the bytes into the test folder under name and returns the path that later runs hand
    // to the program.
    QString write(const QString& name, const QByteArray& bytes) { return brovan::test::writeFile(dir.path(), name, bytes); }
};

using brovan::test::CompanyKind;

// The same commands on a company file and on a company on PostgreSQL.
class CompanyTool : public BatchTool, public ::testing::WithParamInterface<CompanyKind> {
protected:
    // Built from the test parameter, so each TEST_P runs once on a company file and once on a
    // PostgreSQL company.
    brovan::test::TestCompany company{GetParam(), dir.path(), QStringLiteral("demo")};
    QString db = company.target();

    // The demo company, its samples in the folder "samples".
    Outcome makeDemoCompany() { return run({"demo-company", db, "--samples", dir.filePath("samples")}); }

    // What the company holds: the file's bytes, or every document row and numbering counter.
    QByteArray contents() const
    {
        // A company file is compared byte for byte. A server company is compared through the
        // queries below, each row joined with '|' and ended with a newline.
        if (GetParam() == CompanyKind::File) {
            QFile f(db);
            // An unreadable file gives empty bytes, which ASSERT_FALSE(before.isEmpty()) in the
            // verify test rejects.
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        QByteArray all;
        // Header rows of four document types, the numbers in the two ledger tables, line counts
        // and numbering counters. Each query has a fixed order, so equal contents give equal bytes
        // and any stored document or advanced counter shows.
        for (const char* sql : {"SELECT DocKey, DocNo, DocNoEx, Code, DocAmt FROM SL_IV ORDER BY DocKey",
                                "SELECT DocKey, DocNo, DocNoEx, Code, DocAmt FROM SL_SO ORDER BY DocKey",
                                "SELECT DocKey, DocNo, DocNoEx, Code, DocAmt FROM PH_PO ORDER BY DocKey",
                                "SELECT DocKey, DocNo, DocNoEx, Code, DocAmt FROM PH_PI ORDER BY DocKey",
                                "SELECT DocNo, DocNoEx FROM AR_IV ORDER BY DocNo",
                                "SELECT DocNo, DocNoEx FROM AP_PI ORDER BY DocNo",
                                "SELECT count(*) FROM SL_IVDTL", "SELECT count(*) FROM SL_SODTL",
                                "SELECT count(*) FROM PH_PODTL", "SELECT count(*) FROM PH_PIDTL",
                                "SELECT DocType, LastNo FROM SY_DOCSERIES ORDER BY DocType"})
            for (const QStringList& row : company.rows(sql))
                all += row.join('|').toUtf8() + '\n';
        return all;
    }
};

// Runs every TEST_P twice; companyKindName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(BothCompanies, CompanyTool, ::testing::Values(CompanyKind::File, CompanyKind::Server),
                         brovan::test::companyKindName);

} // namespace

// Checks three things. Keys match regardless of case. A row without CONTENT reads back as an empty
// line. A new row gets SEQ 3, the gap between 2 and 4, and is written in the file's own field
// order.
TEST_F(BatchTool, optionReadsAndWritesAHandMadeFile)
{
    // Made by hand: fields in another order, rows numbered 1, 2 and 4, a row without content.
    write("ProjectOptions",
          "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
          "<FIELD attrname=\"DESCRIPTION\" fieldtype=\"string\" WIDTH=\"200\"/>"
          "<FIELD attrname=\"CONTENT\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
          "<FIELD attrname=\"SEQ\" fieldtype=\"i4\"/>"
          "<FIELD attrname=\"TYPE\" fieldtype=\"string\" WIDTH=\"10\"/>"
          "</FIELDS><PARAMS/></METADATA><ROWDATA>"
          "<ROW SEQ=\"1\" TYPE=\"String\" DESCRIPTION=\"CSVChar\" CONTENT=\"Ow==\"/>"
          "<ROW SEQ=\"2\" TYPE=\"Memo\" DESCRIPTION=\"Empty\"/>"
          "<ROW SEQ=\"4\" TYPE=\"Integer\" DESCRIPTION=\"UseCustomerCode\" CONTENT=\"MQ==\"/>"
          "</ROWDATA></DATAPACKET>");
    // The key is looked up in lower case, yet the row spelt CSVChar answers.
    EXPECT_EQ(run({"option", "get", "csvchar"}).out, ";\n");
    // A row with no CONTENT prints only the newline.
    EXPECT_EQ(run({"option", "get", "Empty"}).out, "\n");
    // DistCode is not in the file yet, so set adds a row of the given type.
    Outcome set = run({"option", "set", "DistCode", "D-01", "--type", "Memo"});
    EXPECT_EQ(set.status, 0) << set.err.toStdString();
    // Read back under a third spelling of the key.
    EXPECT_EQ(run({"option", "get", "DISTCODE"}).out, "D-01\n");
    // The file is read directly, because attribute order and SEQ cannot be seen through option
    // get.
    QFile f(options);
    f.open(QIODevice::ReadOnly);
    // Attributes follow the file's own field order.
    EXPECT_TRUE(f.readAll().contains("DESCRIPTION=\"DistCode\" CONTENT=\"RC0wMQ==\" SEQ=\"3\" TYPE=\"Memo\""));
}

// Usage mistakes exit with 2 and failures while running exit with 1. Each case also expects stderr
// to name the argument or file concerned.
TEST_F(BatchTool, exitStatusTellsUsageFromErrors)
{
    struct Case { QStringList args; int status; const char* says; };
    // For load x.csv, the missing --type is reported, not the missing file, and the status is 2.
    const Case cases[] = {
        {{}, 2, "missing command"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"option", "get"}, 2, "missing KEY"},
        {{"option", "get", "CSVChar"}, 1, "ProjectOptions"},   // no options file yet
        {{"read", dir.filePath("nothing.xlsx")}, 1, "nothing.xlsx"},
        {{"load", "x.csv"}, 2, "--type"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

// read prints a file as CSV: headers upper-cased with spaces removed, CRLF line ends, quoting
// kept. load adds Status, _ItemCode and AutoKey columns and skips records before --from.
TEST_F(BatchTool, readAndLoadPrintCsv)
{
    brovan::test::copyShippedOptions(options);
    const QString file = write("lines.csv",
                               "InvoiceNo,Line,ItemCode,Item Name\n"
                               "PI2,1,007,\"Glass, \"\"clear\"\"\"\n"
                               "PI1,1,B,\n");
    const Outcome read = run({"read", file});
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    // The item code 007 keeps its leading zeros. The cell with a comma and doubled quotes comes
    // back quoted exactly as in the input.
    EXPECT_EQ(read.out, "INVOICENO,LINE,ITEMCODE,ITEMNAME\r\nPI2,1,007,\"Glass, \"\"clear\"\"\"\r\nPI1,1,B,\r\n");
    // With --from 2, loading starts at the second record, so only PI1 is loaded, and AutoKey
    // numbers the loaded rows from 1.
    const Outcome load = run({"load", file, "--type", "PH_PI", "--from", "2"});
    EXPECT_EQ(load.status, 0) << load.err.toStdString();
    EXPECT_EQ(load.out, "Status,_ItemCode,INVOICENO,LINE,ITEMCODE,ITEMNAME,AutoKey\r\n,,PI1,1,B,,1\r\n");
    // The progress line goes to stderr, so stdout holds only the CSV.
    EXPECT_EQ(load.err, "Record 2 of 2 in the sheet (1 before From left out)\n");
    // A CSV file has one sheet, named after the file without its extension.
    EXPECT_EQ(run({"sheets", file}).out, "lines\n");
}

// Each sample listed by demo-company is verified against the company. The refused documents must
// be exactly those the demo output announced, in the same order, and the company's contents must
// not change.
TEST_P(CompanyTool, verifyMarksExactlyWhatTheDemoCompanyAnnouncesAndWritesNothing)
{
    brovan::test::copyShippedOptions(options);
    const Outcome made = makeDemoCompany();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();

    // "  /path/samples/sales-invoices.xlsx (SL_IV, 14 documents)" then "    DOCNO: why" per refusal.
    struct Sample {
        QString path, type;
        QStringList refused;
    };
    std::vector<Sample> samples;
    // Parses the demo output. A line starting with two spaces and '/' opens a sample. A line
    // starting with four spaces adds the text before its colon to that sample's refusals.
    for (const QString& line : made.out.split('\n')) {
        const QString t = line.trimmed();
        if (line.startsWith("  /") && t.contains(" (")) {
            // From "/path/x.xlsx (SL_IV, 14 documents)", the path is the text before " (" and the
            // type is the text after it up to the first comma, "SL_IV".
            samples.push_back({t.section(" (", 0, 0), t.section(" (", 1).section(',', 0, 0), {}});
        } else if (line.startsWith("    ") && !samples.empty()) {
            // Reached only once a sample exists, because the emptiness check keeps back() from
            // running on an empty vector.
            samples.back().refused << t.section(':', 0, 0);
        }
    }
    // Five samples, the same five that the PostgreSQL comparison test lists.
    ASSERT_EQ(samples.size(), 5u) << made.out.toStdString();

    // Taken before any verify, so the single comparison at the end catches a write by any of the
    // five runs.
    const QByteArray before = contents();
    ASSERT_FALSE(before.isEmpty());
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.path.toStdString());
        // verify prints a JSON report on stdout with a documents array and a rows array.
        const Outcome r = run({"--company", db, "verify", s.path, "--type", s.type});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QStringList refused;
        int seq = 0;
        for (const QJsonValue& d : report["documents"].toArray()) {
            // Seq numbers the documents 1, 2, 3 in report order; Checked is T, or F for a refused
            // document.
            EXPECT_EQ(d["Seq"].toInt(), ++seq);
            if (d["Checked"].toString() == "F")
                refused << d["DocNo"].toString();
            else
                EXPECT_EQ(d["Checked"].toString(), "T");
        }
        EXPECT_EQ(refused, s.refused);
        // AutoKey counts every row of one report from 1, across document boundaries.
        qint64 autoKey = 0;
        for (const QJsonValue& row : report["rows"].toArray()) {
            EXPECT_EQ(row["AutoKey"].toInteger(), ++autoKey);
            const QString status = row["Status"].toString();
            // A refused document's rows may read Ok or give a reason ending in CRLF; rows of
            // accepted documents must read Ok.
            if (refused.contains(row["DocNo"].toString()))
                EXPECT_TRUE(status == "Ok" || status.endsWith("\r\n")) << status.toStdString();
            else
                EXPECT_EQ(status, "Ok");
        }
    }
    // For a file this compares the whole file; for a server it compares the query results of
    // contents().
    EXPECT_TRUE(contents() == before) << "verification changed the company";

    // verify without --type is a usage mistake, status 2.
    const Outcome noType = run({"--company", db, "verify", samples[0].path});
    EXPECT_EQ(noType.status, 2);
    // A company that does not exist: a missing file in the test folder, or a database named none
    // on the test server.
    const QString none = GetParam() == CompanyKind::File
                             ? dir.filePath("none.db")
                             : brovan::test::PostgresServer::instance().uri(QStringLiteral("none"));
    const Outcome noCompany = run({"--company", none, "verify", samples[0].path, "--type", "SL_IV"});
    EXPECT_EQ(noCompany.status, 1);
    // The error names the missing target, the file name or the database.
    EXPECT_TRUE(noCompany.err.contains(GetParam() == CompanyKind::File ? "none.db" : "database none"))
        << noCompany.err.toStdString();
}

// Posting stores the documents that verify and leaves refused ones, and a second run posts
// nothing. A CSV with a bad quantity stops the run at that document with status 1.
TEST_P(CompanyTool, postStoresWhatVerifiedOnceAndReportsHowFarAStoppedRunGot)
{
    brovan::test::copyShippedOptions(options);
    ASSERT_EQ(makeDemoCompany().status, 0);
    const QString samples = dir.filePath("samples/");

    // Joins each document's Checked and Status, for example "TOk" for a stored document and
    // "FFail" for a refused one. A document the run never reached has an empty Status, leaving
    // just "T" or "F".
    const auto statuses = [](const Outcome& r) {
        QStringList out;
        for (const QJsonValue& d : QJsonDocument::fromJson(r.out.toUtf8()).object()["documents"].toArray())
            out << d["Checked"].toString() + d["Status"].toString();
        return out;
    };
    const Outcome first = run({"--company", db, "post", samples + "purchase-orders.xlsx", "--type", "PH_PO"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("Record(s) successfully posted to database"));
    // Purchase orders: 14 documents, of which 10 post and 4 are refused.
    EXPECT_EQ(statuses(first).count("TOk"), 10);
    EXPECT_EQ(statuses(first).count("FFail"), 4);
    // Run again, every document is either stored already or refused as before.
    const Outcome again = run({"--company", db, "post", samples + "purchase-orders.xlsx", "--type", "PH_PO"});
    ASSERT_EQ(again.status, 0);
    // Documents stored by the first run now also report FFail, so all 14 do.
    EXPECT_EQ(statuses(again).count("FFail"), 14);
    // Even when nothing is left to post, the run exits 0 and says why, counting Seq from 1.
    EXPECT_TRUE(again.err.contains("No document was posted: no marked document waiting to be posted has a Seq from 1 to"))
        << again.err.toStdString();

    // The quantity of the document with Seq 3 is no number: the run stops there, and what came
    // before it has its status.
    QFile sample(samples + "sales-invoices.csv");
    // The sample CSV is copied with one quantity replaced, so that the post stops partway.
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sample.readAll().split('\n');
    const QList<QByteArray> header = lines[0].split(',');
    const qsizetype docColumn = header.indexOf("SalesInvoiceCode");
    const qsizetype qtyColumn = header.indexOf("Quantity");
    ASSERT_GE(qtyColumn, 0);
    QList<QByteArray> documents;
    // Collects each document code once, only from lines with a quantity cell, so a short trailing
    // empty line is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (const QList<QByteArray> cells = lines[i].split(','); cells.size() > qtyColumn && !documents.contains(cells[docColumn]))
            documents << cells[docColumn];
    // Sorted by code, so documents[2] is the document the report gives Seq 3.
    std::sort(documents.begin(), documents.end());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QList<QByteArray> cells = lines[i].split(',');
        // Changes only the first line of that document whose quantity is a non-zero number, so one
        // cell makes the document unreadable.
        if (cells.size() > qtyColumn && cells[docColumn] == documents[2] && cells[qtyColumn].toDouble() != 0) {
            cells[qtyColumn] = "two";
            lines[i] = cells.join(',');
            break;
        }
    }
    // Joined with '\n' again, so the rest of the file is unchanged.
    const QString broken = write("broken.csv", lines.join('\n'));
    const Outcome stopped = run({"--company", db, "post", broken, "--type", "SL_IV"});
    // The stopped run exits 1, and its message names the upper-cased column and the bad text.
    EXPECT_EQ(stopped.status, 1);
    EXPECT_TRUE(stopped.err.contains("column QUANTITY holds 'two'")) << stopped.err.toStdString();
    const QStringList s = statuses(stopped);
    // The report still lists every document, one per distinct code.
    ASSERT_EQ(s.size(), documents.size());
    // The two documents before the stop were handled, each stored or refused.
    EXPECT_TRUE(s[0] == "FFail" || s[0] == "TOk") << s[0].toStdString();
    EXPECT_TRUE(s[1] == "FFail" || s[1] == "TOk") << s[1].toStdString();
    // The broken document passed the check but has no status, because posting stopped there.
    EXPECT_EQ(s[2], "T");
    // Later documents have neither Ok nor Fail: removing both words must leave the list unchanged.
    EXPECT_EQ(s.mid(3), QStringList(s.mid(3)).replaceInStrings("Ok", "").replaceInStrings("Fail", ""));
}

// export-cn writes the demo company's credit notes from the last seven months to a workbook, one
// row per note, with the given distributor and branch.
TEST_P(CompanyTool, exportCnWritesTheDemoCompanysCreditNotesToAWorkbook)
{
    ASSERT_EQ(makeDemoCompany().status, 0);
    const QDate today = QDate::currentDate();
    // --out's extension gives way to .xlsx; From in the locale's short date, To as ISO.
    const Outcome out = run({"--company", db, "export-cn", "--from", today.addMonths(-7).toString("dd/MM/yyyy"), "--to",
                             today.toString(Qt::ISODate), "--dist", "O'Neil", "--branch", "007", "--out",
                             dir.filePath("cn.csv")});
    ASSERT_EQ(out.status, 0) << out.err.toStdString();
    EXPECT_TRUE(out.out.startsWith("36 credit notes")) << out.out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("cn.csv")));
    ASSERT_TRUE(QFile::exists(dir.filePath("cn.xlsx")));

    // The workbook is read back with the read command; its CRLF lines are split with the empty
    // tail dropped.
    const QStringList lines = run({"read", dir.filePath("cn.xlsx")}).out.split("\r\n", Qt::SkipEmptyParts);
    // One header line and one line for each of the 36 notes.
    ASSERT_EQ(lines.size(), 37);
    EXPECT_EQ(lines[0], "COMPANYCODE,DISTRIBUTORCODE,BRANCHCODE,CUSTOMERCODE,DOCUMENTNO,DOCUMENTDATE,TOTALAMOUNT,"
                        "PAIDAMOUNT,STATUS,CREATEDBY,CREATEDTIMESTAMP");
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 11) << lines[i].toStdString();
        // Company code 1, then the --dist and --branch values; 007 keeps its leading zeros.
        EXPECT_EQ(cells[0], "1");
        EXPECT_EQ(cells[1], "O'Neil");
        EXPECT_EQ(cells[2], "007");
        // Paid equals total for every note, and the created timestamp is the document date at
        // midnight.
        EXPECT_EQ(cells[6], cells[7]);
        EXPECT_EQ(cells[10], cells[5] + " 00:00:00");
        const QDate date = QDate::fromString(cells[5], "dd/MM/yyyy");
        // Each date is parsed in the dd/MM/yyyy form it was printed in and must lie within the
        // requested range.
        EXPECT_TRUE(date.isValid() && date <= today && date >= today.addMonths(-7)) << lines[i].toStdString();
    }
}

// An empty range succeeds with status 0, says so and writes no file. Missing or unreadable options
// give status 2, and an over-long distributor code fails with 1.
TEST_P(CompanyTool, exportCnWithNothingInTheRangeWritesNoWorkbookAndSucceeds)
{
    ASSERT_EQ(makeDemoCompany().status, 0);
    // A year two years after today, so the range holds no notes.
    const QString year = QString::number(QDate::currentDate().year() + 2);
    const Outcome none = run({"--company", db, "export-cn", "--from", year + "-01-01", "--to", year + "-12-31",
                              "--out", dir.filePath("none.xlsx")});
    EXPECT_EQ(none.status, 0) << none.err.toStdString();
    EXPECT_TRUE(none.out.startsWith("No credit notes")) << none.out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("none.xlsx")));

    struct Case { QStringList args; int status; const char* says; };
    // '31 Aug' is refused as a date and named in the message. The 51-character distributor code is
    // a run failure, status 1, not a usage mistake, and the message calls the field Distributor
    // Code.
    const Case cases[] = {
        {{"--to", "2026-08-31", "--out", "x.xlsx"}, 2, "--from"},
        {{"--from", "2026-08-01", "--to", "31 Aug", "--out", "x.xlsx"}, 2, "31 Aug"},
        {{"--from", "2026-08-01", "--to", "2026-08-31"}, 2, "--out"},
        {{"--from", "2026-08-01", "--to", "2026-08-31", "--dist", QString(51, 'D'), "--out", "x.xlsx"}, 1,
         "Distributor Code"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(QStringList{"--company", db, "export-cn"} + c.args);
        EXPECT_EQ(o.status, c.status) << c.says;
        EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    }
}

// An office moving from a company file to a shared company finds the same answers: the demo
// companies of both kinds, made the same day, verify and post every sample alike, hold the same
// documents and lines afterwards, and export the same credit notes.
TEST_F(BatchTool, aCompanyOnPostgreSqlAnswersAndStoresAsTheCompanyFileDoes)
{
    // Both companies use the shipped options and each has its own samples folder, so each pair of
    // runs differs only in the company.
    brovan::test::copyShippedOptions(options);
    brovan::test::TestCompany file(CompanyKind::File, dir.path(), QStringLiteral("file"));
    brovan::test::TestCompany server(CompanyKind::Server, dir.path(), QStringLiteral("server"));
    const Outcome madeFile = run({"demo-company", file.target(), "--samples", dir.filePath("file-samples")});
    ASSERT_EQ(madeFile.status, 0) << madeFile.err.toStdString();
    const Outcome madeServer = run({"demo-company", server.target(), "--samples", dir.filePath("server-samples")});
    ASSERT_EQ(madeServer.status, 0) << madeServer.err.toStdString();
    // The first output line is skipped because it names the company. The rest must match once the
    // samples folder names are swapped.
    EXPECT_EQ(madeFile.out.section('\n', 1), QString(madeServer.out.section('\n', 1)).replace("server-samples", "file-samples"))
        << "the same counts, samples and refusals";

    const std::pair<const char*, const char*> samples[] = {
        {"sales-invoices.xlsx", "SL_IV"}, {"sales-orders.xlsx", "SL_SO"}, {"purchase-orders.xlsx", "PH_PO"},
        {"purchase-invoices.xlsx", "PH_PI"}, {"sales-invoices.csv", "SL_IV"}};
    for (const auto& [name, type] : samples) {
        SCOPED_TRACE(name);
        // verify and then post each sample on both companies; the two runs must give the same
        // status and the same stdout and stderr.
        for (const char* command : {"verify", "post"}) {
            const Outcome a = run({"--company", file.target(), command, dir.filePath("file-samples/") + name, "--type", type});
            const Outcome b = run({"--company", server.target(), command, dir.filePath("server-samples/") + name, "--type", type});
            EXPECT_EQ(a.status, 0) << a.err.toStdString();
            EXPECT_EQ(b.status, a.status) << b.err.toStdString();
            EXPECT_EQ(b.out, a.out) << command;
            EXPECT_EQ(b.err, a.err) << command;
        }
    }

    // Amounts as whole cents, so that how each database writes a number plays no part.
    for (const char* table : {"SL_IV", "SL_SO", "PH_PO", "PH_PI"}) {
        SCOPED_TRACE(table);
        // Quantities are kept to thousandths and money to cents, each rounded to an integer. Rows
        // are ordered by DocKey and Seq so the two lists line up.
        const QByteArray headers = QStringLiteral(
            "SELECT DocKey, DocNo, DocNoEx, Code, DocDate, PostDate, TaxDate, Description, "
            "CAST(ROUND(DocAmt * 100) AS INTEGER) FROM %1 ORDER BY DocKey").arg(table).toUtf8();
        const QByteArray lines = QStringLiteral(
            "SELECT DocKey, Seq, ItemCode, Description, CAST(ROUND(Qty * 1000) AS INTEGER), UOM, "
            "CAST(ROUND(UnitPrice * 100) AS INTEGER), Disc, Tax, CAST(ROUND(Amount * 100) AS INTEGER), "
            "CAST(ROUND(TaxAmt * 100) AS INTEGER) FROM %1DTL ORDER BY DocKey, Seq").arg(table).toUtf8();
        // Must be non-empty, so equal results cannot come from two empty tables.
        EXPECT_GT(file.rows(headers).size(), 0u);
        EXPECT_EQ(server.rows(headers), file.rows(headers));
        EXPECT_EQ(server.rows(lines), file.rows(lines));
    }
    // The ledgers are compared by DocNo, as in contents().
    for (const char* table : {"AR_IV", "AP_PI"}) {
        const QByteArray ledger = QStringLiteral("SELECT DocNo, DocNoEx, Code, DocDate, CAST(ROUND(DocAmt * 100) AS INTEGER) "
                                                 "FROM %1 ORDER BY DocNo").arg(table).toUtf8();
        EXPECT_EQ(server.rows(ledger), file.rows(ledger)) << table;
    }

    const QDate today = QDate::currentDate();
    // The same range, distributor and branch for both companies; only the output file differs, and
    // its name is swapped when the printed summaries are compared.
    const QStringList range{"export-cn", "--from", today.addMonths(-7).toString(Qt::ISODate), "--to",
                            today.toString(Qt::ISODate), "--dist", "D1", "--branch", "B1", "--out"};
    const Outcome exportedFile = run(QStringList{"--company", file.target()} + range + QStringList{dir.filePath("file-cn.xlsx")});
    const Outcome exportedServer = run(QStringList{"--company", server.target()} + range + QStringList{dir.filePath("server-cn.xlsx")});
    ASSERT_EQ(exportedFile.status, 0) << exportedFile.err.toStdString();
    ASSERT_EQ(exportedServer.status, 0) << exportedServer.err.toStdString();
    EXPECT_EQ(exportedServer.out, QString(exportedFile.out).replace("file-cn", "server-cn"));
    const Outcome readFile = run({"read", dir.filePath("file-cn.xlsx")});
    // More than ten CRLF lines, so the comparison covers a filled workbook.
    EXPECT_GT(readFile.out.count("\r\n"), 10);
    EXPECT_EQ(run({"read", dir.filePath("server-cn.xlsx")}).out, readFile.out) << "the same workbook";
}

// A password written into the URI reaches the server and nothing else: not a message, not a
// report, not the company's name, whether the connection succeeds or fails.
TEST_F(BatchTool, aPasswordInTheCompanyUriIsNeverShown)
{
    brovan::test::copyShippedOptions(options);
    brovan::test::TestCompany company(CompanyKind::Server, dir.path(), QStringLiteral("secret"));
    const QString password = QStringLiteral("Pa55-w0rd%21x");   // percent-encoded "!"
    QString uri = company.target();
    // The password goes into the user part of the target. ASSERT_NE makes sure the replace found
    // that part.
    uri.replace("postgresql://postgres@", "postgresql://postgres:" + password + "@");
    ASSERT_NE(uri, company.target());
    // The same credentials, but the last path segment, the database, is replaced with one that
    // does not exist.
    const QString nowhere = QString(uri).replace(QRegularExpression("/[^/?]*$"), "/nowhere");
    // A third form carries the password as a query parameter rather than in the user part.
    const QString withParameter = brovan::test::PostgresServer::instance().uri("nowhere") + "?password=" + password;

    // Kept in order, because the checks at the end use index 0 for the first demo-company and
    // index 4 for the failed verify.
    std::vector<Outcome> outcomes;
    outcomes.push_back(run({"demo-company", uri, "--samples", dir.filePath("samples")}));
    EXPECT_EQ(outcomes.back().status, 0) << outcomes.back().err.toStdString();
    outcomes.push_back(run({"--company", uri, "verify", dir.filePath("samples/sales-orders.xlsx"), "--type", "SL_SO"}));
    EXPECT_EQ(outcomes.back().status, 0);
    outcomes.push_back(run({"--company", uri, "post", dir.filePath("samples/sales-orders.xlsx"), "--type", "SL_SO"}));
    EXPECT_EQ(outcomes.back().status, 0);
    // A second demo-company on the filled database fails, so an error message built from the URI
    // is checked too.
    outcomes.push_back(run({"demo-company", uri}));   // not empty any more
    EXPECT_EQ(outcomes.back().status, 1);
    outcomes.push_back(run({"--company", nowhere, "verify", dir.filePath("samples/sales-orders.xlsx"), "--type", "SL_SO"}));
    EXPECT_EQ(outcomes.back().status, 1);
    outcomes.push_back(run({"--company", withParameter, "export-cn", "--from", "2026-01-01", "--to", "2026-12-31",
                            "--out", dir.filePath("cn.xlsx")}));
    EXPECT_EQ(outcomes.back().status, 1);
    // Both the encoded and the decoded password are searched for in stdout and stderr of every
    // run.
    for (const Outcome& o : outcomes) {
        for (const QString& secret : {password, QStringLiteral("Pa55-w0rd!x")}) {
            EXPECT_FALSE(o.out.contains(secret)) << o.out.toStdString();
            EXPECT_FALSE(o.err.contains(secret)) << o.err.toStdString();
        }
    }
    // The company is still named, with the password taken out of the user part.
    EXPECT_TRUE(outcomes[0].out.startsWith("Company: postgresql://postgres@")) << outcomes[0].out.toStdString();
    EXPECT_TRUE(outcomes[4].err.contains("nowhere")) << outcomes[4].err.toStdString();
}
