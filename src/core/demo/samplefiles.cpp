/*
 * Writes a table out as sample input files, either as an xlsx workbook through libxlsxwriter or as
 * delimited UTF-8 text through QSaveFile. Both writers emit a header row of field names, then walk
 * the table record by record in field order, picking for each value how it is written. Both report
 * failures as an Error built by writeError, with the file as its location. The workbook writer
 * collects libxlsxwriter errors and throws only after workbook_close, while the text writer builds
 * the whole file in memory before opening the target.
 */
#include "demo/samplefiles.h"

#include "common/error.h"
#include "common/locale.h"
#include "table/table.h"

#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

namespace brovan::core {

namespace {

// Shared message shape for both writers; the path appears in the text as given and also becomes
// the error's file location.
Error writeError(const QString& path, const QString& why)
{
    return Error(QStringLiteral("Cannot write \"%1\": %2").arg(path, why), ErrorLocation::ofFile(path));
}

} // namespace

void writeXlsxSample(const Table& table, const QString& path, const QString& sheetName)
{
    // Nothing reaches the disk until workbook_close assembles the file, so most write failures
    // only show up there.
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        throw writeError(path, QStringLiteral("the workbook cannot be created"));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.toUtf8().constData());
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    lxw_format* amount = workbook_add_format(workbook);
    format_set_num_format(amount, "0.00");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "dd/mm/yyyy");

    // workbook_close() frees the workbook whatever happens, so every write error is kept until then.
    lxw_error firstError = LXW_NO_ERROR;
    // Only the first non-zero error is kept, so a later success or a different later failure never
    // hides the cause the user is shown.
    const auto keep = [&firstError](lxw_error e) {
        if (firstError == LXW_NO_ERROR)
            firstError = e;
    };

    std::vector<int> widths;
    for (int f = 0; f < table.fieldCount(); ++f) {
        keep(worksheet_write_string(sheet, 0, lxw_col_t(f), table.field(f).name.toUtf8().constData(), header));
        // A column starts at its header's length plus two characters of padding, e.g. a field
        // named "Amount" starts at width 8.
        widths.push_back(int(table.field(f).name.size()) + 2);
    }
    for (int r = 0; r < table.recordCount(); ++r) {
        // Records start at row 1 because row 0 holds the header.
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int f = 0; f < table.fieldCount(); ++f) {
            const Value& v = table.at(r, f);
            const lxw_col_t col = lxw_col_t(f);
            // Skipping null values and empty text leaves truly blank cells instead of cells
            // holding empty strings.
            if (v.isNull() || (v.isText() && v.toText().isEmpty()))
                continue;
            if (v.isDate()) {
                const QDate d = v.toDate();
                // The time part is set to midnight; the dd/mm/yyyy format shows only the day.
                lxw_datetime when = {d.year(), d.month(), d.day(), 0, 0, 0};
                keep(worksheet_write_datetime(sheet, row, col, &when, date));
                // A formatted date needs ten characters, so a date column is widened to at least
                // 12.
                widths[size_t(f)] = std::max(widths[size_t(f)], 12);
            } else if (v.isFloat()) {
                keep(worksheet_write_number(sheet, row, col, v.toDouble(), amount));
            } else if (v.isInteger()) {
                // Integers get no number format, so 5 shows as 5 while a float 5 shows as 5.00.
                keep(worksheet_write_number(sheet, row, col, v.toDouble(), nullptr));
            } else {
                const QString text = v.toText();
                keep(worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr));
                // Text widens its column to its length plus two, capped at 60: a 100-character
                // note gives 60, a 10-character code 12. A width never drops below what it already
                // was.
                widths[size_t(f)] = std::max(widths[size_t(f)], std::min(int(text.size()) + 2, 60));
            }
        }
    }
    for (size_t f = 0; f < widths.size(); ++f)
        keep(worksheet_set_column(sheet, lxw_col_t(f), lxw_col_t(f), widths[f], nullptr));

    // The close result also passes through keep, so an earlier write error still wins over it.
    const lxw_error closed = workbook_close(workbook);
    keep(closed);
    if (firstError != LXW_NO_ERROR)
        throw writeError(path, QString::fromUtf8(lxw_strerror(firstError)));
}

void writeCsvSample(const Table& table, const QString& path, const Locale& locale, QChar separator)
{
    const auto quoted = [separator](const QString& text) {
        if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
            !text.contains(QLatin1Char('\r')))
            return text;
        QString inner = text;
        inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + inner + QLatin1Char('"');
    };
    const auto cell = [&](const Value& v) -> QString {
        if (v.isNull())
            return {};
        // ISO dates read the same under every locale, so a sample made under one can be posted
        // under another.
        if (v.isDate())
            return v.toDate().toString(Qt::ISODate);
        if (v.isFloat()) {
            QString text = QString::number(v.toDouble(), 'f', 2);
            text.replace(QLatin1Char('.'), locale.decimalSeparator());
            return text;
        }
        return v.toText();
    };

    QString out;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (f)
            out += separator;
        out += quoted(table.field(f).name);
    }
    out += QLatin1String("\r\n");
    for (int r = 0; r < table.recordCount(); ++r) {
        for (int f = 0; f < table.fieldCount(); ++f) {
            if (f)
                out += separator;
            out += quoted(cell(table.at(r, f)));
        }
        out += QLatin1String("\r\n");
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file.errorString());
    file.write(out.toUtf8());
    if (!file.commit())
        throw writeError(path, file.errorString());
}

} // namespace brovan::core
