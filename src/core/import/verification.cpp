// The verification step of an import session: every line checked against the accounting data.
#include "import/importsession.h"

#include "accounting/accountingserver.h"
#include "common/error.h"
#include "common/text.h"
#include "import/marking.h"
#include "import/masterdatalookup.h"
#include "options/optionssnapshot.h"

#include <QSet>

#include <algorithm>

namespace brovan::core {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The code of the first control character of a key, -1 when it has none. Tabs and line breaks
// pass: pasted cells carry them, and a statement holds them as it holds any other character.
int controlCharacterIn(const QString& key)
{
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f)
            return u;
    }
    return -1;
}

} // namespace

void ImportSession::refuseControlCharacters(int record, int field, const QString& key) const
{
    const int c = controlCharacterIn(key);
    if (c < 0)
        return;
    ErrorLocation where;
    where.file = mFileName;
    where.row = sheetRowOf(record);
    where.column = upperAscii(mData.field(field).name);
    throw Error(QStringLiteral("The lines cannot be verified: in row %1 of the sheet, column %2 holds the control "
                               "character U+%3, which no code of the accounting system holds")
                    .arg(where.row)
                    .arg(where.column)
                    .arg(c, 4, 16, QLatin1Char('0')),
                where);
}

// Where each column verification reads stands in the lines table, and what the options said as
// the run started.
struct ImportSession::VerificationPlan {
    int companyOption = 0;
    QString keyColumns[2];   // where a stored document's number is looked for, in this order
    int document = -1;
    int company = -1;
    int item = -1;
    int uom = -1;
    int date = -1;           // -1 when the sheet has no date column: posting then refuses it whole
    int status = -1;
    int itemCode = -1;
};

// What one document drew as a whole: its entry's checks, and the problem of its number.
struct ImportSession::DocumentOutcome {
    int entry = -1;
    QString companyStatus;   // on its first line only
    QString numberStatus;    // on every line
};

ImportSession::VerificationPlan ImportSession::checkVerifyColumns(const OptionsSnapshot& options) const
{
    VerificationPlan plan;
    plan.companyOption = options.integer(companyOptionKey(mType));
    // The sheet's number is a posted document's key in whichever column it went to: the column
    // the option names is searched first, then the other, so that a document posted under the
    // other setting is still found.
    const bool inDocNoEx = options.isOn(docNoExOptionKey(mType));
    plan.keyColumns[0] = inDocNoEx ? QStringLiteral("DocNoEx") : QStringLiteral("DocNo");
    plan.keyColumns[1] = inDocNoEx ? QStringLiteral("DocNo") : QStringLiteral("DocNoEx");

    QStringList missing;
    for (const QString& name : {companyColumn(mType, plan.companyOption), QStringLiteral("UOM")})
        if (!mData.hasField(name))
            missing << upperAscii(name);
    if (!missing.isEmpty())
        throw lacksColumns(QStringLiteral("verified"), missing,
                           QStringLiteral(" (the option \"%1\" is %2)").arg(companyOptionKey(mType)).arg(plan.companyOption));
    plan.document = mData.requireField(documentColumn());
    plan.company = mData.requireField(companyColumn(mType, plan.companyOption));
    plan.item = mData.requireField(QStringLiteral("ItemCode"));
    plan.uom = mData.requireField(QStringLiteral("UOM"));
    plan.date = mData.fieldIndex(documentDateColumn(mType));
    plan.status = mData.requireField(kStatusField);
    plan.itemCode = mData.requireField(kItemCodeField);
    return plan;
}

ImportSession::DocumentOutcome ImportSession::checkDocument(const VerificationPlan& plan, MasterDataLookup& lookup,
                                                            const DocumentIndex::Document& document)
{
    DocumentOutcome outcome;
    const QString code = lookup.getCompanyCode(mData.at(document.firstRecord, plan.company).toText(),
                                               companyTable(mType));
    if (trimBlanks(code).isEmpty())
        outcome.companyStatus = kStatusInvalidCompany;
    outcome.entry = mDocNo.appendRecord();
    mDocNo.set(outcome.entry, mDocNo.requireField(QStringLiteral("Checked")), Value(kMarked));
    mDocNo.set(outcome.entry, mDocNo.requireField(QStringLiteral("Seq")), Value(mDocNo.recordCount()));
    mDocNo.set(outcome.entry, mDocNo.requireField(QStringLiteral("DocNo")), mData.at(document.firstRecord, plan.document));
    mDocNo.set(outcome.entry, mDocNo.requireField(QStringLiteral("Code")), Value(code));
    // A document without a number of its own, or one that would ask the accounting system to
    // number it, would be stored anew by every post.
    const QString& number = document.number;
    if (isBlank(number) || isNewDocNo(number))
        outcome.numberStatus = kStatusInvalidDocNo;
    else if (lookup.verifyRecord(duplicateCheckTable(mType), plan.keyColumns[0], number) ||
             lookup.verifyRecord(duplicateCheckTable(mType), plan.keyColumns[1], number))
        outcome.numberStatus = kStatusDuplicateDocNo;
    return outcome;
}

QString ImportSession::checkLine(const VerificationPlan& plan, MasterDataLookup& lookup, int record,
                                 DateMemo& dates)
{
    QString messages;
    const auto add = [&messages](const QString& text) { messages += text + kCrLf; };
    const QString item = mData.at(record, plan.item).toText();
    const QString uom = mData.at(record, plan.uom).toText();
    const QString found = lookup.getItemCode(item, docFamily(mType));
    mData.set(record, plan.itemCode, Value(found));
    if (!trimBlanks(uom).isEmpty()) {
        const QString tested = MasterDataLookup::unitCheckedItem(item, found);
        if (!lookup.verifyStock(tested, uom))
            add(kStatusInvalidItem);
    } else if (!trimBlanks(item).isEmpty() && trimBlanks(found).isEmpty()) {
        // Without a unit to test, an item that resolves to nothing would post a line without an
        // item.
        add(kStatusInvalidItem);
    }
    if (plan.date >= 0) {
        // Posting sends the document's date; a line whose date it could not read is flagged here
        // rather than refused there. Lines of a document mostly share one date text, read once.
        const QString text = mData.at(record, plan.date).toText();
        if (text != dates.text || !dates.read) {
            dates.text = text;
            dates.valid = mLocale.parseIsoOrShortDate(text).isValid();
            dates.read = true;
        }
        if (!dates.valid)
            add(kStatusInvalidDate);
    }
    return messages;
}

size_t ImportSession::askAhead(const VerificationPlan& plan, MasterDataLookup& lookup, size_t first) const
{
    // Enough documents that a round trip carries many look-ups, few enough that the rows waiting
    // to be taken stay small.
    constexpr size_t kDocumentsAskedAhead = 256;
    const std::vector<DocumentIndex::Document>& documents = mIndex.documents();
    std::vector<MasterDataLookup::Question> questions;
    QSet<QString> linesAsked;
    size_t next = first;
    for (; next < documents.size() && next < first + kDocumentsAskedAhead; ++next) {
        const DocumentIndex::Document& document = documents[next];
        // The walk refuses a document with a control character before its look-ups and stops
        // there: nothing of it or after it is asked.
        bool refused = false;
        for (const int record : document.records)
            for (const int field : {plan.document, plan.item, plan.uom, plan.company})
                refused = refused || controlCharacterIn(mData.at(record, field).toText()) >= 0;
        if (refused)
            break;
        // As checkDocument asks.
        MasterDataLookup::Question company;
        company.kind = MasterDataLookup::Question::Kind::Company;
        company.value = mData.at(document.firstRecord, plan.company).toText();
        company.table = companyTable(mType);
        questions.push_back(std::move(company));
        if (!isBlank(document.number) && !isNewDocNo(document.number)) {
            MasterDataLookup::Question record;
            record.kind = MasterDataLookup::Question::Kind::Record;
            record.value = document.number;
            record.table = duplicateCheckTable(mType);
            record.keyFields = {plan.keyColumns[0], plan.keyColumns[1]};
            questions.push_back(std::move(record));
        }
        // As checkLine asks.
        for (const int record : document.records) {
            MasterDataLookup::Question line;
            line.kind = MasterDataLookup::Question::Kind::Line;
            line.value = mData.at(record, plan.item).toText();
            line.family = docFamily(mType);
            line.uom = mData.at(record, plan.uom).toText();
            // A line like one before it asks nothing new.
            if (!linesAsked.contains(line.value + QChar(0) + line.uom)) {
                linesAsked.insert(line.value + QChar(0) + line.uom);
                questions.push_back(std::move(line));
            }
        }
    }
    lookup.askAhead(questions);
    return std::max(next, first + 1);
}

VerificationReport ImportSession::verify(AccountingServer& server, Progress* progress)
{
    if (!mLoaded)
        throw Error(QStringLiteral("Load the lines first (2. Get Data)"));
    mVerified = false;
    // One reading of the options serves the whole run.
    const VerificationPlan plan = checkVerifyColumns(OptionsSnapshot::read(mOptionsFile));

    NoProgress silent;
    Progress& bar = progress ? *progress : silent;
    MasterDataLookup lookup(server, MasterDataLookup::Answers::Remembered);
    const int checkedField = mDocNo.requireField(QStringLiteral("Checked"));

    // A run rebuilds the list from scratch; the grids hear of it once, when it ends.
    mDocNo.clearRecords();
    clearData(1);
    TableUpdateGuard documentsGuard(mDocNo);
    TableUpdateGuard linesGuard(mData);
    struct Finish {
        Progress& bar;
        ~Finish() { bar.finish(); }
    } finish{bar};
    bar.start(mIndex.lineCount());

    try {
        DateMemo dates;
        int visited = 0;
        size_t askedUpTo = 0;
        // Gathering what to ask ahead costs a walk of its own; the company file answers each
        // statement at once and asks nothing ahead.
        const bool asksAhead = lookup.asksAhead();
        const std::vector<DocumentIndex::Document>& documents = mIndex.documents();
        for (size_t d = 0; d < documents.size(); ++d) {
            const DocumentIndex::Document& document = documents[d];
            if (d == askedUpTo && asksAhead)
                askedUpTo = askAhead(plan, lookup, d);
            // Checked before any of the document's look-ups, so a control character is refused
            // wherever it stands, not only where no earlier row asked the same.
            for (const int record : document.records)
                for (const int field : {plan.document, plan.item, plan.uom, plan.company})
                    refuseControlCharacters(record, field, mData.at(record, field).toText());
            const DocumentOutcome outcome = checkDocument(plan, lookup, document);
            const bool cut = mOutsideDocuments.contains(document.number);
            for (const int record : document.records) {
                bar.step(++visited);
                QString messages;
                if (record == document.firstRecord && !outcome.companyStatus.isEmpty())
                    messages += outcome.companyStatus + kCrLf;
                if (!outcome.numberStatus.isEmpty())
                    messages += outcome.numberStatus + kCrLf;
                messages += checkLine(plan, lookup, record, dates);
                if (cut && !mData.at(record, plan.document).isNull())
                    messages += kStatusCutByRange + kCrLf;
                if (!trimBlanks(messages).isEmpty()) {
                    mDocNo.set(outcome.entry, checkedField, Value(kUnmarked));
                    mData.set(record, plan.status, Value(messages));
                } else {
                    mData.set(record, plan.status, Value(kStatusOk));
                }
            }
        }
    } catch (...) {
        // Only a complete run may send documents: the entry of the document being checked is not
        // marked, whatever its lines drew so far.
        if (mDocNo.recordCount() > 0)
            mDocNo.set(mDocNo.recordCount() - 1, checkedField, Value(kUnmarked));
        throw;
    }

    // The discount grid shows a copy of the lines, statuses included.
    if (isSales())
        mDataDisc.assignData(mData);
    mVerified = true;
    VerificationReport done = report();
    done.statementsSent = lookup.statementsRun();
    done.statementsRemembered = lookup.statementsRemembered();
    return done;
}

VerificationReport ImportSession::report() const
{
    VerificationReport report;
    if (mDocNo.fieldCount() > 0) {
        const int checked = mDocNo.requireField(QStringLiteral("Checked"));
        const int seq = mDocNo.requireField(QStringLiteral("Seq"));
        const int docNo = mDocNo.requireField(QStringLiteral("DocNo"));
        const int code = mDocNo.requireField(QStringLiteral("Code"));
        const int status = mDocNo.requireField(QStringLiteral("Status"));
        report.documents.reserve(size_t(mDocNo.recordCount()));
        for (int r = 0; r < mDocNo.recordCount(); ++r)
            report.documents.push_back({int(mDocNo.at(r, seq).toInteger()), mDocNo.at(r, docNo).toText(),
                                        mDocNo.at(r, code).toText(), mDocNo.at(r, checked).toText(),
                                        mDocNo.at(r, status).toText()});
    }
    const int autoKey = mData.fieldIndex(QStringLiteral("AutoKey"));
    if (autoKey >= 0) {
        const int docColumn = mData.requireField(documentColumn());
        const int itemCode = mData.requireField(QStringLiteral("_ItemCode"));
        const int status = mData.requireField(QStringLiteral("Status"));
        report.rows.reserve(size_t(mData.recordCount()));
        // Records are kept in load order, which AutoKey numbers.
        for (int r = 0; r < mData.recordCount(); ++r)
            report.rows.push_back({mData.at(r, autoKey).toInteger(), mData.at(r, docColumn).toText(),
                                   mData.at(r, itemCode).toText(), mData.at(r, status).toText()});
    }
    return report;
}

} // namespace brovan::core
