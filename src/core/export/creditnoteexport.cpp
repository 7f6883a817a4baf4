/*
 * Turns a credit note request into an exported workbook. checkCreditNoteRequest and
 * creditNoteStatement turn a request into one SELECT over AR_CN. fetchCreditNotes runs that
 * statement on the accounting server and fills CreatedTimestamp from each document date.
 * writeCreditNoteWorkbook writes chosen fields and records of the resulting table into an xlsx
 * file by way of a temporary file renamed over the target. The remaining functions derive file
 * names and read or store remembered dates in the options file.
 */
#include "export/creditnoteexport.h"

#include "accounting/accountingserver.h"
#include "common/error.h"
#include "common/platform.h"
#include "common/text.h"
#include "options/optionsstore.h"
#include "table/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brovan::core {

namespace {

// The width the distributor's system gives the two codes.
constexpr int kCodeLength = 50;

// ISO literals: a month name in the user's language is something the accounting database
// cannot read.
QString dateLiteral(const QDate& date)
{
    return quotedLiteral(date.toString(Qt::ISODate));
}

QString twoDigits(int n)
{
    // Zero-pads to at least two digits: 7 gives "07", while 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// "dd/MM/yyyy hh:nn:ss" with the user's separators. Built piece by piece so that a separator
// never reads as a pattern letter.
QString timestampText(const QDate& date, const Locale& locale)
{
    // Only a date is known, so the time part is always 00:00:00; with '/' and ':' as separators,
    // day 5 of month 3 gives "05/03/yyyy 00:00:00" with a four-digit, zero-padded year.
    const QChar d = locale.dateSeparator();
    const QChar t = locale.timeSeparator();
    return twoDigits(date.day()) + d + twoDigits(date.month()) + d +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') + QStringLiteral("00") +
           t + QStringLiteral("00") + t + QStringLiteral("00");
}

void checkCode(const QString& code, const QString& field)
{
    // The length is counted in QString units, and the limit is the same 50 the statement casts
    // both codes to.
    if (code.size() > kCodeLength)
        throw Error(QStringLiteral("The %1 is %2 characters long; shorten it to at most %3 characters")
                        .arg(field)
                        .arg(code.size())
                        .arg(kCodeLength));
}

Error writeError(const QString& path, const QString& what)
{
    // The message shows the path with native separators, while the error location keeps it as
    // given.
    return Error(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), what),
                 ErrorLocation::ofFile(path));
}

// Closes the workbook whatever happens on the way; close() reports what writing it gave.
class Workbook {
public:
    // mBook is null when workbook_new fails, so callers must check get() before use.
    explicit Workbook(const QString& file) : mBook(workbook_new(QFile::encodeName(file).constData())) {}
    ~Workbook()
    {
        // Reached only when close() was never called, e.g. when an exception leaves the scope; the
        // close result is dropped there.
        if (mBook)
            workbook_close(mBook);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    lxw_workbook* get() const { return mBook; }
    lxw_error close()
    {
        // mBook is cleared before closing so the destructor cannot close the same workbook a
        // second time.
        lxw_workbook* book = mBook;
        mBook = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook* mBook;
};

} // namespace

// The yyyyMMdd pattern keeps the name free of the locale's date separators, which could include a
// slash.
QString proposedWorkbookName(const QDate& from, const QDate& to)
{
    const QString pattern = QStringLiteral("yyyyMMdd");
    return QStringLiteral("CreditNotes_%1-%2.xlsx").arg(from.toString(pattern), to.toString(pattern));
}

void checkCreditNoteRequest(const CreditNoteRequest& request)
{
    // The dates are checked before the codes, so a missing From date is reported first.
    if (!request.from.isValid())
        throw Error(QStringLiteral("Enter the From date of the document date range"));
    if (!request.to.isValid())
        throw Error(QStringLiteral("Enter the To date of the document date range"));
    checkCode(request.distributorCode, QStringLiteral("Distributor Code"));
    checkCode(request.branchCode, QStringLiteral("Branch Code"));
}

// PaidAmount repeats DocAmt, and CreatedTimestamp starts as an empty placeholder that
// fetchCreditNotes fills afterwards.
QString creditNoteStatement(const CreditNoteRequest& request)
{
    // The plain column references keep their declared types in the result (a date stays a date,
    // an amount a number); the constants are cast to the widths the distributor's system reads.
    return QStringLiteral("SELECT CAST('1' AS VARCHAR(1)) AS CompanyCode, "
                          "CAST(%1 AS VARCHAR(50)) AS DistributorCode, "
                          "CAST(%2 AS VARCHAR(50)) AS BranchCode, "
                          "Code AS CustomerCode, DocNo AS DocumentNo, DocDate AS DocumentDate, "
                          "DocAmt AS TotalAmount, DocAmt AS PaidAmount, "
                          "CAST('1' AS VARCHAR(1)) AS Status, "
                          "CAST('SYSTEM' AS VARCHAR(6)) AS CreatedBy, "
                          "CAST('' AS VARCHAR(50)) AS CreatedTimestamp "
                          "FROM AR_CN WHERE DocDate BETWEEN %3 AND %4")
        .arg(quotedLiteral(request.distributorCode), quotedLiteral(request.branchCode), dateLiteral(request.from),
             dateLiteral(request.to));
}

std::unique_ptr<Table> fetchCreditNotes(AccountingServer& server, const CreditNoteRequest& request,
                                        const Locale& locale)
{
    // Checking first means a refused request never reaches the server.
    checkCreditNoteRequest(request);
    std::unique_ptr<Table> table = server.execute(creditNoteStatement(request));
    // Field positions are looked up by the aliases the statement gives its columns.
    const int date = table->requireField(QStringLiteral("DocumentDate"));
    const int stamp = table->requireField(QStringLiteral("CreatedTimestamp"));
    {
        // The guard wraps the per-record changes so the table holds no pending change by the time
        // it is returned.
        TableUpdateGuard guard(*table);
        for (int record = 0; record < table->recordCount(); ++record) {
            const Value& value = table->at(record, date);
            // A record whose DocumentDate is not a date keeps the empty timestamp.
            if (value.isDate())
                table->set(record, stamp, timestampText(value.toDate(), locale));
        }
    }
    return table;
}

// Only the text after the last dot of the name is replaced: "list.csv" and "list." both give
// "list.xlsx", "list.tar.gz" gives "list.tar.xlsx", and "list" gives "list.xlsx".
QString xlsxFileName(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString name = info.fileName();
    const QString suffix = info.suffix();
    if (!suffix.isEmpty())
        return chosen.left(chosen.size() - suffix.size()) + QStringLiteral("xlsx");
    if (name.endsWith(QLatin1Char('.')))
        return chosen + QStringLiteral("xlsx");
    return chosen + QStringLiteral(".xlsx");
}

void writeCreditNoteWorkbook(const QString& path, const Table& table, const std::vector<int>& fields,
                             const QStringList& captions, const std::vector<int>& records)
{
    const QFileInfo target(path);
    // These checks give a clear message before any temporary file is made.
    if (target.isDir())
        throw writeError(path, QStringLiteral("it is a folder"));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        throw writeError(path, QStringLiteral("the folder \"%1\" does not exist")
                                   .arg(QDir::toNativeSeparators(folder.path())));

    // Beside the target, so the rename stays on one file system and never copies.
    QTemporaryFile temp(folder.filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // QTemporaryFile replaces XXXXXX with a unique part; the leading dot hides the file on
    // Unix-like systems.
    if (!temp.open())
        throw writeError(path, temp.errorString());
    // The file is closed at once so libxlsxwriter can write it by name; the QTemporaryFile object
    // still deletes it on leaving unless auto-removal is turned off.
    temp.close();
    const QString tempName = temp.fileName();

    lxw_error failure = LXW_NO_ERROR;
    int osError = 0;
    {
        Workbook book(tempName);
        if (!book.get())
            throw writeError(path, QStringLiteral("the workbook cannot be made"));
        // A null sheet name makes the library use its default sheet name.
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
        lxw_format* dateFormat = workbook_add_format(book.get());
        // The built-in short date: a spreadsheet shows it in the reader's own date order.
        format_set_num_format_index(dateFormat, 14);
        if (!sheet || !dateFormat)
            throw writeError(path, QStringLiteral("the workbook cannot be made"));

        // Writes only while no error is recorded, so the first failure is the one reported.
        const auto text = [&](lxw_row_t row, lxw_col_t column, const QString& s) {
            if (failure == LXW_NO_ERROR)
                failure = worksheet_write_string(sheet, row, column, s.toUtf8().constData(), nullptr);
        };
        for (int c = 0; c < captions.size(); ++c)
            text(0, lxw_col_t(c), captions[c]);
        lxw_row_t row = 1;
        for (const int record : records) {
            // A failed write stops the remaining columns of the record, and the break below stops
            // the remaining rows.
            for (size_t c = 0; c < fields.size() && failure == LXW_NO_ERROR; ++c) {
                const Value& value = table.at(record, fields[c]);
                const auto column = lxw_col_t(c);
                if (value.isNull())
                    continue;
                // Integers and floats alike go out as doubles without a number format.
                if (value.isInteger() || value.isFloat()) {
                    failure = worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
                } else if (value.isDate()) {
                    const QDate date = value.toDate();
                    lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0.0};
                    failure = worksheet_write_datetime(sheet, row, column, &when, dateFormat);
                } else {
                    text(row, column, value.toText());
                }
            }
            if (failure != LXW_NO_ERROR)
                break;
            ++row;
        }
        // errno is cleared so that only an error set during close counts as the system's reason.
        errno = 0;
        const lxw_error closed = book.close();
        osError = errno;
        // A write error recorded before close wins over the close result.
        if (failure == LXW_NO_ERROR)
            failure = closed;
    }
    if (failure != LXW_NO_ERROR) {
        // The library names its own step; the system's reason ("No space left on device") is what
        // the user can act on.
        QString reason = QString::fromUtf8(lxw_strerror(failure));
        if (osError != 0)
            reason = QString::fromLocal8Bit(std::strerror(osError)) + QStringLiteral(" (") + reason + QLatin1Char(')');
        throw writeError(path, reason);
    }
    // syncFile gives a message when flushing fails; the temporary file is then deleted as temp
    // leaves scope.
    if (const auto unsynced = syncFile(tempName))
        throw writeError(path, *unsynced);

    // The workbook gets the permissions a file made here would get, or those of the one replaced.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                     QFile::ReadGroup | QFile::ReadOther;
    if (target.exists())
        permissions = QFile::permissions(path);
    QFile::setPermissions(tempName, permissions);
    // On POSIX systems rename replaces an existing target in one step, so readers see either the
    // old workbook or the new one.
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(path).constData()) != 0)
        throw writeError(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Auto-removal is turned off only after a successful rename; any throw above leaves the
    // temporary file to be deleted.
    temp.setAutoRemove(false);
}

QDate readStoredDate(const QString& optionsFile, const QString& key, const Locale& locale)
{
    return locale.parseIsoOrShortDate(readOption(optionsFile, key));
}

void storeDate(const QString& optionsFile, const QString& key, const QDate& date)
{
    // An invalid date is stored as empty text, which reads back as an invalid date.
    writeOption(optionsFile, key, date.isValid() ? date.toString(Qt::ISODate) : QString(), QStringLiteral("Memo"));
}

} // namespace brovan::core
