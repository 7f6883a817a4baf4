#pragma once

#include <QString>

// Copies every row of the company file at `path` into the empty PostgreSQL database that the URI
// names, its tables made by createCompanySchema, as text (dates are ISO text on both), in one
// transaction, and analyses it. Throws brovan::core::Error.
void copyToPostgres(const QString& path, const QString& target);
