// libFuzzer target for the delimited-text reader: the input's first byte picks the separator,
// the rest are the file's bytes, decoded and split into a Table with a record range from the input.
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
    static const char separators[] = {',', ';', '|', '"', 'a', '\xE9'};
    const QChar separator = QChar::fromLatin1(separators[data[0] % sizeof separators]);
    RecordRange range;
    range.from = int(data[1] % 5) - 1;
    range.to = int(data[1] / 5 % 8);
    range.limit = data[1] & 0x80;
    const QString text = DelimitedReader::decode(QByteArrayView(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2)));
    Table table;
    try {
        SheetSink sink(table, range, [](Table& t) { t.addField(QStringLiteral("AutoKey"), FieldType::Integer); }, ErrorLocation{});
        DelimitedReader::split(text, separator, sink);
        sink.finish([](double value, int) { return QString::number(value); });
    } catch (const Error&) {
        // Header errors are expected answers to bad input.
    }
    return 0;
}
