/*
 * Tests the options store, which reads and writes single keys of a DATAPACKET XML file whose rows
 * have SEQ, TYPE, DESCRIPTION and CONTENT. The tests cover case-insensitive key lookup, how SEQ
 * numbers are picked for new keys, and errors on missing or damaged files. They check that a
 * failed save leaves the old bytes and no temporary file, and they cover integer and switch reads,
 * the shipped defaults, and re-reading after an outside change. The fixture writes files by hand
 * with writeOptions, then inspects them through load and bytes.
 */
#include "common/error.h"
#include "options/optionsstore.h"
#include "table/datapacket.h"
#include "table/table.h"
#include "testfiles.h"
#include "writefailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace brovan::core;

namespace {

// Each test gets its own temporary folder. file is reassigned inside failedSaveLeavesTheOldFile,
// so later steps use whatever path it holds.
class OptionsStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath("ProjectOptions");

    // An options file made by hand: rows as (SEQ, TYPE, DESCRIPTION, CONTENT as text).
    void writeOptions(const std::vector<std::tuple<int, QString, QString, QString>>& rows)
    {
        // The declaration has no encoding attribute, unlike a file saved by the store, which
        // writes encoding="UTF-8".
        QByteArray xml = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                         "<FIELD attrname=\"SEQ\" fieldtype=\"i4\"/>"
                         "<FIELD attrname=\"TYPE\" fieldtype=\"string\" WIDTH=\"10\"/>"
                         "<FIELD attrname=\"DESCRIPTION\" fieldtype=\"string\" WIDTH=\"200\"/>"
                         "<FIELD attrname=\"CONTENT\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                         "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
        for (const auto& [seq, type, description, content] : rows) {
            QString d = description;
            // The & is replaced first so that the entities added next are not escaped a second
            // time, and quotes are escaped because the value sits in a double-quoted attribute.
            d.replace("&", "&amp;").replace("\"", "&quot;").replace("'", "&apos;");
            // CONTENT is written as base64 of its UTF-8 bytes, so ";" is stored as "Ow==".
            xml += QString("<ROW SEQ=\"%1\" TYPE=\"%2\" DESCRIPTION=\"%3\" CONTENT=\"%4\"/>\n")
                       .arg(seq).arg(type, d, QString::fromLatin1(content.toUtf8().toBase64()))
                       .toUtf8();
        }
        xml += "</ROWDATA></DATAPACKET>\n";
        QFile f(file);
        // A fatal assertion in this helper leaves only the helper, so the test goes on and fails
        // later on the missing file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }

    // Reads the whole file through loadOptionsFile into a new Table, for checks on raw rows.
    std::unique_ptr<Table> load()
    {
        auto t = std::make_unique<Table>();
        loadOptionsFile(*t, file);
        return t;
    }

    // Gives the raw file bytes, so a test can prove that a read or a failed write left the file
    // untouched.
    QByteArray bytes()
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace

// The apostrophes in "O'Brien's" round-trip through &apos;, and "Twin" and "TWIN" match alike, so
// the lower SEQ (3) wins.
TEST_F(OptionsStore, readsKeysIgnoringCaseAndTakesTheFirstOfTwins)
{
    writeOptions({{1, "String", "CSVChar", ";"}, {2, "Memo", "O'Brien's", "quote"},
                  {3, "Memo", "Twin", "first"}, {4, "Memo", "TWIN", "second"}});
    EXPECT_EQ(readOption(file, "csvchar"), ";");
    EXPECT_EQ(readOption(file, "O'Brien's"), "quote");
    EXPECT_EQ(readOption(file, "twin"), "first");

    // A missing key reads as empty and changes neither the bytes nor the modification time, so a
    // read never rewrites the file.
    const QByteArray before = bytes();
    const QDateTime modified = QFileInfo(file).lastModified();
    EXPECT_EQ(readOption(file, "NoSuchKey"), "");
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
}

// With SEQs 1, 2 and 4 taken, the new row gets 3 and is appended as the fourth record.
TEST_F(OptionsStore, writeAddsANewKeyWithTheFirstFreeSeq)
{
    writeOptions({{1, "String", "A", "a"}, {2, "String", "B", "b"}, {4, "String", "D", "d"}});
    writeOption(file, "DistCode", "D001", "Memo");
    auto loaded = load();
    Table& t = *loaded;
    ASSERT_EQ(t.recordCount(), 4);
    EXPECT_EQ(t.at(3, t.requireField("SEQ")).toInteger(), 3);
    EXPECT_EQ(t.at(3, t.requireField("TYPE")).toText(), "Memo");
    EXPECT_EQ(t.at(3, t.requireField("DESCRIPTION")).toText(), "DistCode");
    EXPECT_EQ(readOption(file, "DISTCODE"), "D001");
}

// Both rows match "TWIN" ignoring case. Only the first one (SEQ 5) changes, and its TYPE stays
// "String" even though "Memo" is passed.
TEST_F(OptionsStore, writeToAnExistingKeyChangesOnlyItsContent)
{
    writeOptions({{5, "String", "Twin", "first"}, {6, "Integer", "twin", "second"}});
    writeOption(file, "TWIN", "changed", "Memo");
    auto loaded = load();
    Table& t = *loaded;
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.at(0, t.requireField("SEQ")).toInteger(), 5);
    EXPECT_EQ(t.at(0, t.requireField("TYPE")).toText(), "String");
    EXPECT_EQ(t.at(0, t.requireField("DESCRIPTION")).toText(), "Twin");
    EXPECT_EQ(t.at(0, t.requireField("CONTENT")).toText(), "changed");
    EXPECT_EQ(t.at(1, t.requireField("CONTENT")).toText(), "second");
    EXPECT_TRUE(bytes().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
}

// Neither a read nor a write creates a missing file.
TEST_F(OptionsStore, missingOrDamagedFilesAreErrorsAndNeverOverwritten)
{
    EXPECT_THROW(readOption(file, "CSVChar"), Error);
    EXPECT_THROW(writeOption(file, "CSVChar", ",", "Memo"), Error);
    EXPECT_FALSE(QFile::exists(file));

    // The file is cut off in the middle of a tag, so it cannot be parsed.
    const QByteArray damaged = "<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS><FIELD attrname=\"SEQ\"";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    try {
        writeOption(file, "CSVChar", ",", "Memo");
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(file)) << e.text().toStdString();
    }
    EXPECT_EQ(bytes(), damaged);

    // A packet without the CONTENT field: reads and writes name the file and the field.
    QFile g(file);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"DESCRIPTION\" fieldtype=\"string\" "
            "WIDTH=\"200\"/></FIELDS></METADATA><ROWDATA><ROW DESCRIPTION=\"CSVChar\"/></ROWDATA></DATAPACKET>");
    g.close();
    const QByteArray before = bytes();
    try {
        writeOption(file, "CSVChar", ",", "Memo");
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("no field SEQ")) << e.text().toStdString();
    }
    EXPECT_EQ(bytes(), before);
}

// The filter keeps every name holding "ProjectOptions", hidden ones too, so a leftover temporary
// file would show as a second entry.
TEST_F(OptionsStore, failedSaveLeavesTheOldFile)
{
    // Whatever stops the write, the old file keeps its bytes, no temporary file stays behind, and
    // the error names the file and why.
    const auto check = [this](const char* cause, const QString& reason, const std::function<void()>& write) {
        SCOPED_TRACE(cause);
        const QByteArray before = bytes();
        try {
            write();
            ADD_FAILURE() << "the save went through";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(file)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(reason)) << e.text().toStdString();
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).filter("ProjectOptions"),
                  QStringList{"ProjectOptions"});
    };
    writeOptions({{1, "String", "CSVChar", ","}});
    // A limit of 64 bytes is below the size of the rewritten file, so the write stops with the
    // system's "File too large".
    check("a file size limit", "File too large", [this] {
        brovan::test::FileSizeLimit limit(64);
        writeOption(file, "CSVChar", ";", "Memo");
    });

    // A full disk, where this process may mount a small one.
    QDir(dir.path()).mkdir("full");
    // mount may give nothing, and then the full-disk case is skipped. file points into the small
    // disk only for this case and is set back afterwards.
    if (const auto full = brovan::test::FullFileSystem::mount(dir.filePath("full"))) {
        file = dir.filePath("full/ProjectOptions");
        writeOptions({{1, "String", "CSVChar", ","}, {2, "String", "DistCode", "D1"}});
        full->fill();
        // A content of 100 characters makes the new file larger than the old one, so it cannot fit
        // in the space left.
        check("a full disk", "No space left on device", [this] { writeOption(file, "DistCode", QString(100, 'x'), "Memo"); });
        file = dir.filePath("ProjectOptions");
    }

    // A folder that cannot take the temporary file; root ignores permissions, so only for others.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The folder keeps read and search rights only, so a temporary file cannot be created beside
    // the options file.
    if (!QFileInfo(dir.path()).isWritable())
        check("a read-only folder", "Permission denied", [this] { writeOption(file, "CSVChar", ";", "Memo"); });
    // Write rights are given back so QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An empty table gives 1. The record appended without a value is skipped, so 1, 2 and 4 give 3,
// and with 1 to 99999 all taken there is no free number.
TEST_F(OptionsStore, nextFreeSeq)
{
    Table t;
    t.addField("SEQ", FieldType::Integer);
    EXPECT_EQ(nextFreeSeq(t, "Seq"), 1);
    for (int n : {1, 2, 4})
        t.set(t.appendRecord(), 0, Value(n));
    t.appendRecord();   // a row without a number takes none
    EXPECT_EQ(nextFreeSeq(t, "SEQ"), 3);
    Table full;
    full.addField("SEQ", FieldType::Integer);
    for (int n = 1; n <= 99999; ++n)
        full.set(full.appendRecord(), 0, Value(n));
    EXPECT_EQ(nextFreeSeq(full, "SEQ"), std::nullopt);
}

// "yes" is not a number, and "UseSupplierCode" is not in the file. Both reads throw, naming the
// key in the text and in where().option.
TEST_F(OptionsStore, switchesAndNumbersFailClearlyWhenNotNumbers)
{
    writeOptions({{1, "Integer", "UseCustomerCode", "1"}, {2, "Integer", "SL-UseDocNoEx", "0"},
                  {3, "String", "PH-UseDocNoEx", "yes"}});
    EXPECT_EQ(readIntegerOption(file, "UseCustomerCode"), 1);
    EXPECT_TRUE(readSwitchOption(file, "UseCustomerCode"));
    EXPECT_FALSE(readSwitchOption(file, "SL-UseDocNoEx"));
    for (const char* key : {"PH-UseDocNoEx", "UseSupplierCode"}) {
        try {
            readSwitchOption(file, key);
            ADD_FAILURE() << key;
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(key));
            EXPECT_EQ(e.where().option, key);
        }
    }
}

// Besides the listed defaults, DistCode and BranchCode must exist with empty content. The search
// keeps the last matching row.
TEST_F(OptionsStore, theShippedDefaultsHoldEveryKeyWithASensibleDefault)
{
    brovan::test::copyShippedOptions(file);
    EXPECT_EQ(readOption(file, "CSVChar"), ",");
    EXPECT_EQ(readIntegerOption(file, "UseCustomerCode"), 1);
    EXPECT_EQ(readIntegerOption(file, "UseSupplierCode"), 1);
    for (const char* key : {"SL-UseDocNoEx", "PH-UseDocNoEx", "SL-UseBrovanItemDesc", "PH-UseBrovanItemDesc"})
        EXPECT_FALSE(readSwitchOption(file, key)) << key;
    auto loaded = load();
    Table& t = *loaded;
    for (const char* key : {"DistCode", "BranchCode"}) {
        int found = -1;
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.at(r, t.requireField("DESCRIPTION")).toText() == key)
                found = r;
        ASSERT_GE(found, 0) << key;
        EXPECT_EQ(t.at(found, t.requireField("CONTENT")).toText(), "");
    }
}

// The second file has the same size as the first, so moving the time stamp 2 seconds on is what
// must show that it changed.
TEST_F(OptionsStore, aChangeByAnotherProgramIsSeenAtTheNextRead)
{
    writeOptions({{1, "Integer", "SL-UseDocNoEx", "0"}});
    EXPECT_EQ(readOption(file, "SL-UseDocNoEx"), "0");
    // Same size, written in place: only the time stamp tells.
    writeOptions({{1, "Integer", "SL-UseDocNoEx", "1"}});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QFileInfo(file).lastModified().addSecs(2), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(readOption(file, "SL-UseDocNoEx"), "1");
    // Another size.
    writeOptions({{1, "Integer", "SL-UseDocNoEx", "10"}});
    EXPECT_EQ(readOption(file, "SL-UseDocNoEx"), "10");
    QFile::remove(file);
    // Once the file is gone, the read throws instead of giving the value it read before.
    EXPECT_THROW(readOption(file, "SL-UseDocNoEx"), Error);
}
