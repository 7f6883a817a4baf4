#pragma once

#include <QHash>
#include <QString>

namespace brovan::core {

class PgConnection;

// Creates the company tables, their indexes and the numbering counter in an empty database, in
// one transaction: the tables and columns of the company file, with unquoted identifiers (so
// the statements' spelling of them matches), DATE and NUMERIC columns. Throws Error when a table
// already exists or the server refuses a statement (the user may not create tables, or the
// citext extension, which makes the note search ignore letter case as on SQLite, is missing).
void createCompanySchema(PgConnection& connection);
// The same statements inside a transaction that the caller holds and commits.
void addCompanySchema(PgConnection& connection);

// The company's table and column names as the schema spells them, by their names folded to lower
// case, for result columns that a statement does not name itself (SELECT *).
const QHash<QString, QString>& companySchemaSpellings();

// The numbering counter: one row per document type, the last number "<<New>>" took.
inline const char* const kSeriesTable = "SY_DOCSERIES";

} // namespace brovan::core
