/*
 * Loads one sheet of a workbook or delimited file into a Table through a reader picked from the
 * file's kind and separator, which streams the cells into a SheetSink. The field and record counts
 * are taken before the load, so a failed load or a sheet without columns puts the table back the
 * way it was. An update guard and one progress tracker span the whole load. When the header row
 * turns out to be incomplete after records have begun, the sheet is read twice: first into a
 * scratch table for the header alone, then again with that header preset.
 */
#include "intake/sheetreader.h"

#include "common/text.h"
#include "intake/filekind.h"
#include "intake/inputcheck.h"
#include "intake/sheetsink.h"
#include "intake/workbookreader.h"
#include "table/table.h"

namespace brovan::core {

namespace {

// What the table held before a load, so that a failed load leaves nothing of itself behind.
class TableSnapshot {
public:
    // Only the counts are kept, so restore relies on the first mFields fields and mRecords records
    // still holding their former content.
    explicit TableSnapshot(const Table& table) : mFields(table.fieldCount()), mRecords(table.recordCount()) {}

    void restore(Table& table) const
    {
        // With no new fields, only the appended records go, from the end: 10 records before and 25
        // now removes the last 15.
        if (table.fieldCount() == mFields) {
            while (table.recordCount() > mRecords)
                table.removeRecord(table.recordCount() - 1);
            return;
        }
        // The table cannot drop fields, so its former content is rebuilt and assigned.
        Table former;
        for (int f = 0; f < mFields; ++f)
            former.addField(table.field(f).name, table.field(f).type, table.field(f).size);
        for (int r = 0; r < mRecords; ++r) {
            former.appendRecord();
            for (int f = 0; f < mFields; ++f)
                former.set(r, f, table.at(r, f));
        }
        table.assignData(former);
    }

private:
    int mFields;
    int mRecords;
};

// Display updates of the table stay suspended while it fills, and resume on every way out.
class UpdateGuard {
public:
    explicit UpdateGuard(Table& table) : mTable(table) { mTable.beginUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;
    // The destructor pairs each beginUpdate with endUpdate on a normal return and on every
    // exception alike.
    ~UpdateGuard() { mTable.endUpdate(); }

private:
    Table& mTable;
};

} // namespace

SheetReader::SheetReader(Locale locale) : mLocale(std::move(locale)) {}

QStringList SheetReader::listSheets(const QString& file, const QString& separator) const
{
    try {
        // Only a failed allocation is turned into a load error naming the file, and every other
        // error passes through unchanged.
        return makeWorkbookReader(fileKindOf(file, separator), mLocale)->listSheets(file);
    } catch (const std::bad_alloc&) {
        throw loadError(file, QStringLiteral("there is not enough memory to read it"));
    }
}

std::vector<SheetField> SheetReader::loadSheet(const QString& file, const QString& separator, int sheet,
                                               Table& table, const RecordRange& range,
                                               const BeforeRecords& beforeRecords,
                                               Progress* progress, OutsideRange* outside) const
{
    const std::unique_ptr<WorkbookReader> reader = makeWorkbookReader(fileKindOf(file, separator), mLocale);
    ErrorLocation where;
    where.file = file;

    // Streams the sheet into the sink.
    auto read = [&](SheetSink& sink) { reader->load(file, sheet, sink); };

    // The snapshot is taken before anything touches the table, so every restore below returns the
    // table to its state on entry.
    const TableSnapshot before(table);
    UpdateGuard updates(table);
    ReadProgress reading(progress);
    reading.start();
    try {
        std::vector<SheetField> fields;
        bool hasColumns = false;
        int lastRow = -1;
        try {
            SheetSink sink(table, range, beforeRecords, where, SheetSink::Mode::Records, &reading);
            if (outside)
                sink.collectOutside(outside->keyField, &outside->keys);
            read(sink);
            hasColumns = sink.hasColumns();
            fields = sink.fields();
            lastRow = sink.lastRow();
        } catch (const HeaderOutOfOrder&) {
            // The header row was not complete before the records began: read it alone first.
            before.restore(table);
            Table scratch;
            // The header pass fills a scratch table and has no callback, so the caller's hook runs
            // only once, on the real table. It shares the same progress, so the repeated read does
            // not move the bar backwards.
            SheetSink header(scratch, range, {}, where, SheetSink::Mode::HeaderOnly, &reading);
            read(header);
            SheetSink sink(table, range, beforeRecords, where, SheetSink::Mode::Records, &reading);
            sink.presetHeader(header.headerTexts());
            if (outside) {
                // Keys gathered by the aborted first pass are discarded before collecting them
                // again.
                outside->keys.clear();
                sink.collectOutside(outside->keyField, &outside->keys);
            }
            read(sink);
            hasColumns = sink.hasColumns();
            fields = sink.fields();
            lastRow = sink.lastRow();
        }
        if (outside)
            outside->sheetRecords = hasColumns ? std::max(lastRow, 0) : 0;
        reading.finish();
        if (!hasColumns) {
            before.restore(table);
            return {};
        }
        return fields;
    } catch (const std::bad_alloc&) {
        before.restore(table);
        // finish only acts the first time, so calling it here is harmless even if the load had
        // already finished it.
        reading.finish();
        throw loadError(file, QStringLiteral("there is not enough memory to load it"));
    } catch (...) {
        // The progress bar must not stay up after a failed load.
        before.restore(table);
        reading.finish();
        throw;
    }
}

std::vector<SheetField> SheetReader::defineFields(const QString& file, const QString& separator, int sheet,
                                                  Table& table) const
{
    RecordRange none;
    // From 1 to 0 with a limit selects no records, so only the header row defines the fields.
    none.from = 1;
    none.to = 0;
    none.limit = true;
    return loadSheet(file, separator, sheet, table, none);
}

} // namespace brovan::core
