#pragma once

#include "common/doctype.h"

#include <QString>

#include <vector>

namespace brovan::core {

class Table;

// The documents of a loaded sheet, found once when Get Data finishes. Verification and posting
// walk it, so neither depends on how a grid orders, filters or links the lines, nor on its
// current row.
//
// Documents come in the order of their numbers (the cells' values compared as the tables compare
// them), the lines of one document in load order; a document is a run of lines whose numbers read
// as the same text. Sales lines with LineType 1 are discount lines: each belongs to the item line
// of its document whose Line equals its HLine and whose ItemCode equals its own.
class DocumentIndex {
public:
    struct ItemLine {
        int record = -1;               // the line in the lines table
        std::vector<int> discounts;    // its discount lines, in load order (sales only)
    };
    struct Document {
        QString number;                // the document number as text
        int firstRecord = -1;          // the record the number was first met on
        std::vector<int> records;      // every line of the document, discount lines included
        std::vector<ItemLine> lines;   // the lines posting sends: every line but discount lines
    };

    DocumentIndex() = default;
    // Throws Error when the table lacks a column the type's documents are found by.
    static DocumentIndex build(const Table& lines, DocType type);

    const std::vector<Document>& documents() const { return mDocuments; }
    // Every line in document order, as verification visits them.
    int lineCount() const { return mLineCount; }

private:
    std::vector<Document> mDocuments;
    int mLineCount = 0;
};

} // namespace brovan::core
