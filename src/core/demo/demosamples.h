#pragma once

#include "common/doctype.h"
#include "table/table.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace brovan::core {

class DemoRandom;
struct DemoMasterData;

// One of the distributor's files for the demo company, before it is written.
struct DemoSample {
    DocType type = DocType::SalesInvoice;
    QString fileBase;                 // "sales-invoices"; the writer adds the extension
    QString sheetName;
    std::unique_ptr<Table> rows;      // one field per column, typed as the cells are written
    QStringList documents;            // document numbers in the order the file first shows them
    QMap<QString, QString> failures;  // document number -> why verification refuses it
};

// The distributor numbers its documents with a prefix and six digits. The sample files start at
// first; the documents numbered first - 4 to first - 1 were imported earlier and are in the
// company already, so a sample that reuses first - 1 is a duplicate.
struct DemoNumbering {
    QString prefix;
    int first = 0;
    QString number(int n) const { return prefix + QString::number(n); }
};
DemoNumbering demoNumbering(DocType type);

// The sales invoice, sales order, purchase order and purchase invoice files, dated in the weeks
// before today. Each holds documents that pass and one document per refusal: an unknown customer
// or supplier, an unknown item code, a unit the item does not have, a document number the company
// already has.
std::vector<DemoSample> buildDemoSamples(const DemoMasterData& data, DemoRandom& random, const QDate& today);

} // namespace brovan::core
