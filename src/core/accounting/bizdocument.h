#pragma once

#include "accounting/accountingserver.h"
#include "accounting/documentdataset.h"
#include "accounting/documentstore.h"
#include "common/doctype.h"
#include "common/error.h"
#include "common/locale.h"

#include <QString>

#include <optional>

namespace brovan::core {

// One document of a business object, whichever company keeps it: the header and lines as the
// caller sets them, checked the way an accounting system checks a document and written through a
// DocumentStore. The business objects of each company hold the transaction around it.
//
// Numbering: a DocNo of "<<New>>" takes the next number of the type's series, which is its prefix
// ("IV-", "SO-", "PO-", "PI-") followed by at least six digits. The next number is one more than
// the largest number among the type's document numbers made of that prefix and digits only, so
// numbers typed by hand in that form move the series on; any other DocNo is ignored. The first
// document of a series is IV-000001.
class BizDocument {
public:
    // Throws Error for a type without a business object (the credit note).
    BizDocument(const Locale& locale, DocType type);

    // Starts a new, empty document.
    void start();
    // "MainDataSet" or "cdsDocDetail" in any letter case; throws Error for any other name.
    BizDataSet& dataSet(const QString& name);
    // Throws Error when no document was started since the last store.
    void requireStarted() const;

    // Checks the document against the company and writes it, or throws Error naming the document
    // (and the line) and what was refused: no lines, a used or empty DocNo, a document already
    // stored (ErrorKind::AlreadyStored: the number it came with, DocNoEx when set and DocNo
    // otherwise, is in DocNo or DocNoEx of the type's table or its ledger), an unknown customer or
    // supplier, an unknown item (the rounding item "RTN5Cents" is always accepted), a unit the
    // item does not have, a date not in the user's short date format, a number or discount that
    // cannot be read or is beyond what an accounting system holds. Returns the DocNo stored, with
    // "<<New>>" replaced. The caller commits, or rolls back when it throws.
    QString store(DocumentStore& store) const;
    // After the commit: the document is gone, so saving again does not store it twice.
    void finish();

    // The number the document came with: DocNoEx when it is set, else DocNo unless the series is
    // to number it; empty when it came with none. It is the document's key.
    QString sheetNumber() const;
    // DocNo as set, "<<New>>" included.
    QString givenDocNo() const;
    // The document as named before it is numbered, for errors that stop it before the checks.
    QString givenLabel() const;
    // The database's own refusal (a busy or read-only company, a lost connection), saying which
    // document it cost.
    Error notStored(const Error& databaseError) const;

    const DocumentTables& tables() const { return mTables; }
    // The document type a business object is asked for by ("SL_IV"); throws Error naming the
    // text when no business object has that name.
    static DocType objectType(const QString& docType);
    static QString seriesPrefix(DocType type);
    // The number of a DocNo of the series' form (the prefix, then 1 to 18 ASCII digits); none for
    // any other DocNo.
    static std::optional<qint64> seriesNumber(const QString& docNo, const QString& prefix);

private:
    QString textOf(const Value& value) const;
    QString labelFor(const QString& docNo) const;
    // The reads the checks below will make of the store.
    DocumentStore::Reads readsOfStore() const;
    StoredHeader checkHeader(DocumentStore& store, QString* label) const;
    void checkNotStored(DocumentStore& store, const StoredHeader& header, const QString& label) const;
    StoredLine checkLine(DocumentStore& store, int row, const QString& label) const;
    void checkItem(DocumentStore& store, StoredLine& line, const QString& lineLabel) const;

    Locale mLocale;
    DocumentTables mTables;
    QString mCaption;   // "Sales invoice"
    QString mPartyWord; // "customer"
    DocumentDataSet mHeader;
    DocumentDataSet mLines;
    bool mStarted = false;
};

} // namespace brovan::core
