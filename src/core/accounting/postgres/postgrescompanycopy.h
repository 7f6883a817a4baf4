#pragma once

#include <QString>

namespace brovan::core {

class PgConnection;

// Copies a company file into the empty database of the connection: the company's tables made by
// createCompanySchema, then every row of each as the file holds it, keys included, in one
// transaction, so the two companies hold the same data. The database's numbering (document keys
// and the "<<New>>" counters) then goes on after the copied rows. Tables of the file that the
// company's schema does not know are left out. Throws Error when the file cannot be read, the
// database is not empty or the server refuses a row; nothing of the copy is then left.
void copyCompanyFileToServer(const QString& companyFile, PgConnection& connection);

} // namespace brovan::core
