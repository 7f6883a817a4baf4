#include "import/documentindex.h"

#include "import/importsession.h"
#include "table/table.h"

#include <algorithm>
#include <numeric>

namespace brovan::core {

namespace {

// The view order of a stable sort by these fields, as the grids order the same table.
std::vector<int> orderedRecords(const Table& table, const std::vector<int>& records, const std::vector<int>& fields)
{
    std::vector<int> ordered = records;
    std::stable_sort(ordered.begin(), ordered.end(), [&](int a, int b) {
        for (const int f : fields) {
            const int c = Value::compare(table.at(a, f), table.at(b, f));
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    return ordered;
}

} // namespace

DocumentIndex DocumentIndex::build(const Table& lines, DocType type)
{
    DocumentIndex index;
    const int docField = lines.requireField(documentColumn(type));
    const int autoKeyField = lines.requireField(kAutoKeyField);
    std::vector<int> all(size_t(lines.recordCount()));
    std::iota(all.begin(), all.end(), 0);
    // AutoKey numbers the load order and is unique, so Line and ItemCode never decide.
    const std::vector<int> ordered = orderedRecords(lines, all, {docField, autoKeyField});
    index.mLineCount = int(ordered.size());

    const bool sales = isSalesFamily(type);
    const int lineTypeField = sales ? lines.requireField(QStringLiteral("LineType")) : -1;
    std::vector<int> discountLines;
    QString previous;
    for (size_t i = 0; i < ordered.size(); ++i) {
        const int record = ordered[i];
        const QString number = lines.at(record, docField).toText();
        if (i == 0 || number != previous) {
            previous = number;
            index.mDocuments.push_back({number, record, {}, {}});
        }
        Document& document = index.mDocuments.back();
        document.records.push_back(record);
        if (sales && isDiscountLine(lines, lineTypeField, record))
            discountLines.push_back(record);
        else
            document.lines.push_back({record, {}});
    }
    if (!sales || discountLines.empty())
        return index;

    // A discount line belongs to the item line with its document's number, its HLine as Line and
    // its ItemCode, compared as the tables compare values: found in the discount lines ordered by
    // those three, the way the discount grid is linked to the lines grid.
    const int lineField = lines.requireField(QStringLiteral("Line"));
    const int hLineField = lines.requireField(QStringLiteral("HLine"));
    const int itemField = lines.requireField(QStringLiteral("ItemCode"));
    const std::vector<int> byKey = orderedRecords(lines, discountLines, {docField, hLineField, itemField});
    const auto compareKey = [&](int discount, int itemLine) {
        for (const auto& [own, other] : {std::pair{docField, docField}, std::pair{hLineField, lineField},
                                         std::pair{itemField, itemField}}) {
            const int c = Value::compare(lines.at(discount, own), lines.at(itemLine, other));
            if (c != 0)
                return c;
        }
        return 0;
    };
    for (Document& document : index.mDocuments) {
        for (ItemLine& line : document.lines) {
            const auto first = std::partition_point(byKey.begin(), byKey.end(),
                                                    [&](int d) { return compareKey(d, line.record) < 0; });
            const auto last =
                std::partition_point(first, byKey.end(), [&](int d) { return compareKey(d, line.record) == 0; });
            line.discounts.assign(first, last);
        }
    }
    return index;
}

} // namespace brovan::core
