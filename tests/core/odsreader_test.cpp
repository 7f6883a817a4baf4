#include "common/error.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brovan::core;
using brovan::test::expectedCsv;
using brovan::test::fixture;
using brovan::test::goldenCsv;

namespace {

QString odsFixture(const QString& name) { return fixture(QStringLiteral("ods/") + name); }

struct OdsCase {
    const char* file;
    int sheet;
    const char* locale;
    const char* expected;
};

class OdsTables : public ::testing::TestWithParam<OdsCase> {};

} // namespace

// Each value by its stored value, never its shown text; the expected tables follow what
// LibreOffice shows for these files, in the reader's forms (plain numbers, short dates and times).
TEST_P(OdsTables, giveTheExpectedTable)
{
    const OdsCase& c = GetParam();
    EXPECT_EQ(brovan::test::loadedGolden(odsFixture(c.file), c.locale, c.sheet), expectedCsv(QStringLiteral("ods/") + c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Ods, OdsTables,
    ::testing::Values(
        // Every value type, formula results of each type (an error shows its text), a string
        // value that differs from its paragraph.
        OdsCase{"values.ods", 0, "en_GB", "expected_values.csv"},
        OdsCase{"values.ods", 0, "de_DE", "expected_values_de_DE.csv"},
        // Repeated rows and columns, a covered cell, column and row wrappers, a comment left
        // out, spaces, tabs and line breaks, rows of formatting only, endless empty rows at the
        // end, named ranges, a print area and a database range.
        OdsCase{"structure.ods", 0, "en_GB", "expected_structure.csv"},
        // Formatting down to the sheet's last row is whole-column formatting and makes no rows.
        OdsCase{"structure.ods", 1, "en_GB", "expected_filled.csv"},
        // One content as LibreOffice and as Gnumeric write it: percentages, currency, dates and
        // times, formulas with number, text, error and boolean results, a comment, a named range,
        // a print area.
        OdsCase{"libreoffice.ods", 0, "en_GB", "expected_written.csv"},
        OdsCase{"gnumeric.ods", 0, "en_GB", "expected_written.csv"}),
    [](const ::testing::TestParamInfo<OdsCase>& info) {
        QString name = QString::fromLatin1(info.param.file).section(QLatin1Char('.'), 0, 0) +
                       QStringLiteral("_sheet%1_").arg(info.param.sheet) + QLatin1String(info.param.locale);
        return name.toStdString();
    });

TEST(OdsReader, listsSheetsInWorkbookOrder)
{
    const SheetReader reader(Locale::fromName("en_GB"));
    EXPECT_EQ(reader.listSheets(odsFixture("structure.ods"), ""), QStringList({"Layout", "Filled"}));
    EXPECT_EQ(reader.listSheets(odsFixture("libreoffice.ods"), ""), QStringList({"Lines", "Totals"}));
    EXPECT_EQ(reader.listSheets(odsFixture("gnumeric.ods"), ""), QStringList({"Lines", "Totals"}));
}

TEST(OdsReader, fieldsTakeTheirColumnsWidthInPixelsAndAHiddenColumnNone)
{
    // Widths of 2.54 cm, 0.5 in (two columns), 36 pt hidden, 50.8 mm.
    Table t;
    SheetReader(Locale::fromName("en_GB")).loadSheet(odsFixture("structure.ods"), "", 0, t, RecordRange{});
    ASSERT_EQ(t.fieldNames(), QStringList({"CODE", "LEFT", "RIGHT", "HIDDEN", "TEXT"}));
    EXPECT_EQ(t.field(0).size, 96);
    EXPECT_EQ(t.field(1).size, 48);
    EXPECT_EQ(t.field(2).size, 48);
    EXPECT_EQ(t.field(3).size, 0);
    EXPECT_EQ(t.field(4).size, 192);
}

TEST(OdsReader, theChosenSheetLoadsWhicheverSheetIsActiveAndAnEmptyOneLeavesTheTableUntouched)
{
    // settings.xml names the second sheet active; its rows and columns are all empty.
    Table t;
    const auto fields =
        SheetReader(Locale::fromName("en_GB")).loadSheet(odsFixture("active_empty.ods"), "", 0, t, RecordRange{});
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "CODE");

    Table kept;
    kept.addField("Kept", FieldType::Text, 10);
    kept.set(kept.appendRecord(), 0, QString("before"));
    EXPECT_TRUE(SheetReader(Locale::fromName("en_GB")).loadSheet(odsFixture("active_empty.ods"), "", 1, kept, RecordRange{}).empty());
    EXPECT_EQ(kept.fieldNames(), QStringList({"Kept"}));
    EXPECT_EQ(kept.recordCount(), 1);
}

namespace {

struct BadOds {
    const char* name;
    const char* file;
    const char* message; // part of the error text
};

class BadOdsFiles : public ::testing::TestWithParam<BadOds> {};

} // namespace

// From listing and from loading alike, an Error that names the file and says what is wrong.
TEST_P(BadOdsFiles, failWithAnErrorNamingTheFile)
{
    const BadOds& c = GetParam();
    const QString file = odsFixture(c.file);
    const SheetReader reader(Locale::fromName("en_GB"));
    for (int pass = 0; pass < 2; ++pass) {
        try {
            if (pass == 0) {
                reader.listSheets(file, "");
            } else {
                Table t;
                reader.loadSheet(file, "", 0, t, RecordRange{});
            }
            ADD_FAILURE() << (pass == 0 ? "listing" : "loading") << " did not fail";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().startsWith("Cannot load \"" + file + "\": ")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
            EXPECT_EQ(e.where().file, file);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ods, BadOdsFiles,
    ::testing::Values(
        BadOds{"brokenXml", "broken_xml.ods", "it is a damaged ods workbook (mismatched tag in content.xml, line 2)"},
        BadOds{"noContent", "no_content.ods", "it is a damaged ods workbook (part content.xml is missing)"},
        BadOds{"noSheet", "no_sheet.ods", "the workbook holds no sheet"},
        BadOds{"textDocument", "text_document.ods", "it is an OpenDocument text document, not an ods workbook"},
        // The first sheet reads well, and the damage lies after it: the whole part is checked all the same.
        BadOds{"badChecksum", "bad_checksum.ods", "entry content.xml fails its checksum"}),
    [](const ::testing::TestParamInfo<BadOds>& info) { return std::string(info.param.name); });

TEST(OdsReader, aSheetThatDoesNotExistFailsSayingHowManyThereAre)
{
    Table t;
    try {
        SheetReader(Locale::fromName("en_GB")).loadSheet(odsFixture("structure.ods"), "", 5, t, RecordRange{});
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().endsWith("the workbook has no sheet 5 (it has 2)")) << e.text().toStdString();
    }
}
