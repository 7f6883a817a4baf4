// libFuzzer target for the delimited-text reader: the input's first byte picks the separator, the
// second the record range, the rest are the file's bytes, split into a Table straight from the
// bytes and again from the decoded text; the two must give the same table.
#include "common/error.h"
#include "intake/delimitedreader.h"
#include "intake/sheetsink.h"
#include "table/table.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace brovan::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const char separators[] = {',', ';', '|', '"', 'a', '\xE9', '\t', ' '};
    const QChar separator = QChar::fromLatin1(separators[data[0] % sizeof separators]);
    RecordRange range;
    range.from = int(data[1] % 5) - 1;
    range.to = int(data[1] / 5 % 8);
    range.limit = data[1] & 0x80;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    Table table;
    try {
        SheetSink sink(table, range, [](Table& t, const std::vector<SheetField>&) { t.addField(QStringLiteral("AutoKey"), FieldType::Integer); }, ErrorLocation{});
        // Bytes first (the file's way), decoded text second: both splitters must give the same table.
        DelimitedReader::splitBytes(bytes, separator, sink);
        sink.finish();
        Table again;
        SheetSink second(again, range, {}, ErrorLocation{});
        DelimitedReader::split(DelimitedReader::decode(bytes), separator, second);
        second.finish();
        if (again.recordCount() != table.recordCount() || again.fieldCount() + 1 != table.fieldCount())
            __builtin_trap();
        for (int r = 0; r < again.recordCount(); ++r)
            for (int f = 0; f < again.fieldCount(); ++f)
                if (!(again.at(r, f) == table.at(r, f)))
                    __builtin_trap();
    } catch (const Error&) {
        // Header errors are expected answers to bad input.
    }
    return 0;
}
