#pragma once

#include "accounting/accountingserver.h"
#include "accounting/sqlite/sqlitebizdataset.h"
#include "common/doctype.h"
#include "common/locale.h"

#include <QString>

#include <vector>

namespace brovan::core {

class SqliteDatabase;

// A business object of the SQLite stand-in: builds one document at a time and saves it into the
// type's header and line tables (and, for invoices, the customer or supplier ledger).
//
// Numbering: a DocNo of "<<New>>" takes the next number of the type's series, which is its prefix
// ("IV-", "SO-", "PO-", "PI-") followed by at least six digits. The next number is one more than
// the largest number among the type's document numbers made of that prefix and digits only, so
// numbers typed by hand in that form move the series on; any other DocNo is ignored. The first
// document of a series is IV-000001.
class SqliteBizObject final : public BizObject {
public:
    // Throws Error for a type without a business object (the credit note).
    SqliteBizObject(SqliteDatabase& db, const Locale& locale, DocType type);

    void newDocument() override;
    // Throws Error for a name other than "MainDataSet" and "cdsDocDetail".
    BizDataSet& dataSet(const QString& name) override;
    // Checks the document and stores it in one transaction, or throws Error naming the document
    // (and the line) and what was refused: no document started, no lines, a used or empty DocNo,
    // a document already stored (ErrorKind::AlreadyStored: the number it came with, DocNoEx when
    // set and DocNo otherwise, is in DocNo or DocNoEx of the type's table or its ledger),
    // an unknown customer or supplier, an unknown item (the rounding item "RTN5Cents" is always
    // accepted), a unit the item does not have, a date not in the user's short date format, a
    // number or discount that cannot be read; a company busy for longer than its busy timeout,
    // read-only or on a full disk (named with the file). Nothing is stored when it throws.
    void save() override;

    // The DocNo under which the last save stored its document, with "<<New>>" replaced.
    const QString& lastSavedDocNo() const { return mLastSavedDocNo; }

    static QString seriesPrefix(DocType type);

private:
    struct CheckedHeader;
    struct CheckedLine;
    QString textOf(const Value& value) const;
    // The number the document came with: DocNoEx when it is set, else DocNo unless the series is
    // to number it; empty when it came with none.
    QString sheetNumber() const;
    // The document as named before it is numbered, for errors that stop it before the checks.
    QString givenLabel() const;
    // The number (the next of the series for "<<New>>"), unused so far; the customer or
    // supplier, known; the dates, readable.
    CheckedHeader checkHeader() const;
    // The item and its unit, known; numbers and discount readable; the amount, given or worked out.
    CheckedLine checkLine(int row, const QString& label) const;
    void checkItem(CheckedLine& line, const QString& lineLabel) const;
    void insertDocument(const CheckedHeader& header, const std::vector<CheckedLine>& lines);
    QString nextSeriesNumber() const;

    SqliteDatabase& mDb;
    Locale mLocale;
    DocType mType;
    SqliteBizDataSet mHeader;
    SqliteBizDataSet mLines;
    bool mStarted = false;
    QString mLastSavedDocNo;
};

} // namespace brovan::core
