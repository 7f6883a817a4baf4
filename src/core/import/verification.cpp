// The verification step of an import session: every line checked against the accounting data.
#include "import/importsession.h"

#include "accounting/accountingserver.h"
#include "common/error.h"
#include "common/text.h"
#include "import/marking.h"
#include "import/masterdatalookup.h"
#include "options/optionssnapshot.h"

#include <QSet>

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

void ImportSession::checkVerifyColumns(int companyOption) const
{
    QStringList missing;
    for (const QString& name : {companyColumn(mType, companyOption), QStringLiteral("UOM")})
        if (!mData.hasField(name))
            missing << upperAscii(name);
    if (!missing.isEmpty())
        throw lacksColumns(QStringLiteral("verified"), missing,
                           QStringLiteral(" (the option \"%1\" is %2)").arg(companyOptionKey(mType)).arg(companyOption));
}

VerificationReport ImportSession::verify(AccountingServer& server, Progress* progress)
{
    if (!mLoaded)
        throw Error(QStringLiteral("Load the lines first (2. Get Data)"));
    const QString family = docFamily(mType);
    const QString dupTable = duplicateCheckTable(mType);
    const QString partnerTable = companyTable(mType);
    mVerified = false;
    // One reading of the options serves the whole run.
    const OptionsSnapshot options = OptionsSnapshot::read(mOptionsFile);
    const int companyOption = options.integer(companyOptionKey(mType));
    // The sheet's number is a posted document's key in whichever column it went to: the column
    // the option names is searched first, then the other, so that a document posted under the
    // other setting is still found.
    const bool inDocNoEx = options.isOn(docNoExOptionKey(mType));
    const QString keyColumns[] = {inDocNoEx ? QStringLiteral("DocNoEx") : QStringLiteral("DocNo"),
                                  inDocNoEx ? QStringLiteral("DocNo") : QStringLiteral("DocNoEx")};
    checkVerifyColumns(companyOption);

    NoProgress silent;
    Progress& bar = progress ? *progress : silent;
    MasterDataLookup lookup(server, MasterDataLookup::Answers::Remembered);
    const QSet<QString>& cut = mOutsideDocuments;

    const int checkedField = mDocNo.requireField(QStringLiteral("Checked"));
    const int seqField = mDocNo.requireField(QStringLiteral("Seq"));
    const int docNoField = mDocNo.requireField(QStringLiteral("DocNo"));
    const int codeField = mDocNo.requireField(QStringLiteral("Code"));
    const int docColumn = mData.requireField(documentColumn());
    const int itemColumn = mData.requireField(QStringLiteral("ItemCode"));
    const int uomColumn = mData.requireField(QStringLiteral("UOM"));
    const int statusField = mData.requireField(QStringLiteral("Status"));
    const int itemCodeField = mData.requireField(QStringLiteral("_ItemCode"));
    const int companyField = mData.requireField(companyColumn(mType, companyOption));
    // Without the date column posting refuses the whole sheet before it sends anything.
    const int dateColumn = mData.fieldIndex(documentDateColumn(mType));

    int entry = -1; // the document list's record of the document being checked
    {
        // Preparation, and the end steps on every way out.
        mDocNo.clearRecords();
        mDocNo.beginUpdate();
        mData.clearFilter();
        mData.clearMasterLink();
        mData.beginUpdate();
        clearData(1);
        struct EndSteps {
            ImportSession& session;
            Progress& bar;
            ~EndSteps()
            {
                bar.finish();
                session.mDocNo.endUpdate();
                session.mDocNo.setCurrent(0);
                session.mData.endUpdate();
                // Choosing a document in the list shows its lines. The lines are always ordered
                // by document first, so the link cannot fail here.
                try {
                    session.mData.setMasterLink(&session.mDocNo, {QStringLiteral("DocNo")});
                } catch (const Error&) {
                }
            }
        } endSteps{*this, bar};

        try {
            const int rows = mData.rowCount();
            bar.start(rows);
            QString previous;
            QString numberStatus;   // the document number's problem, empty when it has none
            QString lastDateText;
            bool lastDateValid = false;
            for (int row = 0; row < rows; ++row) {
                bar.step(row + 1);
                const int record = mData.recordOfRow(row);
                QString messages;
                auto add = [&messages](const QString& text) { messages += text + kCrLf; };

                const Value& docValue = mData.at(record, docColumn);
                const QString docNo = docValue.toText();
                const QString item = mData.at(record, itemColumn).toText();
                const QString uom = mData.at(record, uomColumn).toText();
                const QString partner = mData.at(record, companyField).toText();
                // Checked before any of the row's look-ups, so a control character is refused
                // wherever it stands, not only where no earlier row asked the same.
                refuseControlCharacters(record, docColumn, docNo);
                refuseControlCharacters(record, itemColumn, item);
                refuseControlCharacters(record, uomColumn, uom);
                refuseControlCharacters(record, companyField, partner);
                if (row == 0 || docNo != previous) {
                    previous = docNo;
                    const QString code = lookup.getCompanyCode(partner, partnerTable);
                    if (trimBlanks(code).isEmpty())
                        add(kStatusInvalidCompany);
                    entry = mDocNo.appendRecord();
                    mDocNo.set(entry, checkedField, Value(kMarked));
                    mDocNo.set(entry, seqField, Value(mDocNo.recordCount()));
                    mDocNo.set(entry, docNoField, docValue);
                    mDocNo.set(entry, codeField, Value(code));
                    // A document without a number of its own, or one that would ask the accounting
                    // system to number it, would be stored anew by every post.
                    if (isBlank(docNo) || isNewDocNo(docNo))
                        numberStatus = kStatusInvalidDocNo;
                    else if (lookup.verifyRecord(dupTable, keyColumns[0], docNo) ||
                             lookup.verifyRecord(dupTable, keyColumns[1], docNo))
                        numberStatus = kStatusDuplicateDocNo;
                    else
                        numberStatus.clear();
                }
                if (!numberStatus.isEmpty())
                    add(numberStatus);

                const QString found = lookup.getItemCode(item, family);
                mData.set(record, itemCodeField, Value(found));
                if (!trimBlanks(uom).isEmpty()) {
                    const QString tested = trimBlanks(found).isEmpty() ? item : found;
                    if (!lookup.verifyStock(tested, uom))
                        add(kStatusInvalidItem);
                } else if (!trimBlanks(item).isEmpty() && trimBlanks(found).isEmpty()) {
                    // Without a unit to test, an item that resolves to nothing would post a line
                    // without an item.
                    add(kStatusInvalidItem);
                }
                if (dateColumn >= 0) {
                    // Posting sends the document's date; a line whose date it could not read is
                    // flagged here rather than refused there. Lines of a document mostly share
                    // one date text, read once.
                    const QString dateText = mData.at(record, dateColumn).toText();
                    if (dateText != lastDateText) {
                        lastDateText = dateText;
                        lastDateValid = mLocale.parseIsoOrShortDate(dateText).isValid();
                    }
                    if (!lastDateValid)
                        add(kStatusInvalidDate);
                }
                if (!docValue.isNull() && cut.contains(docNo))
                    add(kStatusCutByRange);

                if (!trimBlanks(messages).isEmpty()) {
                    mDocNo.set(entry, checkedField, Value(kUnmarked));
                    mData.set(record, statusField, Value(messages));
                } else {
                    mData.set(record, statusField, Value(kStatusOk));
                }
            }
        } catch (...) {
            // Only a complete run may send documents: the one being checked is not.
            if (entry >= 0)
                mDocNo.set(entry, checkedField, Value(kUnmarked));
            throw;
        }

        mData.mergeChangeLog();
        mDocNo.mergeChangeLog();
        if (isSales())
            mDataDisc.assignData(mData);
        tuneGrid();
    }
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
