#pragma once
// Helpers of the spreadsheet reader tests: golden tables as CSV, fixture paths, files in a
// temporary folder.

#include "common/error.h"
#include "intake/sheetreader.h"
#include "table/table.h"
#include "testfiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>

namespace brovan::test {

inline QString fixture(const QString& relative)
{
    return QStringLiteral(BROVAN_FIXTURES "/intake/") + relative;
}

// The golden form of a table: the field names, then one line per record; a text value always in
// double quotes (inner quotes doubled), a null value as nothing, so null and empty text differ.
inline QString goldenCsv(const core::Table& table)
{
    QString out = table.fieldNames().join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int r = 0; r < table.recordCount(); ++r) {
        for (int f = 0; f < table.fieldCount(); ++f) {
            if (f > 0)
                out += QLatin1Char(',');
            const core::Value& v = table.at(r, f);
            if (v.isNull())
                continue;
            QString text = v.toText();
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            out += QLatin1Char('"') + text + QLatin1Char('"');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// The golden form of a sheet as the reader loads it; an Error fails the test with its text.
inline QString loadedGolden(const QString& file, const char* locale, int sheet = 0, const QString& separator = QString())
{
    core::Table t;
    try {
        core::SheetReader(core::Locale::fromName(locale)).loadSheet(file, separator, sheet, t, core::RecordRange{});
    } catch (const core::Error& e) {
        ADD_FAILURE() << file.toStdString() << ": " << e.text().toStdString();
    }
    return goldenCsv(t);
}

inline QString expectedCsv(const QString& relative)
{
    QString text = QString::fromUtf8(readBytes(fixture(relative)));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

} // namespace brovan::test
