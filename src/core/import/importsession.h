#pragma once

#include "common/doctype.h"
#include "common/error.h"
#include "common/locale.h"
#include "common/progress.h"
#include "import/documentindex.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace brovan::core {

class AccountingServer;
class BizDataSet;
class MasterDataLookup;
class OptionsSnapshot;

// The fields Get Data adds to the sheet's own in the lines table.
inline const QString kAutoKeyField = QStringLiteral("AutoKey");    // the line's place in the sheet, 1 on
inline const QString kStatusField = QStringLiteral("Status");      // what verification found
inline const QString kItemCodeField = QStringLiteral("_ItemCode"); // the stock item verification found

// What a verification run found: the document list and every line's outcome.
struct VerificationReport {
    struct Document {
        int seq = 0;
        QString docNo;
        QString code;      // the customer or supplier found, empty when none
        QString checked;   // "T" marked for posting, "F" not
        QString status;    // written by posting
    };
    struct Row {
        qint64 autoKey = 0;
        QString docNo;
        QString itemCode;  // the stock item found, empty when none
        QString status;    // "Ok", or the problems, each followed by CR LF
    };
    std::vector<Document> documents;  // in Seq order
    std::vector<Row> rows;            // in AutoKey order
    // What the run asked of the accounting system; set by verify() alone (report() leaves 0).
    int statementsSent = 0;           // statements the server ran
    int statementsRemembered = 0;     // lookups answered by an identical statement sent before
    // Documents saved by this posting run, and those the accounting system refused because another
    // run had stored them since verification; set by post() alone.
    int documentsSaved = 0;
    int documentsAlreadyStored = 0;
};

// The texts a verification run writes into a line's Status.
inline const QString kStatusOk = QStringLiteral("Ok");
inline const QString kStatusInvalidCompany = QStringLiteral("Invalid Company Code");
inline const QString kStatusInvalidDocNo = QStringLiteral("Invalid Doc No");
inline const QString kStatusDuplicateDocNo = QStringLiteral("Duplicate Doc No");
inline const QString kStatusInvalidItem = QStringLiteral("Invalid Item Code/UOM");
// The document's date column holds no date as yyyy-mm-dd or in the user's short date format.
inline const QString kStatusInvalidDate = QStringLiteral("Invalid Date");
inline const QString kStatusCutByRange = QStringLiteral("Document continues outside Records From/To");
// The statuses posting writes into the document list.
inline const QString kPostedOk = QStringLiteral("Ok");
inline const QString kPostedFail = QStringLiteral("Fail");
// What the user is told after a complete posting run.
inline const QString kPostedMessage = QStringLiteral("Record(s) successfully posted to database");
// What the user is told after a posting run over Seq from..to: the message above when a document
// was saved, and otherwise that none was, since a range that holds no document waiting to be
// posted (From and To set to sheet records instead of Seq numbers, say) saves nothing.
QString postedMessage(const VerificationReport& report, int from, int to);
// How many documents a posting run stored, for the status bar and the command line:
// "148 documents stored, 2 refused as already stored by another run (Duplicate Doc No)".
QString storedCountText(const VerificationReport& report);

// One import window's work: the chosen file, its separator, and the three tables the window
// shows (lines, discount lines, document list). Every step a test wants to check runs here.
class ImportSession {
public:
    ImportSession(DocType type, QString optionsFile, Locale locale);

    DocType type() const { return mType; }
    bool isSales() const { return isSalesFamily(mType); }
    // The spreadsheet column that holds each line's document number.
    QString documentColumn() const { return core::documentColumn(mType); }

    // The tables the grids show. The steps write into their records and never look at how a
    // grid orders, filters or links them, nor at their current rows: tuneGrid() sets that up.
    Table& data() { return mData; }              // the lines (cdsData)
    Table& dataDisc() { return mDataDisc; }      // a copy of the lines for the discount grid (cdsDataDisc)
    Table& docNo() { return mDocNo; }            // the document list (cdsDocNo), one entry per document
    // The documents of the lines loaded, which verification and posting walk.
    const DocumentIndex& documents() const { return mIndex; }

    const QString& fileName() const { return mFileName; }
    const QString& separator() const { return mSeparator; }
    // "<caption> - <file>", shortened to 200 characters.
    QString windowCaption(const QString& baseCaption) const;

    // Step 1: remembers the file, empties the lines and discount lines, takes the separator from
    // the option "CSVChar" for .txt and .csv files (or the one given), and lists the sheets.
    // Throws Error; the file and the emptied tables stay as they are then.
    QStringList getFile(const QString& file, const std::optional<QString>& separator = std::nullopt);

    // Step 2: loads sheet `sheet` within the record range, numbers AutoKey 1..n in sheet order,
    // finds the documents (documents()), and for sales types copies the lines into dataDisc().
    // Throws Error; the tables keep their old content when the sheet cannot be loaded or lacks a
    // needed column.
    void getData(int sheet, const RecordRange& range, Progress* progress = nullptr);

    // Step 3: groups the lines into documents by number, finds each document's customer or
    // supplier and each line's stock item, and checks document numbers and units against the
    // accounting data. Every line gets a Status and an _ItemCode, every document an entry in
    // docNo(), marked "T" only when none of its lines drew a problem. A document whose lines go on
    // past the record range is never marked, nor one whose number is empty or "<<New>>" ("Invalid
    // Doc No"); a number found in DocNo or DocNoEx of the type's table is a "Duplicate Doc No".
    // The options are read once, as the run starts. Reads only; nothing is written to the accounting
    // system. Throws Error (the lines not reached keep what they had, the document being checked
    // is unmarked) when a lookup or an option fails, or before anything is done when the sheet lacks
    // the company or UOM column.
    VerificationReport verify(AccountingServer& server, Progress* progress = nullptr);
    // Step 4: sends every marked document whose Seq lies in [from, to] to the accounting system,
    // one document per entry: the header from the entry and its first line, a line per line, and
    // a rounding line when the sheet has a rounding amount. The options are read once, as the run
    // starts. Saved entries get "Ok", unmarked ones "Fail"; an entry that is already "Ok" is never
    // sent again, nor one without a number of its own ("Invalid Doc No"). A document that the
    // accounting system refuses as already stored (another run stored it since verification) gets
    // "Duplicate Doc No", is unmarked, and the run goes on. Throws Error before anything is
    // sent when the sheet lacks a column posting reads; throws Error naming the document, the
    // sheet row and the column when a cell is not a number, and passes on the accounting
    // system's refusal: the document being built is then not saved and entries saved before
    // keep "Ok".
    VerificationReport post(AccountingServer& server, int from, int to, Progress* progress = nullptr);

    // "Records 1-500 of 1,200 in the sheet (700 after To left out)", so a range that cuts the
    // file is never silent; empty until lines are loaded.
    QString loadedRecordsText() const;

    // The document list and the lines' outcome as they stand.
    VerificationReport report() const;

    // Which steps may run now: Get Data once a file has been listed (a later file that cannot
    // be listed does not take that back), verification after Get Data, posting after a complete
    // verification.
    bool canGetData() const { return mListed; }
    bool canVerify() const { return mLoaded; }
    bool canPost() const { return mVerified; }
    // A file whose listing gave one sheet is loaded at once, as if Get Data had been asked for.
    bool loadsAtOnce() const { return mSheetCount == 1; }

    // Resets the lines (type 0 only) and the discount lines: records, fields, order, filter, link.
    void clearData(int type);

    // The fields the lines grid shows, in its column order: Status, _ItemCode, the sheet's fields,
    // AutoKey.
    QStringList gridColumns() const;

private:
    struct VerificationPlan;
    struct DocumentOutcome;
    struct PostingPlan;
    // The last date text read and whether it was a date.
    struct DateMemo {
        QString text;
        bool read = false;
        bool valid = false;
    };

    void prepareXML();
    // "FILE cannot be <step> as <type>: it lacks the columns A, B" and what follows.
    Error lacksColumns(const QString& step, const QStringList& missing, const QString& more) const;

    // Verification's steps. The plan: the options as the run starts and the columns read; throws
    // Error naming the columns verification needs and the sheet lacks.
    VerificationPlan checkVerifyColumns(const OptionsSnapshot& options) const;
    // The document's entry in the list, its customer or supplier and its number's problem.
    DocumentOutcome checkDocument(const VerificationPlan& plan, MasterDataLookup& lookup,
                                  const DocumentIndex::Document& document);
    // The line's item and unit, and its date; the problems found, each followed by CR LF.
    QString checkLine(const VerificationPlan& plan, MasterDataLookup& lookup, int record, DateMemo& dates);
    // Asks ahead the look-ups that checkDocument and checkLine will make for a stretch of documents
    // from the first given; returns the document after the stretch.
    size_t askAhead(const VerificationPlan& plan, MasterDataLookup& lookup, size_t first) const;

    // Posting's steps. The plan: throws Error naming the columns posting reads and the sheet lacks.
    PostingPlan checkPostColumns(const OptionsSnapshot& options) const;
    void buildHeader(const PostingPlan& plan, BizDataSet& header, const DocumentIndex::Document& document,
                     const QString& code) const;
    void buildLines(const PostingPlan& plan, BizDataSet& lines, const DocumentIndex::Document& document) const;
    void addRoundingLine(const PostingPlan& plan, BizDataSet& lines, const DocumentIndex::Document& document) const;
    QString discountOf(const PostingPlan& plan, const QString& docNo, const DocumentIndex::ItemLine& line) const;
    // The cell as a number an accounting system holds; throws cellError otherwise.
    double cellNumber(const QString& docNo, int record, int field) const;
    // "Document D was not posted: in row R of the sheet, column C holds ..., which is not <what>".
    Error cellError(const QString& docNo, int record, int field, const QString& what) const;
    // The spreadsheet row (1 is the header) that a line of the lines table came from.
    int sheetRowOf(int record) const;
    // Throws Error naming the sheet row and the column when a key holds a control character other
    // than a tab or a line break, which no code holds and no statement carries whole.
    void refuseControlCharacters(int record, int field, const QString& key) const;

    DocType mType;
    QString mOptionsFile;
    Locale mLocale;
    QString mFileName;
    QString mSeparator;
    Table mData;
    Table mDataDisc;
    Table mDocNo;
    DocumentIndex mIndex;
    // Document numbers of the sheet rows before From and after To.
    QSet<QString> mOutsideDocuments;
    int mFirstRecord = 1;   // the sheet record that AutoKey 1 stands for
    int mSheetRecords = 0;  // the record rows the loaded sheet holds
    qsizetype mSheetCount = 0;  // sheets of the last file listed, 0 when it could not be
    bool mListed = false;
    bool mLoaded = false;
    bool mVerified = false;
};

// True for a line whose LineType reads as the number 1: a discount line.
bool isDiscountLine(const Table& table, int lineTypeField, int record);

// How the grids show the session's tables: the lines ordered by document, AutoKey, Line and
// ItemCode, for sales without their discount lines, which the discount grid shows for the current
// line; the document list in Seq order. A view only: no step depends on it.
void tuneGrid(ImportSession& session);
// Shows in the lines grid only the lines of the document current in the document list.
void linkLinesToDocuments(ImportSession& session);

} // namespace brovan::core
