#pragma once

#include <QString>

#include <optional>

namespace brovan::core {

// The four fields of an options file.
inline const QString kOptionSeq = QStringLiteral("SEQ");
inline const QString kOptionType = QStringLiteral("TYPE");
inline const QString kOptionDescription = QStringLiteral("DESCRIPTION");
inline const QString kOptionContent = QStringLiteral("CONTENT");

class Table;

// The options file: a data packet with the fields SEQ, TYPE, DESCRIPTION (the key) and CONTENT
// (the value). Every read sees the file as it is now, so a change made anywhere is seen at the next
// read. A step that reads several options, or one option many times, takes an OptionsSnapshot.

// The options file used when no other is named: Common/ProjectOptions beside the executables in a
// build folder; once installed, the user's own ProjectOptions in brovan-import under their
// configuration folder, made from the shipped default when it is missing (provideOptionsFile).
// Never throws: an options file that could not be made is named by the first read that misses it.
QString defaultOptionsFile();

// Makes `file`, and its folders, as a copy of `defaults` that its owner can write, unless it exists:
// a file that is there, whatever it holds, is the user's and is never replaced. Returns false when
// the file is still missing (no defaults, or a folder that cannot be written).
bool provideOptionsFile(const QString& file, const QString& defaults);

// The CONTENT of the first row whose DESCRIPTION equals the key (letter case ignored), as text;
// empty text when no row matches. Throws Error naming the file when it is missing, unreadable or
// lacks the DESCRIPTION or CONTENT field.
QString readOption(const QString& file, const QString& key);

// Sets CONTENT of the first row matching the key, or appends a row (SEQ from nextFreeSeq, the
// given TYPE, DESCRIPTION as the caller spells it). The file is replaced atomically; a file that
// cannot be read is never overwritten. Throws Error naming the file on any failure.
void writeOption(const QString& file, const QString& key, const QString& value, const QString& type);

// The smallest number from 1 to 99999 that no row holds in the field; none when all are taken.
std::optional<int> nextFreeSeq(const Table& table, const QString& field);

// Merges pending changes and writes the table as the options file, replacing it atomically.
// Throws Error naming the file when it cannot be written; the old file then stays as it was.
void saveOptionsFile(Table& table, const QString& file);

// Loads an options file into a table. Throws Error naming the file.
void loadOptionsFile(Table& table, const QString& file);
// The index of one of the four fields; throws Error naming the file when the table lacks it.
int requireOptionField(const Table& table, const QString& name, const QString& file);

// The separator of a delimited file as the option "CSVChar" gives it: a tab, typed as one or
// written out as "\t", is the tab; otherwise the first character other than a blank. Empty, which
// reads the file by its extension, when the content holds only blanks, line breaks or other
// control characters: a blank typed by mistake must not split "Item Code" in two.
QString separatorFromOption(const QString& content);

// An option read as a whole number, as the import steps read their switches. Throws Error naming
// the option and the file when the content is not a whole number (a missing row included).
int readIntegerOption(const QString& file, const QString& key);
// A switch: true when the content reads as the number 1. Throws as readIntegerOption does when the
// content is not a number.
bool readSwitchOption(const QString& file, const QString& key);

} // namespace brovan::core
