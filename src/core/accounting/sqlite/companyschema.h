#pragma once

namespace brovan::core {

class SqliteDatabase;

// Creates the company tables and their indexes in an empty database, in one transaction.
// Throws Error when a table already exists or SQLite refuses a statement.
void createCompanySchema(SqliteDatabase& db);

} // namespace brovan::core
