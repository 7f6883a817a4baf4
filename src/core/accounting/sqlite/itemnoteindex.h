#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace brovan::core {

class SqliteDatabase;
class SqliteStatement;

// The item lookup's note search, "SELECT Code FROM ST_ITEM WHERE Note LIKE '%text%'", answered
// through a trigram index of the notes of a company copy, which never changes.
//
// Without it every search reads every note. A note that holds the text (ASCII letters of either
// case alike, as LIKE compares them) holds every three-byte piece of the text's UTF-8, so the
// index names the items whose note holds all of the text's pieces; SQLite then tests each of those
// with the search's own LIKE. The rows are thus exactly the statement's, in the order a scan of
// ST_ITEM gives them.
class ItemNoteIndex {
public:
    // Reads every note of the copy, which it keeps alive. Throws Error when SQLite refuses.
    explicit ItemNoteIndex(std::shared_ptr<const SqliteDatabase> copy);
    ~ItemNoteIndex();
    ItemNoteIndex(const ItemNoteIndex&) = delete;
    ItemNoteIndex& operator=(const ItemNoteIndex&) = delete;

    // Runs the search for text, whose LIKE pattern is given as the statement has it (escaped: the
    // statement names '\' as the escape); row is called with the statement on each row found, whose
    // one column is Code. False, with nothing called, when the index cannot narrow the search: a
    // text shorter than a trigram, or one that holds U+FFFD, which LIKE also finds where a note's
    // bytes are no UTF-8. Throws Error when SQLite refuses.
    bool search(const QString& text, const QString& pattern, bool escaped,
                const std::function<void(const SqliteStatement&)>& row);

private:
    std::shared_ptr<const SqliteDatabase> mCopy;
    std::vector<quint64> mEntries; // trigram << 32 | note number, ascending
    std::vector<qint64> mRowids;   // of ST_ITEM, by note number
    std::unique_ptr<SqliteStatement> mTest;        // one item's note against a pattern
    std::unique_ptr<SqliteStatement> mTestEscaped; // the same with ESCAPE '\'
};

} // namespace brovan::core
