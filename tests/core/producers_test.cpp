// Workbooks written by the programs people use, and packages made by hand for what turns up at the
// edges of the formats. Each must give the table that its producer shows, read by
// the value-as-text rules. tests/fixtures/intake/producers/make_producers.sh writes the files; the
// expected tables are written by hand from what the producing application shows.
#include "common/error.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

using namespace brovan::core;
using brovan::test::expectedCsv;
using brovan::test::fixture;
using brovan::test::goldenCsv;

namespace {

QString producerFile(const char* relative) { return fixture(QStringLiteral("producers/") + QLatin1String(relative)); }

QString testName(const char* file, const char* suffix = nullptr)
{
    QString name = QString::fromLatin1(file);
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    if (suffix)
        name += QLatin1Char('_') + QLatin1String(suffix);
    return name;
}

struct ProducerCase {
    const char* file;     // under producers/
    const char* locale;
    const char* expected; // under producers/
};

void PrintTo(const ProducerCase& c, std::ostream* os) { *os << c.file << " (" << c.locale << ")"; }

class ProducerFiles : public ::testing::TestWithParam<ProducerCase> {};

} // namespace

TEST_P(ProducerFiles, giveTheTableTheirProducerShows)
{
    const ProducerCase& c = GetParam();
    EXPECT_EQ(brovan::test::loadedGolden(producerFile(c.file), c.locale), expectedCsv(QStringLiteral("producers/") + QLatin1String(c.expected)));
}

// The invoice lines, one content through each producer. Producers that store every formula's
// result show the same table (lines/expected.csv); the others differ where their files differ.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProducerFiles,
    ::testing::Values(
        // Python xlsxwriter and libxlsxwriter; in constant memory mode both write inline strings.
        ProducerCase{"lines_xlsxwriter/lines_py.xlsx", "en_GB", "lines/expected.csv"},
        ProducerCase{"lines_xlsxwriter/lines_py.xlsx", "de_DE", "lines/expected_de_DE.csv"},
        ProducerCase{"lines_xlsxwriter/lines_py_constant_memory.xlsx", "en_GB", "lines/expected.csv"},
        // libxlsxwriter stores a boolean or error result as text, which reads the same.
        ProducerCase{"lines_xlsxwriter/lines_c.xlsx", "en_GB", "lines/expected.csv"},
        ProducerCase{"lines_xlsxwriter/lines_c_constant_memory.xlsx", "en_GB", "lines/expected.csv"},
        // openpyxl stores no formula results: its Calc cells hold no value. Inline strings,
        // targets from the package root.
        ProducerCase{"lines_openpyxl/lines.xlsx", "en_GB", "lines_openpyxl/expected.csv"},
        // pandas writes its datetime64 dates with a date-and-time format and a time of day as
        // text; it writes no formulas. With openpyxl it writes inline strings, empty ones too.
        ProducerCase{"lines_pandas/lines_openpyxl.xlsx", "en_GB", "lines_pandas/expected.csv"},
        ProducerCase{"lines_pandas/lines_xlsxwriter.xlsx", "en_GB", "lines_pandas/expected.csv"},
        // LibreOffice: ods holds the comparison's result as a boolean and errors as strings with
        // an empty string value; xlsx holds the boolean as 1 under a "TRUE";"TRUE";"FALSE"
        // format; xls holds 1 likewise and 0 as the text formula's result (LibreOffice writes
        // no text result to xls, and shows the text only because it recalculates on load).
        ProducerCase{"lines_libreoffice/lines.ods", "en_GB", "lines/expected.csv"},
        ProducerCase{"lines_libreoffice/lines.ods", "de_DE", "lines/expected_de_DE.csv"},
        ProducerCase{"lines_libreoffice/lines.xlsx", "en_GB", "lines_libreoffice/expected_xlsx.csv"},
        ProducerCase{"lines_libreoffice/lines.xls", "en_GB", "lines_libreoffice/expected_xls.csv"},
        // The same workbook in the 1904 date system: serials count from 1904, dates stay.
        ProducerCase{"lines_libreoffice1904/lines1904.xlsx", "en_GB", "lines_libreoffice/expected_xlsx.csv"},
        ProducerCase{"lines_libreoffice1904/lines1904.xls", "en_GB", "lines_libreoffice/expected_xls.csv"},
        // Gnumeric: indented xml, numbers written with more digits than a double holds, three-digit
        // hours, errors as string results.
        ProducerCase{"lines_gnumeric/lines.xlsx", "en_GB", "lines/expected.csv"},
        ProducerCase{"lines_gnumeric/lines.ods", "en_GB", "lines/expected.csv"},
        ProducerCase{"lines_gnumeric/lines.xls", "en_GB", "lines/expected.csv"},
        ProducerCase{"lines_gnumeric/lines.xls", "de_DE", "lines/expected_de_DE.csv"},
        // BIFF7 has 8-bit texts in code page 1252: Gnumeric wrote "?" for what it cannot hold.
        ProducerCase{"lines_gnumeric_biff7/lines_biff7.xls", "en_GB", "lines_gnumeric_biff7/expected.csv"}),
    [](const ::testing::TestParamInfo<ProducerCase>& info) {
        return testName(info.param.file, info.param.locale).toStdString();
    });

// Packages made by hand, one thing each.
INSTANTIATE_TEST_SUITE_P(
    HandMade, ProducerFiles,
    ::testing::Values(
        // xlsx
        ProducerCase{"absolute_targets/absolute_targets.xlsx", "en_GB", "absolute_targets/expected.csv"},
        ProducerCase{"inline_strings/inline_strings.xlsx", "en_GB", "inline_strings/expected.csv"},
        ProducerCase{"typed_cells/typed_cells.xlsx", "en_GB", "typed_cells/expected.csv"},
        ProducerCase{"shared_strings/shared_strings.xlsx", "en_GB", "shared_strings/expected.csv"},
        ProducerCase{"date1904/date1904.xlsx", "en_GB", "date1904/expected.csv"},
        ProducerCase{"strict/strict.xlsx", "en_GB", "strict/expected.csv"},
        ProducerCase{"implied_positions/implied_positions.xlsx", "en_GB", "implied_positions/expected.csv"},
        ProducerCase{"renamed_parts/renamed_parts.xlsx", "en_GB", "renamed_parts/expected.csv"},
        ProducerCase{"zip64/zip64.xlsx", "en_GB", "zip64/expected.csv"},
        // ods
        ProducerCase{"ods_value_types/ods_value_types.ods", "en_GB", "ods_value_types/expected.csv"},
        ProducerCase{"ods_value_types/ods_value_types.ods", "de_DE", "ods_value_types/expected_de_DE.csv"},
        ProducerCase{"ods_text/ods_text.ods", "en_GB", "ods_text/expected.csv"},
        ProducerCase{"ods_repeats/ods_repeats.ods", "en_GB", "ods_repeats/expected.csv"},
        ProducerCase{"ods_formulas/ods_formulas.ods", "en_GB", "ods_formulas/expected.csv"}),
    [](const ::testing::TestParamInfo<ProducerCase>& info) {
        return testName(info.param.file, info.param.locale).toStdString();
    });

namespace {

struct SheetsCase {
    const char* file;
    QStringList sheets;
};

void PrintTo(const SheetsCase& c, std::ostream* os) { *os << c.file; }

class ProducerSheets : public ::testing::TestWithParam<SheetsCase> {};

const QStringList linesAndTotals = {"Lines", "Totals"};

} // namespace

TEST_P(ProducerSheets, areListedInWorkbookOrder)
{
    const SheetsCase& c = GetParam();
    try {
        EXPECT_EQ(SheetReader(Locale::fromName("en_GB")).listSheets(producerFile(c.file), ""), c.sheets);
    } catch (const Error& e) {
        FAIL() << e.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Producers, ProducerSheets,
    ::testing::Values(SheetsCase{"lines_xlsxwriter/lines_py.xlsx", linesAndTotals},
                      SheetsCase{"lines_xlsxwriter/lines_py_constant_memory.xlsx", linesAndTotals},
                      SheetsCase{"lines_xlsxwriter/lines_c.xlsx", linesAndTotals},
                      SheetsCase{"lines_xlsxwriter/lines_c_constant_memory.xlsx", linesAndTotals},
                      SheetsCase{"lines_openpyxl/lines.xlsx", linesAndTotals},
                      SheetsCase{"lines_pandas/lines_openpyxl.xlsx", linesAndTotals},
                      SheetsCase{"lines_pandas/lines_xlsxwriter.xlsx", linesAndTotals},
                      SheetsCase{"lines_libreoffice/lines.ods", linesAndTotals},
                      SheetsCase{"lines_libreoffice/lines.xlsx", linesAndTotals},
                      SheetsCase{"lines_libreoffice/lines.xls", linesAndTotals},
                      SheetsCase{"lines_libreoffice1904/lines1904.xlsx", linesAndTotals},
                      SheetsCase{"lines_libreoffice1904/lines1904.xls", linesAndTotals},
                      SheetsCase{"lines_gnumeric/lines.xlsx", linesAndTotals},
                      SheetsCase{"lines_gnumeric/lines.ods", linesAndTotals},
                      SheetsCase{"lines_gnumeric/lines.xls", linesAndTotals},
                      SheetsCase{"lines_gnumeric_biff7/lines_biff7.xls", linesAndTotals},
                      SheetsCase{"absolute_targets/absolute_targets.xlsx", {"Stock"}},
                      SheetsCase{"inline_strings/inline_strings.xlsx", {"Notes"}},
                      SheetsCase{"typed_cells/typed_cells.xlsx", {"Typed"}},
                      SheetsCase{"shared_strings/shared_strings.xlsx", {"Strings"}},
                      SheetsCase{"date1904/date1904.xlsx", {"Dates"}},
                      SheetsCase{"strict/strict.xlsx", {"Strict", "Other"}},
                      SheetsCase{"implied_positions/implied_positions.xlsx", {"Implied"}},
                      SheetsCase{"renamed_parts/renamed_parts.xlsx", {"Renamed"}},
                      SheetsCase{"zip64/zip64.xlsx", {"Zip64"}},
                      SheetsCase{"ods_value_types/ods_value_types.ods", {"Values"}},
                      SheetsCase{"ods_text/ods_text.ods", {"Text"}},
                      SheetsCase{"ods_repeats/ods_repeats.ods", {"Repeats"}},
                      SheetsCase{"ods_formulas/ods_formulas.ods", {"Formulas"}}),
    [](const ::testing::TestParamInfo<SheetsCase>& info) { return testName(info.param.file).toStdString(); });

namespace {

struct BrokenCase {
    const char* file;
    const char* message; // part of the error text
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.file; }

class BrokenPackages : public ::testing::TestWithParam<BrokenCase> {};

} // namespace

TEST_P(BrokenPackages, failWithAnErrorNamingTheFileAndWhatIsMissing)
{
    const BrokenCase& c = GetParam();
    const QString file = producerFile(c.file);
    Table t;
    try {
        SheetReader(Locale::fromName("en_GB")).loadSheet(file, "", 0, t, RecordRange{});
        ADD_FAILURE() << "loading did not fail";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith("Cannot load \"" + file + "\": ")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
        EXPECT_EQ(e.where().file, file);
    }
    EXPECT_EQ(t.fieldCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, BrokenPackages,
    ::testing::Values(BrokenCase{"errors/missing_sheet.xlsx", "the workbook names sheet 'Lines' but does not contain it"},
                      BrokenCase{"errors/no_sheet.xlsx", "holds no sheet"},
                      BrokenCase{"errors/no_sheet.ods", "holds no sheet"},
                      BrokenCase{"errors/no_content.ods", "content.xml"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return testName(info.param.file).toStdString(); });
