#pragma once

#include <QString>

#include <string_view>
#include <vector>

namespace brovan::core {

class ZipPackage;

// Text as an xlsx part stores it: UTF-8 in which a character XML cannot carry is escaped as
// _xHHHH_ (a carriage return as _x000D_), and an underscore that would start such an escape as
// _x005F_.
QString xlsxText(std::string_view utf8);

// The most bytes of such text that can still make a cell of SheetSink::kMaxCellLength characters:
// seven, when every character is escaped. Past it a text is too long, whatever it holds.
qsizetype maxXlsxCellBytes();

// The shared string table of an xlsx workbook: each item's text with its rich-text runs joined
// and its phonetic runs (reading aids for East Asian text, not part of the value) left out. An
// item too long for a cell is kept as a mark only, so that it costs no memory and a cell that
// shows it is refused.
class XlsxSharedStrings {
public:
    XlsxSharedStrings() = default;
    // Reads the part; an empty part name gives an empty table.
    XlsxSharedStrings(const ZipPackage& package, const QString& part);

    qsizetype size() const { return qsizetype(mStrings.size()); }
    const QString& at(qsizetype index) const { return mStrings[size_t(index)]; }
    bool isTooLong(qsizetype index) const { return mStrings[size_t(index)].isNull(); }

private:
    std::vector<QString> mStrings;  // null for an item too long for a cell
};

} // namespace brovan::core
