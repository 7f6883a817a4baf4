/*
 * Answers the note search from an in-memory trigram index of a company copy. The constructor reads
 * each non-null note's bytes in rowid order, numbers the notes by position, and stores one sorted
 * entry per distinct trigram and note. search finds the range of entries for each trigram of the
 * text, walks the shortest range, keeps notes found in every other range, and runs the real LIKE
 * on each, so SQLite has the last word on every row.
 */
#include "accounting/sqlite/itemnoteindex.h"

#include "accounting/sqlite/sqlitedatabase.h"
#include "accounting/sqlite/sqlitestatement.h"
#include "common/error.h"

#include <sqlite3.h>

#include <algorithm>

namespace brovan::core {

namespace {

quint32 folded(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Only ASCII letters fold, matching how LIKE compares case.
    return u >= 'A' && u <= 'Z' ? u + 32 : u;
}

// The distinct trigrams of the bytes, ASCII letters as lower case, ascending.
void trigramsOf(const char* data, qsizetype size, std::vector<quint32>& out)
{
    out.clear();
    // Bytes a, b, c pack as a<<16 | b<<8 | c; fewer than three bytes give no trigrams.
    for (qsizetype i = 0; i + 3 <= size; ++i)
        out.push_back(folded(data[i]) << 16 | folded(data[i + 1]) << 8 | folded(data[i + 2]));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace

ItemNoteIndex::ItemNoteIndex(std::shared_ptr<const SqliteDatabase> copy) : mCopy(std::move(copy))
{
    const QString test = QStringLiteral("SELECT Code FROM ST_ITEM WHERE rowid = ?1 AND Note LIKE ?2");
    mTest = std::make_unique<SqliteStatement>(*mCopy, test);
    // Both variants are prepared once here and reused by every search.
    mTestEscaped = std::make_unique<SqliteStatement>(*mCopy, test + QStringLiteral(" ESCAPE '\\'"));

    // The notes' bytes straight from SQLite, which is the text LIKE reads too.
    sqlite3* db = mCopy->handle();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QByteArrayLiteral("SELECT rowid, Note FROM ST_ITEM WHERE Note IS NOT NULL ORDER BY rowid");
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw mCopy->failure(QString::fromLatin1(sql));
    std::vector<quint32> trigrams;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const int bytes = sqlite3_column_bytes(stmt, 1);
        // The note number is the index its rowid is about to take in mRowids.
        const auto note = quint64(mRowids.size());
        mRowids.push_back(sqlite3_column_int64(stmt, 0));
        trigramsOf(text, bytes, trigrams);
        for (quint32 t : trigrams)
            mEntries.push_back(quint64(t) << 32 | note);
    }
    sqlite3_finalize(stmt);
    // A step that ends in anything but SQLITE_DONE is a read error, raised after the statement is
    // finalized.
    if (rc != SQLITE_DONE)
        throw mCopy->failure(QString::fromLatin1(sql));
    std::sort(mEntries.begin(), mEntries.end());
}

ItemNoteIndex::~ItemNoteIndex() = default;

bool ItemNoteIndex::search(const QString& text, const QString& pattern, bool escaped,
                           const std::function<void(const SqliteStatement&)>& row)
{
    const QByteArray utf8 = text.toUtf8();
    // Too short to hold a trigram, or possibly matching bytes that are no UTF-8: the caller must
    // scan instead.
    if (utf8.size() < 3 || text.contains(QChar(0xFFFD)))
        return false;
    std::vector<quint32> wanted;
    trigramsOf(utf8.constData(), utf8.size(), wanted);

    // The notes of each trigram, the shortest list first.
    struct Notes {
        const quint64* begin;
        const quint64* end;
    };
    std::vector<Notes> lists;
    const quint64* const all = mEntries.data();
    for (quint32 t : wanted) {
        const quint64* begin = std::lower_bound(all, all + mEntries.size(), quint64(t) << 32);
        // The first entry of the next trigram ends this one's range.
        const quint64* end = std::lower_bound(begin, all + mEntries.size(), quint64(t + 1) << 32);
        if (begin == end)
            return true; // no note holds this piece, so none holds the text
        lists.push_back({begin, end});
    }
    // Walking the shortest list keeps the number of binary searches small.
    std::sort(lists.begin(), lists.end(), [](const Notes& a, const Notes& b) { return a.end - a.begin < b.end - b.begin; });

    SqliteStatement& test = escaped ? *mTestEscaped : *mTest;
    // The pattern is bound once; each candidate only rebinds the rowid.
    test.bind(2, pattern);
    // Note numbers ascend in the first list, so candidates, and thus rows, come in rowid order.
    for (const quint64* e = lists.front().begin; e != lists.front().end; ++e) {
        const quint64 note = *e & 0xffffffffu;
        const bool inAll = std::all_of(lists.begin() + 1, lists.end(), [&](const Notes& l) {
            // The trigram of list l is the high half of its first entry; joined with the note
            // number it forms the entry to look for.
            return std::binary_search(l.begin, l.end, (*l.begin & ~quint64(0xffffffffu)) | note);
        });
        if (!inAll)
            continue;
        test.reset();
        test.bind(1, mRowids[size_t(note)]);
        while (test.step())
            row(test);
    }
    // Reset after the last candidate, so the statement does not stay mid-step between searches.
    test.reset();
    return true;
}

} // namespace brovan::core
