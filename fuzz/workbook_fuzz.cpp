// libFuzzer target for the workbook path: the input's first byte picks the format (xlsx, xls,
// ods), the rest are written to a temporary file of that extension, which is listed and loaded
// through SheetReader as the import window does.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace brovan::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    static const char* const names[] = {"input.xlsx", "input.xls", "input.ods"};
    const QString file = dir.filePath(QString::fromLatin1(names[data[0] % 3]));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data) + 1, qint64(size - 1));
    }
    const SheetReader reader(Locale::fromName(QStringLiteral("en_GB")));
    try {
        const QStringList sheets = reader.listSheets(file, QString());
        Table table;
        reader.loadSheet(file, QString(), sheets.isEmpty() ? 0 : int(data[0] / 3 % sheets.size()), table, RecordRange{});
    } catch (const Error&) {
        // Every bad file must end here, with an Error; anything else is a finding.
    }
    return 0;
}
