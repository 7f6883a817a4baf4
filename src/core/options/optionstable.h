#pragma once

#include <QString>

namespace brovan::core {

class Table;

// The options file as a table that is edited in place and written back whole (the Options
// dialog): which fields and types it must have, how a new one starts, and which CONTENT fits a
// row's TYPE.

// How CONTENT holds a date.
inline const QString kOptionDateFormat = QStringLiteral("dd/MM/yyyy");

// Gives the table the four fields of an options file and writes it, empty, as `file`, making its
// folders. Throws Error naming the file when it cannot be written.
void createOptionsFile(Table& table, const QString& file);

// Throws Error naming the file and the field (where().column) when the table lacks one of the four
// fields or one holds a type that cannot be edited as the options do: SEQ whole numbers, TYPE and
// DESCRIPTION text, CONTENT binary data or text.
void requireOptionsFields(const Table& table, const QString& file);

// Loads the options file into an empty table for editing; a missing file is created empty at once.
// Throws Error naming the file when it exists but cannot be loaded or is not an options table; the
// file is then left as it is.
void loadOptionsForEditing(Table& table, const QString& file);

// What is wrong with CONTENT for a row of this TYPE ("Integer": a whole number, "Date": a date
// written dd/mm/yyyy), empty when it fits; empty content always fits.
QString optionContentProblem(const QString& type, const QString& content);

} // namespace brovan::core
