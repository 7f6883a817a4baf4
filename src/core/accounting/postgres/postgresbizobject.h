#pragma once

#include "accounting/accountingserver.h"
#include "accounting/bizdocument.h"
#include "common/doctype.h"
#include "common/locale.h"

#include <QString>

namespace brovan::core {

class PgConnection;

// A business object of a company on PostgreSQL: builds one document at a time (BizDocument, with
// the checks and messages of the company file) and saves it in one transaction. Several
// workstations save into one company at once, so the save locks what its checks rely on before
// they read: the type's numbering counter (for "<<New>>" and for a number typed in the series'
// form), then the document's own numbers. Two saves of one document thus run one after the
// other, and the second finds the first's.
class PostgresBizObject final : public BizObject {
public:
    // Throws Error for a type without a business object (the credit note).
    PostgresBizObject(PgConnection& connection, const Locale& locale, DocType type);

    void newDocument() override;
    // Throws Error for a name other than "MainDataSet" and "cdsDocDetail".
    BizDataSet& dataSet(const QString& name) override;
    // Checks the document and stores it in one transaction, or throws Error naming the document
    // and what was refused (BizDocument::store), a company busy with the same document for longer
    // than the busy timeout, or a lost connection. A connection lost before the commit stored
    // nothing; one lost during the commit leaves the document stored whole or not at all, and the
    // error says so: the next save of it finds out which.
    void save() override;

    // The DocNo under which the last save stored its document, with "<<New>>" replaced.
    const QString& lastSavedDocNo() const { return mLastSavedDocNo; }

private:
    PgConnection& mConnection;
    BizDocument mDocument;
    QString mLastSavedDocNo;
};

} // namespace brovan::core
