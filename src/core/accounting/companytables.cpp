/*
 * Builds one SQL script that creates every table and index of a company, by filling text templates
 * with table names and with the two column types from CompanyTableTypes, the only parts that
 * differ between kinds of company. One party template serves customers and suppliers, one document
 * template gives each of the four document types a header table and a DTL line table, and one
 * ledger template serves two ledger tables. The pieces are appended in a fixed order so that each
 * CREATE INDEX comes after the CREATE TABLE it names.
 */
#include "accounting/companytables.h"

namespace brovan::core {

namespace {

// The CompanyName and Remark of this profile are what checkLogin reads for the window caption.
const char* const kProfile = R"SQL(
CREATE TABLE SY_PROFILE (
  CompanyName VARCHAR(100),
  Remark VARCHAR(200),
  Address VARCHAR(400)
);
CREATE TABLE SY_SERVER (
  BuildNo INTEGER NOT NULL
);
)SQL";

// Customers and suppliers share one layout.
const char* const kParties = R"SQL(
CREATE TABLE %1 (
  Code VARCHAR(10) NOT NULL PRIMARY KEY,
  CompanyName VARCHAR(100),
  REGISTERNO VARCHAR(30),
  BRN VARCHAR(30),
  BRN2 VARCHAR(30),
  GSTNO VARCHAR(30),
  REMARK VARCHAR(200),
  BIZNATURE VARCHAR(100),
  COMPANYNAME2 VARCHAR(100)
);
)SQL";

// %1 is CompanyTableTypes::noteType. A unit's Rate defaults to 1, and baseUnit prefers the unit of
// rate 1. The CHECK lets CType hold only 'C' or 'S'.
const char* const kItems = R"SQL(
CREATE TABLE ST_ITEM (
  Code VARCHAR(30) NOT NULL PRIMARY KEY,
  Description VARCHAR(200),
  Remark1 VARCHAR(200),
  Remark2 VARCHAR(200),
  Shelf VARCHAR(30),
  Description2 VARCHAR(200),
  Note %1
);
CREATE TABLE ST_ITEM_UOM (
  CODE VARCHAR(30) NOT NULL,
  UOM VARCHAR(10) NOT NULL,
  Rate NUMERIC NOT NULL DEFAULT 1
);
CREATE TABLE ST_ITEM_BARCODE (
  Code VARCHAR(30) NOT NULL,
  BarCode VARCHAR(30) NOT NULL
);
CREATE TABLE ST_ITEM_COMPANY (
  Code VARCHAR(30) NOT NULL,
  CompanyItemCode VARCHAR(30) NOT NULL,
  CType VARCHAR(1) NOT NULL CHECK (CType IN ('C', 'S'))
);
)SQL";

// The four document types share one header and one line layout.
const char* const kDocumentTables = R"SQL(
CREATE TABLE %1 (
  DocKey %2,
  DocNo VARCHAR(30) NOT NULL,
  DocNoEx VARCHAR(100),
  Code VARCHAR(10),
  DocDate DATE,
  PostDate DATE,
  TaxDate DATE,
  Description VARCHAR(200),
  DocAmt NUMERIC
);
CREATE UNIQUE INDEX IX_%1_DocNo ON %1 (DocNo);
CREATE INDEX IX_%1_DocNoEx ON %1 (DocNoEx);
CREATE INDEX IX_%1_Code ON %1 (Code);
CREATE TABLE %1DTL (
  DocKey INTEGER NOT NULL REFERENCES %1 (DocKey),
  Seq INTEGER NOT NULL,
  ItemCode VARCHAR(30),
  Description VARCHAR(200),
  Qty NUMERIC,
  UOM VARCHAR(10),
  UnitPrice NUMERIC,
  Disc VARCHAR(50),
  Tax VARCHAR(10),
  Amount NUMERIC,
  TaxAmt NUMERIC,
  PRIMARY KEY (DocKey, Seq)
);
)SQL";

// A ledger row has no key and no lines, but its DocNo is unique and its DocNoEx indexed, the same
// as in a header table, so a number can be looked up in either.
const char* const kLedgerTable = R"SQL(
CREATE TABLE %1 (
  DocNo VARCHAR(30) NOT NULL,
  DocNoEx VARCHAR(100),
  Code VARCHAR(10),
  DocDate DATE,
  DocAmt NUMERIC
);
CREATE UNIQUE INDEX IX_%1_DocNo ON %1 (DocNo);
CREATE INDEX IX_%1_DocNoEx ON %1 (DocNoEx);
)SQL";

// Credit notes get no line table. They are indexed by DocDate instead of DocNoEx, and their key
// uses the same documentKey type as the headers.
const char* const kCreditNotes = R"SQL(
CREATE TABLE AR_CN (
  DocKey %1,
  DocNo VARCHAR(30) NOT NULL,
  DocNoEx VARCHAR(100),
  Code VARCHAR(10),
  DocDate DATE,
  DocAmt NUMERIC
);
CREATE UNIQUE INDEX IX_AR_CN_DocNo ON AR_CN (DocNo);
CREATE INDEX IX_AR_CN_DocDate ON AR_CN (DocDate);
)SQL";

// Every column the master-data lookups compare with "=". ST_ITEM.Note is searched with
// LIKE '%x%', which none of these indexes can serve.
const char* const kLookupIndexes = R"SQL(
CREATE INDEX IX_%1_REGISTERNO ON %1 (REGISTERNO);
CREATE INDEX IX_%1_BRN ON %1 (BRN);
CREATE INDEX IX_%1_BRN2 ON %1 (BRN2);
CREATE INDEX IX_%1_GSTNO ON %1 (GSTNO);
CREATE INDEX IX_%1_REMARK ON %1 (REMARK);
CREATE INDEX IX_%1_BIZNATURE ON %1 (BIZNATURE);
CREATE INDEX IX_%1_COMPANYNAME2 ON %1 (COMPANYNAME2);
)SQL";

// The unique (CODE, UOM) index lets an item list each unit only once, so hasUnit finds at most one
// row per pair.
const char* const kItemIndexes = R"SQL(
CREATE INDEX IX_ST_ITEM_Remark1 ON ST_ITEM (Remark1);
CREATE INDEX IX_ST_ITEM_Remark2 ON ST_ITEM (Remark2);
CREATE INDEX IX_ST_ITEM_Shelf ON ST_ITEM (Shelf);
CREATE INDEX IX_ST_ITEM_Description2 ON ST_ITEM (Description2);
CREATE UNIQUE INDEX IX_ST_ITEM_UOM_CODE_UOM ON ST_ITEM_UOM (CODE, UOM);
CREATE INDEX IX_ST_ITEM_BARCODE_BarCode ON ST_ITEM_BARCODE (BarCode);
CREATE INDEX IX_ST_ITEM_BARCODE_Code ON ST_ITEM_BARCODE (Code);
CREATE INDEX IX_ST_ITEM_COMPANY_CompanyItemCode ON ST_ITEM_COMPANY (CompanyItemCode, CType);
CREATE INDEX IX_ST_ITEM_COMPANY_Code ON ST_ITEM_COMPANY (Code);
)SQL";

} // namespace

// Returns the script as text and runs nothing; the caller executes it.
QString companyTablesSql(const CompanyTableTypes& types)
{
    QString sql = QString::fromLatin1(kProfile);
    for (const char* table : {"AR_CUSTOMER", "AP_SUPPLIER"})
        sql += QString::fromLatin1(kParties).arg(QLatin1String(table));
    // The note column's type is filled in here, so the same item layout can serve either kind of
    // company.
    sql += QString::fromLatin1(kItems).arg(types.noteType);
    for (const char* table : {"AR_CUSTOMER", "AP_SUPPLIER"})
        sql += QString::fromLatin1(kLookupIndexes).arg(QLatin1String(table));
    sql += QString::fromLatin1(kItemIndexes);
    // Each name fills %1 and documentKey fills %2. For example, SL_IV gives the tables SL_IV and
    // SL_IVDTL and the indexes IX_SL_IV_DocNo, IX_SL_IV_DocNoEx and IX_SL_IV_Code. The unique
    // DocNo index keeps two documents of one type from sharing a number, and each line is keyed by
    // (DocKey, Seq).
    for (const char* table : {"SL_SO", "SL_IV", "PH_PO", "PH_PI"})
        sql += QString::fromLatin1(kDocumentTables).arg(QLatin1String(table), types.documentKey);
    // Only these two ledger tables are made; the other document types have none.
    for (const char* table : {"AR_IV", "AP_PI"})
        sql += QString::fromLatin1(kLedgerTable).arg(QLatin1String(table));
    sql += QString::fromLatin1(kCreditNotes).arg(types.documentKey);
    return sql;
}

} // namespace brovan::core
