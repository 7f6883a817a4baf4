#pragma once

#include "accounting/accountingserver.h"
#include "accounting/bizdocument.h"
#include "common/doctype.h"
#include "common/locale.h"

#include <QString>

namespace brovan::core {

class SqliteDatabase;

// A business object of the SQLite stand-in: builds one document at a time (BizDocument, which
// also says how "<<New>>" numbers) and saves it into the type's header and line tables (and, for
// invoices, the customer or supplier ledger).
class SqliteBizObject final : public BizObject {
public:
    // Throws Error for a type without a business object (the credit note).
    SqliteBizObject(SqliteDatabase& db, const Locale& locale, DocType type);

    void newDocument() override;
    // Throws Error for a name other than "MainDataSet" and "cdsDocDetail".
    BizDataSet& dataSet(const QString& name) override;
    // Checks the document and stores it in one transaction, or throws Error naming the document
    // (and the line) and what was refused (BizDocument::store); a company busy for longer than
    // its busy timeout, read-only or on a full disk is named with the file. Nothing is stored when
    // it throws.
    void save() override;

    // The DocNo under which the last save stored its document, with "<<New>>" replaced.
    const QString& lastSavedDocNo() const { return mLastSavedDocNo; }

    static QString seriesPrefix(DocType type) { return BizDocument::seriesPrefix(type); }

private:
    SqliteDatabase& mDb;
    BizDocument mDocument;
    QString mLastSavedDocNo;
};

} // namespace brovan::core
