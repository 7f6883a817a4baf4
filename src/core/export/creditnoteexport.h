#pragma once

#include "common/locale.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace brovan::core {

class AccountingServer;
class Table;

// What a credit note export asks for: the credit notes dated From to To, both included, each
// labelled with the distributor's and the branch's codes (which select nothing).
struct CreditNoteRequest {
    QDate from;
    QDate to;
    QString distributorCode;
    QString branchCode;
};

// Throws Error naming the field to fix: an empty From or To date, a code longer than 50 characters.
void checkCreditNoteRequest(const CreditNoteRequest& request);

// The one SELECT over AR_CN that gives the eleven fields of an exported credit note, in order:
// CompanyCode, DistributorCode, BranchCode, CustomerCode, DocumentNo, DocumentDate, TotalAmount,
// PaidAmount, Status, CreatedBy, CreatedTimestamp. Dates as ISO literals, codes as quoted
// literals with inner quotes doubled.
QString creditNoteStatement(const CreditNoteRequest& request);

// Checks the request, runs the statement through the accounting server and fills CreatedTimestamp
// from DocumentDate as "dd/MM/yyyy hh:nn:ss" with the locale's date and time separators. The table
// holds no pending change. Throws Error.
std::unique_ptr<Table> fetchCreditNotes(AccountingServer& server, const CreditNoteRequest& request,
                                        const Locale& locale);

// The name the workbook is written under: the chosen name with its extension replaced by ".xlsx"
// ("list" and "list.csv" both give "list.xlsx").
QString xlsxFileName(const QString& chosen);

// The name an export of the credit notes From to To is offered under: "CreditNotes_20261001-20261231.xlsx".
QString proposedWorkbookName(const QDate& from, const QDate& to);

// Writes one worksheet: a header row of the captions, then one row per record given (table record
// numbers, in the order to write) with the values of the fields given (table field numbers, in
// column order). Numbers as numbers, dates as dates with a date format, text as text ("007" stays
// text). The workbook is written to a temporary file beside the target and renamed over it, so a
// failed export leaves no damaged workbook under the name. Throws Error naming the file.
void writeCreditNoteWorkbook(const QString& path, const Table& table, const std::vector<int>& fields,
                             const QStringList& captions, const std::vector<int>& records);

// The options that remember the window's last entries: "DistCode", "BranchCode" (TYPE "Memo"),
// "DateFrom", "DateTo" (ISO dates, TYPE "Memo"). A stored date in the locale's short format, as
// earlier versions wrote it, is still read; a missing or unreadable one reads as an invalid date.
QDate readStoredDate(const QString& optionsFile, const QString& key, const Locale& locale);
void storeDate(const QString& optionsFile, const QString& key, const QDate& date);

} // namespace brovan::core
