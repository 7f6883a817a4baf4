#pragma once

#include "common/locale.h"
#include "export/creditnoteexport.h"
#include "table/table.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace brovan::core {

class AccountingServer;

// The columns a workbook is written with: table fields in column order, each under its caption.
struct CreditNoteColumns {
    std::vector<int> fields;
    QStringList captions;
};

// What an export wrote: the workbook's name and how many credit notes it holds. No file and none
// written when the list held no credit note.
struct ExportedWorkbook {
    QString file;
    int creditNotes = 0;
};

// One credit note export, whichever front end drives it: the window lists the credit notes, lets
// the clerk order and hide columns and then writes them; the command line does both at once. The
// session owns the order of the steps and the list; its callers only gather the request and show
// what came of it.
class CreditNoteExportSession {
public:
    // Opens the company a listing reads, once the request has passed its checks. Throws Error
    // saying why there is none.
    using CompanyOpener = std::function<std::shared_ptr<AccountingServer>()>;
    // Runs the slow part of a step (the statement, writing the workbook), so that the window can
    // show that it is busy; errors go on to the caller.
    using SlowPartRunner = std::function<void(const std::function<void()>& slowPart)>;

    CreditNoteExportSession(Locale locale, CompanyOpener openCompany);

    // The options file that remembers the window's last entries (readStoredDate tells how); none,
    // the default, remembers nothing.
    void setOptionsFile(const QString& file) { mOptionsFile = file; }
    void setSlowPartRunner(SlowPartRunner runner) { mRunSlowPart = std::move(runner); }

    // The request the options file remembers: codes as last typed, dates of the last listing
    // (invalid when never stored). Throws Error naming the options file.
    CreditNoteRequest storedRequest() const;
    // Remembers a code as the clerk types it, so a window opened next starts with it. Throws Error
    // naming the options file.
    void rememberDistributorCode(const QString& code) const;
    void rememberBranchCode(const QString& code) const;

    // The credit notes listed, with their columns; its order is the order they are written in.
    Table& data() { return mData; }
    const Table& data() const { return mData; }
    bool hasCreditNotes() const { return mData.recordCount() > 0; }
    // The date range of the last listing; invalid dates before the first.
    QDate listedFrom() const { return mListedFrom; }
    QDate listedTo() const { return mListedTo; }
    // The name a workbook of the listed range is offered under (proposedWorkbookName).
    QString proposedWorkbookName() const;

    // Step 1: checks the request (a refused one changes nothing and opens no company), remembers
    // its dates, opens the company, empties the list and fills it with the range's credit notes.
    // Throws Error: a failed statement leaves the list empty with its columns.
    void listCreditNotes(const CreditNoteRequest& request);

    // Every field of the list in its own order, captioned by its name.
    CreditNoteColumns allColumns() const;
    // Step 2: writes the list in its order with the columns given to the chosen name with its
    // extension replaced by ".xlsx" (a list without credit notes gives a workbook of the header
    // alone). Throws Error naming the file; an existing workbook then keeps its bytes.
    ExportedWorkbook writeWorkbook(const QString& chosen, const CreditNoteColumns& columns);

    // Both steps unattended, every column: nothing is written when the range holds no credit note.
    ExportedWorkbook exportCreditNotes(const CreditNoteRequest& request, const QString& chosen);

private:
    Locale mLocale;
    CompanyOpener mOpenCompany;
    SlowPartRunner mRunSlowPart;
    QString mOptionsFile;
    Table mData;
    QDate mListedFrom;
    QDate mListedTo;
};

} // namespace brovan::core
