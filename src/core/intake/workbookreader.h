#pragma once

#include "common/locale.h"
#include "intake/filekind.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace brovan::core {

class SheetSink;

// What every reader of a file kind does: list the sheets of a file and stream one of them.
class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;

    // The sheet captions in workbook order. Throws Error naming the file.
    virtual QStringList listSheets(const QString& file) const = 0;
    // Feeds sheet `sheet` to the sink and finishes it. Throws Error naming the file; the sink may
    // then hold part of the sheet.
    virtual void load(const QString& file, int sheet, SheetSink& sink) const = 0;

protected:
    WorkbookReader() = default;
    WorkbookReader(const WorkbookReader&) = default;
    WorkbookReader& operator=(const WorkbookReader&) = default;
};

// The reader for files of that kind; delimited text is split at the kind's delimiter.
std::unique_ptr<WorkbookReader> makeWorkbookReader(const FileKind& kind, const Locale& locale);

} // namespace brovan::core
