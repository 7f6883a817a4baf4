/*
 * Holds one credit note export and runs its steps in order. listCreditNotes fills mData through
 * fetchCreditNotes, writeWorkbook writes mData in its current row order to an xlsx file, and
 * exportCreditNotes chains both with every column. The options file, when set, keeps the codes and
 * the dates of the last listing. Slow parts go through mRunSlowPart, which by default calls them
 * directly and lets their exceptions reach the caller.
 */
#include "export/creditnoteexportsession.h"

#include "accounting/accountingserver.h"
#include "options/optionsstore.h"

namespace brovan::core {

namespace {

// The options that remember the window's last entries.
const QString kDistributorKey = QStringLiteral("DistCode");
const QString kBranchKey = QStringLiteral("BranchCode");
const QString kFromKey = QStringLiteral("DateFrom");
const QString kToKey = QStringLiteral("DateTo");
const QString kCodeType = QStringLiteral("Memo");

} // namespace

CreditNoteExportSession::CreditNoteExportSession(Locale locale, CompanyOpener openCompany)
    : mLocale(std::move(locale)),
      mOpenCompany(std::move(openCompany)),
      mRunSlowPart([](const std::function<void()>& slowPart) { slowPart(); })
{
}

CreditNoteRequest CreditNoteExportSession::storedRequest() const
{
    // Dates are read through readStoredDate, so both ISO values and older short-format values are
    // accepted.
    CreditNoteRequest stored;
    stored.distributorCode = readOption(mOptionsFile, kDistributorKey);
    stored.branchCode = readOption(mOptionsFile, kBranchKey);
    stored.from = readStoredDate(mOptionsFile, kFromKey, mLocale);
    stored.to = readStoredDate(mOptionsFile, kToKey, mLocale);
    return stored;
}

void CreditNoteExportSession::rememberDistributorCode(const QString& code) const
{
    writeOption(mOptionsFile, kDistributorKey, code, kCodeType);
}

void CreditNoteExportSession::rememberBranchCode(const QString& code) const
{
    writeOption(mOptionsFile, kBranchKey, code, kCodeType);
}

QString CreditNoteExportSession::proposedWorkbookName() const
{
    // Uses the range of the last successful listing, not whatever dates are typed now.
    return core::proposedWorkbookName(mListedFrom, mListedTo);
}

void CreditNoteExportSession::listCreditNotes(const CreditNoteRequest& request)
{
    // A request that would be refused fetches nothing and forgets nothing.
    checkCreditNoteRequest(request);
    // Storing, opening the company and fetching all run inside the runner, so the window shows
    // busy for all of them.
    mRunSlowPart([&] {
        // Remembered before the company is asked, so a failed listing still keeps the range typed.
        if (!mOptionsFile.isEmpty()) {
            storeDate(mOptionsFile, kFromKey, request.from);
            storeDate(mOptionsFile, kToKey, request.to);
        }
        // mOpenCompany throws when no company can be opened, which leaves the list as it was.
        const std::shared_ptr<AccountingServer> server = mOpenCompany();
        // The old list goes before the statement runs: a failed one leaves no stale rows.
        mData.clearRecords();
        std::unique_ptr<Table> result = fetchCreditNotes(*server, request, mLocale);
        mData.takeData(*result);
        // The listed range changes only after takeData succeeds, so a failed listing keeps the
        // previous range.
        mListedFrom = request.from;
        mListedTo = request.to;
    });
}

CreditNoteColumns CreditNoteExportSession::allColumns() const
{
    CreditNoteColumns columns;
    // Field numbers 0 to fieldCount-1, paired with fieldNames in the same order.
    for (int f = 0; f < mData.fieldCount(); ++f)
        columns.fields.push_back(f);
    columns.captions = mData.fieldNames();
    return columns;
}

ExportedWorkbook CreditNoteExportSession::writeWorkbook(const QString& chosen, const CreditNoteColumns& columns)
{
    ExportedWorkbook written;
    written.file = xlsxFileName(chosen);
    std::vector<int> records;
    // Rows are mapped to records through recordOfRow, so the list's current row order decides what
    // is written and in which order.
    records.reserve(size_t(mData.rowCount()));
    for (int row = 0; row < mData.rowCount(); ++row)
        records.push_back(mData.recordOfRow(row));
    mRunSlowPart([&] { writeCreditNoteWorkbook(written.file, mData, columns.fields, columns.captions, records); });
    // The count is set only when writing did not throw.
    written.creditNotes = int(records.size());
    return written;
}

ExportedWorkbook CreditNoteExportSession::exportCreditNotes(const CreditNoteRequest& request, const QString& chosen)
{
    listCreditNotes(request);
    // An empty range returns a default ExportedWorkbook, with no file name and a count of zero,
    // and writes nothing.
    if (mData.rowCount() == 0)
        return {};
    return writeWorkbook(chosen, allColumns());
}

} // namespace brovan::core
