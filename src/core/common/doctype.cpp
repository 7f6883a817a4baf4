/*
 * Maps each document type to its accounting code, window caption, spreadsheet columns, accounting
 * tables and option keys. docFamily takes the code's first two letters. isSalesFamily, the company
 * choices and both option-key prefixes are built from that family, so changing a code changes them
 * too. The credit note's family is "AR", not "SL", so each sales-or-purchase choice gives it the
 * purchase side: "UseSupplierCode" and "AP_Supplier".
 */
#include "common/doctype.h"

#include "common/error.h"

namespace brovan::core {

QString docTypeCode(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return QStringLiteral("SL_IV");
    case DocType::SalesOrder: return QStringLiteral("SL_SO");
    case DocType::PurchaseOrder: return QStringLiteral("PH_PO");
    case DocType::PurchaseInvoice: return QStringLiteral("PH_PI");
    case DocType::CreditNote: return QStringLiteral("AR_CN");
    }
    // Reached only for a value that is none of the five enumerators; the empty code then gives an
    // empty family, which is not a sales family.
    return {};
}

DocType docTypeFromCode(const QString& code)
{
    // Tries the five types in order and compares codes without regard to case, so "sl_iv" gives
    // SalesInvoice.
    for (DocType t : {DocType::SalesInvoice, DocType::SalesOrder, DocType::PurchaseOrder,
                      DocType::PurchaseInvoice, DocType::CreditNote})
        if (docTypeCode(t).compare(code, Qt::CaseInsensitive) == 0)
            return t;
    // The message spells out the five codes, so a new type must be added here as well as to the
    // list above.
    throw Error(QStringLiteral("Unknown document type '%1' (expected SL_IV, SL_SO, PH_PO, PH_PI or AR_CN)")
                    .arg(code));
}

// "PH_PO" gives "PH"; the credit note's "AR_CN" gives "AR".
QString docFamily(DocType type) { return docTypeCode(type).left(2); }

bool isSalesFamily(DocType type) { return docFamily(type) == QLatin1String("SL"); }

QString docTypeCaption(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return QStringLiteral("Sales Invoice...");
    case DocType::SalesOrder: return QStringLiteral("Sales Order...");
    case DocType::PurchaseOrder: return QStringLiteral("Purchase Order...");
    case DocType::PurchaseInvoice: return QStringLiteral("Purchase Invoice...");
    case DocType::CreditNote: return QStringLiteral("Customer Credit Note - Export...");
    }
    return {};
}

QString documentColumn(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return QStringLiteral("SalesInvoiceCode");
    case DocType::SalesOrder: return QStringLiteral("SalesOrderCode");
    case DocType::PurchaseOrder: return QStringLiteral("PurchaseOrderNo");
    // PurchaseInvoice and CreditNote both take "InvoiceNo".
    default: return QStringLiteral("InvoiceNo");
    }
}

QString companyOptionKey(DocType type)
{
    return isSalesFamily(type) ? QStringLiteral("UseCustomerCode") : QStringLiteral("UseSupplierCode");
}

QString companyColumn(DocType type, int companyOption)
{
    // Only 1 picks the accounting code column; 0, 2 or any other value picks the distributor's
    // own.
    if (isSalesFamily(type))
        return companyOption == 1 ? QStringLiteral("CustomerCode") : QStringLiteral("ExternalReferenceNo2");
    return companyOption == 1 ? QStringLiteral("CreditorCode") : QStringLiteral("SupplierCode");
}

QString companyTable(DocType type)
{
    return isSalesFamily(type) ? QStringLiteral("AR_Customer") : QStringLiteral("AP_Supplier");
}

QString duplicateCheckTable(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return QStringLiteral("AR_IV");
    case DocType::SalesOrder: return QStringLiteral("SL_SO");
    case DocType::PurchaseOrder: return QStringLiteral("PH_PO");
    // PurchaseInvoice and CreditNote are both checked against "AP_PI".
    default: return QStringLiteral("AP_PI");
    }
}

// SalesOrder gives "SL-UseDocNoEx"; CreditNote gives "AR-UseDocNoEx", a key of its own.
QString docNoExOptionKey(DocType type) { return docFamily(type) + QStringLiteral("-UseDocNoEx"); }

QString itemDescOptionKey(DocType type) { return docFamily(type) + QStringLiteral("-UseBrovanItemDesc"); }

QString documentDateColumn(DocType type)
{
    switch (type) {
    case DocType::SalesInvoice: return QStringLiteral("InvoiceDate");
    case DocType::PurchaseInvoice: return QStringLiteral("GRNDate");
    // SalesOrder, PurchaseOrder and CreditNote all take "OrderDate".
    default: return QStringLiteral("OrderDate");
    }
}

QString postedDescription(DocType type)
{
    switch (type) {
    case DocType::SalesOrder: return QStringLiteral("Sales Order");
    case DocType::SalesInvoice: return QStringLiteral("Sales");
    case DocType::PurchaseOrder: return QStringLiteral("Purchase Order");
    // PurchaseInvoice and CreditNote both carry "Purchase".
    default: return QStringLiteral("Purchase");
    }
}

} // namespace brovan::core
