/*
 * Checks the Excel workbook reader against fixture files. Golden cases load one sheet under a
 * locale and compare it with expected CSV text, and a separate test checks the listed sheet names
 * of each fixture. The damage cases copy the Excel 95 fixture and walk its record headers to find
 * one record by type, position or cell. They overwrite a few bytes in place, write the result to a
 * temporary file, and expect each read through SheetReader to throw an Error that names the file
 * and carries a given message. The code-page cases rewrite the workbook's code-page value the same
 * way and compare the texts read back.
 */
#include "common/error.h"
#include "intake/biffreader.h"
#include "intake/sheetreader.h"
#include "intake_support.h"
#include "table/table.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace brovan::core;
using brovan::test::expectedCsv;
using brovan::test::fixture;
using brovan::test::goldenCsv;

namespace {

// One golden comparison: fixture path, locale name, zero-based sheet index and expected CSV path;
// one expected file serves several fixtures and locales.
struct GoldenCase {
    const char* file;
    const char* locale;
    int sheet;
    const char* expected;
};

class ExcelWorkbooks : public ::testing::TestWithParam<GoldenCase> {};

} // namespace

// Excel 95 files of Gnumeric, and its Excel 97 file of the same content: the same table, formula
// results included.
TEST_P(ExcelWorkbooks, giveTheExpectedTable)
{
    const GoldenCase& c = GetParam();
    EXPECT_EQ(brovan::test::loadedGolden(fixture(c.file), c.locale, c.sheet), expectedCsv(c.expected));
}

// The three fixtures under en_GB share one expected table, the de_DE runs check the
// locale-dependent output of two of them, and sheet 1 of two fixtures is compared with a separate
// table.
INSTANTIATE_TEST_SUITE_P(
    Biff, ExcelWorkbooks,
    ::testing::Values(GoldenCase{"biff7/biff7.xls", "en_GB", 0, "biff7/expected.csv"},
                      GoldenCase{"biff7/biff7_second.xls", "en_GB", 0, "biff7/expected.csv"},
                      GoldenCase{"biff7/biff8.xls", "en_GB", 0, "biff7/expected.csv"},
                      GoldenCase{"biff7/biff7.xls", "de_DE", 0, "biff7/expected_de_DE.csv"},
                      GoldenCase{"biff7/biff8.xls", "de_DE", 0, "biff7/expected_de_DE.csv"},
                      GoldenCase{"biff7/biff7.xls", "en_GB", 1, "biff7/expected_notes.csv"},
                      GoldenCase{"biff7/biff8.xls", "en_GB", 1, "biff7/expected_notes.csv"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so the name
        // joins the path after its first slash, the locale and the sheet, then replaces dots;
        // biff7/biff8.xls, de_DE, sheet 0 gives biff8_xls_de_DE_sheet0.
        QString name = QString::fromLatin1(info.param.file).section(QLatin1Char('/'), 1) + QLatin1Char('_') +
                       QLatin1String(info.param.locale) + QStringLiteral("_sheet%1").arg(info.param.sheet);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(BiffReader, listsTheWorksheetsInOrder)
{
    for (const char* file : {"biff7/biff7.xls", "biff7/biff7_second.xls", "biff7/biff8.xls"}) {
        // Each file gets its own reader, so nothing from the previous fixture's open is reused.
        BiffReader reader(Locale::fromName("en_GB"));
        reader.open(fixture(file));
        // Names are compared in order, the second given as UTF-8 bytes; the streamed file name
        // tags a failure with the fixture it came from.
        EXPECT_EQ(reader.sheetNames(), QStringList({"Items", QString::fromUtf8("Notes \xC3\xBC")})) << file;
    }
}

namespace {

// A record of the fixture's workbook stream, by where its header lies in the file. The fixtures'
// streams are small and stored in one run of sectors, so their records can be changed in place.
struct Record {
    quint16 type;
    // Offset of the record's four-byte header in the whole file, not in the stream; the body
    // starts at at + 4.
    qsizetype at;
    // Body length as the header states it, without the four header bytes.
    quint16 size;
};

// Reads a little-endian value at a byte offset; callers keep at + 2 within the array.
quint16 get16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
// Writes over existing bytes only; the array's size never changes.
void put16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

// The records of the workbook globals and its two sheets.
std::vector<Record> excel95Records(const QByteArray& file)
{
    std::vector<Record> out;
    // The walk starts at the first match of these six bytes; with no match pos is -1 and the list
    // stays empty.
    qsizetype pos = file.indexOf(QByteArray("\x09\x08\x08\x00\x00\x05", 6));
    // Counts end records (type 0x000A); the walk stops after the third, one for the globals and
    // one for each of the two sheets.
    int ends = 0;
    // The loop also stops as soon as a full header would not fit in the file, so a size field from
    // damaged bytes cannot make it read past the end.
    while (pos >= 0 && pos + 4 <= file.size() && ends < 3) {
        out.push_back({get16(file, pos), pos, get16(file, pos + 2)});
        ends += out.back().type == 0x000A;
        // Skips header and body; a record at 100 with size 8 puts the next header at 112.
        pos += 4 + out.back().size;
    }
    return out;
}

// The n-th record of a type; with row and col, the cell record of that cell.
std::optional<Record> find(const QByteArray& file, quint16 type, int n = 0, int row = -1, int col = -1)
{
    // Walks the bytes anew on every call, so a find made after some damage sees the changed
    // records.
    for (const Record& r : excel95Records(file)) {
        if (r.type != type)
            continue;
        // Cell records start their body with row and then column as 16-bit fields; the check
        // applies only when row is not negative.
        if (row >= 0 && (get16(file, r.at + 4) != row || get16(file, r.at + 6) != col))
            continue;
        // n counts down over matches, so n = 1 returns the second record of the type, as the
        // sheetWithoutItsEnd case uses for the second end record.
        if (n-- == 0)
            return r;
    }
    return std::nullopt;
}

// Turns a record the search did not find into an exception; inside a damage lambda the
// ASSERT_NO_THROW around it reports this as a failure, not as a damage that changed nothing.
Record require(const std::optional<Record>& r)
{
    if (!r)
        throw std::runtime_error("the fixture has no such record");
    return *r;
}

// Record type codes used to pick the records that the cases damage or read.
enum : quint16 {
    RecEof = 0x000A, RecCodePage = 0x0042, RecBoundSheet = 0x0085, RecNumber = 0x0203, RecLabel = 0x0204,
    RecString = 0x0207, RecBof = 0x0809,
};

// Reads the fixture afresh on each call, so one case's damage never reaches another.
QByteArray excel95() { return brovan::test::readBytes(fixture("biff7/biff7.xls")); }

struct DamageCase {
    const char* name;
    // Changes the bytes in place or replaces them entirely.
    std::function<void(QByteArray&)> damage;
    bool listingFails; // the workbook globals are damaged, not only a sheet
    // Text the error must contain, given as UTF-8.
    const char* message;
};

class DamagedExcel95 : public ::testing::TestWithParam<DamageCase> {};

} // namespace

// A damaged Excel 95 workbook ends in an Error naming the file, never in a crash or a read past
// a record; one whose sheet list is sound can still be listed.
TEST_P(DamagedExcel95, endsInAnErrorNamingTheFile)
{
    const DamageCase& c = GetParam();
    QByteArray bytes = excel95();
    // Damage runs before any read, so a fixture without the sought record fails here.
    ASSERT_NO_THROW(c.damage(bytes));
    QTemporaryDir dir;
    const QString file = dir.filePath("damaged.xls");
    brovan::test::writeBytes(file, bytes);
    const SheetReader reader(Locale::fromName("en_GB"));
    // A read that returns normally is a failure; an Error must begin with the prefix naming the
    // file, contain the case's message and give the same file as where(); other exception types
    // are not caught and fail the test through gtest.
    auto check = [&](const std::function<void()>& read, const char* what) {
        try {
            read();
            ADD_FAILURE() << what << " did not fail";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().startsWith("Cannot load \"" + file + "\": ")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
            EXPECT_EQ(e.where().file, file);
        }
    };
    // When only a sheet is damaged, listing still finds both sheets; loading sheet 0 must fail in
    // every case.
    if (c.listingFails)
        check([&] { reader.listSheets(file, ""); }, "listing");
    else
        EXPECT_EQ(reader.listSheets(file, "").size(), 2);
    check([&] {
        Table t;
        reader.loadSheet(file, "", 0, t, RecordRange{});
    }, "loading");
}

INSTANTIATE_TEST_SUITE_P(
    Biff, DamagedExcel95,
    ::testing::Values(
        DamageCase{"cutToTheHeader", [](QByteArray& b) { b.truncate(512); }, true, "xls workbook"},
        DamageCase{"cutInTheMiddle", [](QByteArray& b) { b.truncate(b.size() / 2); }, true, "xls workbook"},
        DamageCase{"streamEndsBeforeTheSheetList",
                   [](QByteArray& b) {
                       // The stream's size in its directory entry, cut to just before the sheet list.
                       const qsizetype entry = b.indexOf(QByteArray("B\0o\0o\0k\0\0\0", 10));
                       ASSERT_GT(entry, 0);
                       // The stream's stated length becomes the distance between the file offsets
                       // of the first sheet-list record and the first opening record.
                       put32(b, entry + 0x78, quint32(require(find(b, RecBoundSheet)).at - require(find(b, RecBof)).at));
                   },
                   true, "it breaks off before its list of sheets ends"},
        DamageCase{"unknownVersion", [](QByteArray& b) { put16(b, require(find(b, RecBof)).at + 4, 0x0400); },
                   true, "of no known version"},
        DamageCase{"excel4StreamInside", [](QByteArray& b) { put16(b, require(find(b, RecBof)).at, 0x0409); },
                   true, "Excel 2.x-4.x workbook, which cannot be read"},
        DamageCase{"excel4FileOfBareRecords",
                   [](QByteArray& b) { b = QByteArray("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00\x0A\x00\x00\x00", 14); },
                   true, "Excel 2.x-4.x workbook, which cannot be read; save it again as .xls or .xlsx"},
        DamageCase{"sheetNameLongerThanItsRecord",
                   [](QByteArray& b) { b[require(find(b, RecBoundSheet)).at + 4 + 6] = char(0xFF); }, true,
                   "a sheet name is cut off"},
        DamageCase{"globalsRecordPastTheEnd",
                   [](QByteArray& b) { put16(b, require(find(b, RecCodePage)).at + 2, 0xFFF0); }, true,
                   "a record runs past the end"},
        DamageCase{"labelLongerThanItsRecord",
                   [](QByteArray& b) { put16(b, require(find(b, RecLabel, 0, 1, 0)).at + 4 + 6, 0xFFFF); }, false,
                   "a cell record is cut off"},
        DamageCase{"textResultLongerThanItsRecord",
                   [](QByteArray& b) { put16(b, require(find(b, RecString)).at + 4, 0xFFFF); }, false,
                   "a cell record is cut off"},
        DamageCase{"formulaShorterThanItsResult",
                   [](QByteArray& b) { put16(b, require(find(b, RecLabel, 0, 0, 4)).at, 0x0006); }, false,
                   "a cell record is cut off"},
        DamageCase{"cellRecordPastTheEnd",
                   [](QByteArray& b) { put16(b, require(find(b, RecNumber, 0, 1, 1)).at + 2, 0xFFF0); }, false,
                   "a record runs past the end"},
        DamageCase{"sharedStringInAnExcel95Sheet",
                   [](QByteArray& b) { put16(b, require(find(b, RecLabel, 0, 1, 0)).at, 0x00FD); }, false,
                   "names a shared string that does not exist"},
        DamageCase{"sheetStartsElsewhere",
                   [](QByteArray& b) {
                       // Moves the sheet's stated start four bytes past where the sheet really
                       // begins, leaving the rest of the record as it was.
                       const qsizetype at = require(find(b, RecBoundSheet)).at + 4;
                       put32(b, at, qFromLittleEndian<quint32>(b.constData() + at) + 4);
                   },
                   false, "does not start where the workbook says"},
        DamageCase{"sheetBeyondTheStream",
                   [](QByteArray& b) { put32(b, require(find(b, RecBoundSheet)).at + 4, 0x7FFFFFFF); }, false,
                   "breaks off before its end"},
        DamageCase{"sheetWithoutItsEnd", [](QByteArray& b) { put16(b, require(find(b, RecEof, 1)).at, 0x7777); },
                   false, "breaks off before its end"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

namespace {

struct CodePageCase {
    quint16 codePage;
    // Expected text of the first record's ITEM field once the fixture's 8-bit bytes are read in
    // this case's code page.
    const char* item;  // the first record's ITEM, UTF-8
    const char* sheet; // the second sheet's name, UTF-8
};

class Excel95CodePages : public ::testing::TestWithParam<CodePageCase> {};

} // namespace

// An Excel 95 workbook's 8-bit texts and sheet names are in the code page it names; one this
// program does not know reads as Windows-1252.
TEST_P(Excel95CodePages, decideHowTextsRead)
{
    const CodePageCase& c = GetParam();
    QByteArray bytes = excel95();
    const Record codePage = require(find(bytes, RecCodePage));
    // The fixture must name 1252, so the 1252 row reads the file unchanged.
    ASSERT_EQ(get16(bytes, codePage.at + 4), 1252);
    // Only the two-byte code-page value changes; the bytes of texts and names stay as they are, so
    // each row expects those same bytes read through another code page.
    put16(bytes, codePage.at + 4, c.codePage);
    QTemporaryDir dir;
    const QString file = dir.filePath("codepage.xls");
    brovan::test::writeBytes(file, bytes);

    const SheetReader reader(Locale::fromName("en_GB"));
    // QStringList::value gives an empty string when fewer than two sheets are listed, so a short
    // list fails as a mismatch.
    EXPECT_EQ(reader.listSheets(file, "").value(1), QString::fromUtf8(c.sheet));
    Table t;
    reader.loadSheet(file, "", 0, t, RecordRange{});
    // Stops the test on an empty table before row 0 is read.
    ASSERT_GE(t.recordCount(), 1);
    EXPECT_EQ(t.at(0, t.requireField("ITEM")).toText(), QString::fromUtf8(c.item));
}

// The last two rows expect exactly the 1252 strings. Per the test's own comment, a code page the
// reader does not know falls back to Windows-1252. Names are "cp" and the code, which are
// distinct.
INSTANTIATE_TEST_SUITE_P(
    Biff, Excel95CodePages,
    ::testing::Values(CodePageCase{1252, "Caf\xC3\xA9 cr\xC3\xA8me", "Notes \xC3\xBC"},
                      CodePageCase{1251, "Caf\xD0\xB9 cr\xD0\xB8me", "Notes \xD1\x8C"},      // Cyrillic
                      CodePageCase{850, "Caf\xC3\x9A cr\xC3\x9Eme", "Notes \xC2\xB3"},       // DOS Latin 1
                      CodePageCase{32769, "Caf\xC3\xA9 cr\xC3\xA8me", "Notes \xC3\xBC"},     // Excel's "ANSI Latin I"
                      CodePageCase{4711, "Caf\xC3\xA9 cr\xC3\xA8me", "Notes \xC3\xBC"}),     // no code page at all
    [](const ::testing::TestParamInfo<CodePageCase>& info) { return "cp" + std::to_string(info.param.codePage); });
