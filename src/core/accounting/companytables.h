#pragma once

#include <QString>

namespace brovan::core {

// What the company file and a company on PostgreSQL write differently in the company's tables.
struct CompanyTableTypes {
    // The key of a document header and a credit note, numbered by the database.
    QString documentKey;
    // ST_ITEM.Note, which the note search compares with LIKE.
    QString noteType;
};

// The company's tables and their indexes, one statement after another: the same tables, columns
// and indexes on either kind of company. Declared types matter beyond storage: execute() types
// its result columns by them, so dates are DATE, amounts NUMERIC and codes VARCHAR(n), whose n
// becomes the width of a text field.
QString companyTablesSql(const CompanyTableTypes& types);

} // namespace brovan::core
