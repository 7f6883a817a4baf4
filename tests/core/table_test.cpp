/*
 * Tests the in-memory Table: field lookup that ignores case, null kept apart from empty text,
 * stable ordering by a list of fields, filters, master–detail links, batched change signals,
 * copying data and adding fields. fillLines builds a three-field text table (DOC, LINE, ITEM) in
 * the order given, and column reads one field over the visible rows, so expectations follow the
 * view and not storage. Several tests rely on the difference between a record (its index in
 * storage) and a row (its place in the current view).
 */
#include "common/error.h"
#include "table/table.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// A table of lines: document number, line and item, appended in the order given.
void fillLines(Table& t, const std::vector<std::tuple<const char*, const char*, const char*>>& rows)
{
    t.addField("DOC", FieldType::Text, 20);
    t.addField("LINE", FieldType::Text, 5);
    t.addField("ITEM", FieldType::Text, 20);
    for (const auto& [doc, line, item] : rows) {
        const int r = t.appendRecord();
        t.set(r, 0, QString(doc));
        t.set(r, 1, QString(line));
        t.set(r, 2, QString(item));
    }
}

// Walks rowCount, the rows left by order, filter and master link, so the list comes out in view
// order.
QStringList column(const Table& t, int field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, field).toText();
    return out;
}

} // namespace

TEST(Table, fieldsAreFoundWithoutRegardToCaseAndNamesMustBeUnique)
{
    Table t;
    t.addField("ItemCode", FieldType::Text, 30);
    EXPECT_EQ(t.fieldIndex("ITEMCODE"), 0);
    EXPECT_EQ(t.fieldIndex("itemcode"), 0);
    EXPECT_EQ(t.fieldIndex("Other"), -1);
    // A duplicate name is refused even when it differs only in case, and so is an empty name.
    EXPECT_THROW(t.addField("ITEMCODE", FieldType::Text), Error);
    EXPECT_THROW(t.addField("", FieldType::Text), Error);
    try {
        t.requireField("Missing");
        FAIL();
    } catch (const Error& e) {
        // requireField throws where fieldIndex returns -1, and the message quotes the name as it
        // was asked.
        EXPECT_EQ(e.text(), "Field 'Missing' not found");
    }
}

TEST(Table, nullIsDistinctFromEmptyText)
{
    Table t;
    t.addField("A", FieldType::Text, 10);
    const int r = t.appendRecord();
    // A freshly appended record holds null in each field until something is set.
    EXPECT_TRUE(t.at(r, 0).isNull());
    t.set(r, 0, QString(""));
    EXPECT_FALSE(t.at(r, 0).isNull());
    EXPECT_EQ(t.at(r, 0).toText(), "");
}

TEST(Table, ordersStablyByAFieldListAndKeepsTheCurrentRecord)
{
    Table t;
    fillLines(t, {{"B", "1", "x"}, {"A", "2", "y"}, {"B", "1", "a"}, {"A", "1", "z"}});
    // Before any order, rows and records coincide, so row 2 is record 2.
    t.setCurrent(2);   // storage order: record 2 is ("B","1","a")
    t.setOrder({"doc", "line"});
    // Sorted by DOC then LINE the view is A/1 z (record 3), A/2 y (record 1), B/1 x (record 0),
    // B/1 a (record 2); x stays ahead of a because record 0 precedes record 2.
    EXPECT_EQ(column(t, 2), QStringList({"z", "y", "x", "a"}));   // B/1 ties keep storage order
    EXPECT_EQ(t.currentRecord(), 2);
    // The current record is still 2, and it now sits on row 3.
    EXPECT_EQ(t.current(), 3);
    EXPECT_THROW(t.setOrder({"DOC", "Nope"}), Error);
    // The failed setOrder left the previous order in place, and the names are kept as they were
    // given, in lower case.
    EXPECT_EQ(t.order(), QStringList({"doc", "line"}));
}

TEST(Table, filterHidesRecordsUntilCleared)
{
    Table t;
    fillLines(t, {{"A", "1", "x"}, {"A", "2", "y"}, {"B", "1", "z"}});
    const int line = t.requireField("LINE");
    // The filter captures the field index once and keeps the records whose LINE is not "1",
    // leaving only y.
    t.setFilter([line](const Table& table, int rec) { return table.at(rec, line).toText() != "1"; });
    EXPECT_EQ(column(t, 2), QStringList({"y"}));
    t.clearFilter();
    EXPECT_EQ(t.rowCount(), 3);
}

TEST(Table, masterDetailShowsTheRunOfTheMastersCurrentKey)
{
    Table master, detail;
    master.addField("DocNo", FieldType::Text, 20);
    for (const char* d : {"A", "B", "C"})
        master.set(master.appendRecord(), 0, QString(d));
    fillLines(detail, {{"B", "1", "b1"}, {"A", "1", "a1"}, {"B", "2", "b2"}, {"A", "2", "a2"}});
    detail.setOrder({"DOC", "LINE"});
    // DOC, the first ordering field of the detail, is matched against the master's DocNo; the link
    // is refused when the detail's order does not begin with matching fields.
    detail.setMasterLink(&master, {"DocNo"});

    QSignalSpy resets(&detail, &Table::viewReset);
    // Master row 0 is "A", so the detail shows A's run in LINE order: a1 then a2.
    master.setCurrent(0);
    EXPECT_EQ(column(detail, 2), QStringList({"a1", "a2"}));
    master.setCurrent(1);
    EXPECT_EQ(column(detail, 2), QStringList({"b1", "b2"}));
    // Moving the master resets the detail's view at least once rather than reporting row by row.
    EXPECT_GE(resets.count(), 1);
    master.setCurrent(2);
    // No detail line carries "C", so the run is empty.
    EXPECT_EQ(detail.rowCount(), 0);

    // The link matches the first ordering fields; without them it cannot be set.
    Table unordered;
    // An empty sheet still gets the three fields, but with no order the link has nothing to match
    // against.
    fillLines(unordered, {});
    EXPECT_THROW(unordered.setMasterLink(&master, {"DocNo"}), Error);
    detail.clearMasterLink();
    // Clearing the link brings all four lines back.
    EXPECT_EQ(detail.rowCount(), 4);
}

TEST(Table, masterDetailWithFilterAndSeveralKeyFields)
{
    // Discount lines: same document, HLINE equal to the master's LINE, same item.
    Table lines, discounts;
    fillLines(lines, {{"A", "1", "x"}, {"A", "2", "y"}});
    lines.setOrder({"DOC", "LINE", "ITEM"});
    fillLines(discounts, {{"A", "2", "y"}, {"A", "1", "x"}, {"A", "1", "x"}, {"A", "1", "q"}});
    discounts.setOrder({"DOC", "LINE", "ITEM"});
    discounts.setMasterLink(&lines, {"DOC", "LINE", "ITEM"});
    lines.setCurrent(0);
    // Lines row 0 is A/1/x, and two discount records carry all three of those values.
    EXPECT_EQ(discounts.rowCount(), 2);
    lines.setCurrent(1);
    // Lines row 1 is A/2/y, matched by one discount record; A/1/q matches neither line.
    EXPECT_EQ(discounts.rowCount(), 1);
    lines.setFilter([](const Table& t, int rec) { return t.at(rec, 1).toText() == "1"; });
    EXPECT_EQ(lines.rowCount(), 1);
    // With only A/1/x left visible, the master's current row becomes row 0 again, and the detail
    // follows it back to two records.
    EXPECT_EQ(discounts.rowCount(), 2);   // the master's current row fell back to its first row
}

TEST(Table, updatesBatchSignals)
{
    Table t;
    t.addField("CHECKED", FieldType::Text, 1);
    for (int i = 0; i < 3; ++i)
        t.appendRecord();

    QSignalSpy values(&t, &Table::valueChanged);
    QSignalSpy resets(&t, &Table::viewReset);
    t.beginUpdate();
    for (int r = 0; r < t.rowCount(); ++r)
        t.setValue(r, "checked", QString("T"));
    t.endUpdate();
    // Between beginUpdate and endUpdate the value changes send no valueChanged; endUpdate sends a
    // single viewReset for the whole batch.
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(resets.count(), 1);
}

TEST(Table, assignDataCopiesFieldsAndRecordsButNotTheView)
{
    Table a, b;
    fillLines(a, {{"B", "1", "x"}, {"A", "1", "y"}});
    a.setOrder({"DOC"});
    b.assignData(a);
    EXPECT_EQ(b.fieldCount(), 3);
    // The copy keeps storage order, B before A, because a's ordering on DOC is not copied.
    EXPECT_EQ(column(b, 0), QStringList({"B", "A"}));
    a.set(0, 0, QString("C"));
    // Changing a afterwards leaves b as it was, so the records were copied and not shared.
    EXPECT_EQ(b.at(0, 0).toText(), "B");
}

TEST(Table, addingAFieldKeepsExistingValues)
{
    Table t;
    fillLines(t, {{"A", "1", "x"}, {"B", "2", "y"}});
    // The new field is appended after the existing three, at index 3.
    t.addField("AutoKey", FieldType::Integer);
    EXPECT_EQ(t.at(1, 2).toText(), "y");
    EXPECT_TRUE(t.at(1, 3).isNull());
    t.removeRecord(0);
    EXPECT_EQ(t.recordCount(), 1);
    // Removing record 0 moves the remaining record down to index 0.
    EXPECT_EQ(t.at(0, 0).toText(), "B");
}
