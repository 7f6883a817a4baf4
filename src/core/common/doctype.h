#pragma once

#include <QString>

namespace brovan::core {

// The document types that the program moves; the code is also the accounting business object.
enum class DocType { SalesInvoice, SalesOrder, PurchaseOrder, PurchaseInvoice, CreditNote };

QString docTypeCode(DocType type);           // "SL_IV", "SL_SO", "PH_PO", "PH_PI", "AR_CN"
// Throws Error naming the code when it is not one of the five.
DocType docTypeFromCode(const QString& code);
QString docFamily(DocType type);             // "SL", "PH" or "AR": the code's first two letters
bool isSalesFamily(DocType type);
// The window caption that the main menu gives each type.
QString docTypeCaption(DocType type);
// The spreadsheet column holding each line's document number.
QString documentColumn(DocType type);
// The option that chooses the company column: "UseCustomerCode" (sales) or "UseSupplierCode".
QString companyOptionKey(DocType type);
// The spreadsheet column that names the customer or supplier, by the value of companyOptionKey:
// 1 takes the accounting code column ("CustomerCode", "CreditorCode"), any other value the
// distributor's own ("ExternalReferenceNo2", "SupplierCode").
QString companyColumn(DocType type, int companyOption);
// "AR_Customer" or "AP_Supplier".
QString companyTable(DocType type);
// The accounting table in which a document number of this type is already used.
QString duplicateCheckTable(DocType type);
// "SL-UseDocNoEx" or "PH-UseDocNoEx": 1 keeps the distributor's number in DocNoEx.
QString docNoExOptionKey(DocType type);
// "SL-UseBrovanItemDesc" or "PH-UseBrovanItemDesc": 1 sends the sheet's ItemName as each line's
// description.
QString itemDescOptionKey(DocType type);
// The spreadsheet column that dates a document: "OrderDate", "InvoiceDate" or "GRNDate".
QString documentDateColumn(DocType type);
// The description a posted document carries: "Sales Order", "Sales", "Purchase Order", "Purchase".
QString postedDescription(DocType type);

} // namespace brovan::core
