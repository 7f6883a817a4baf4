/*
 * Tests SavedRange, a from/to pair of record positions. save writes them to the settings keys
 * FromPosition and ToPosition as decimal text, and load reads them back. A missing or empty value
 * loads as 1, and text that is not a whole number throws Error naming the key.
 */
#include "common/error.h"
#include "intake/savedrange.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

// Each test starts from empty settings in Qt's test location, never the user's own.
class SavedRangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must run before the first store() call, because the static QSettings fixes its file
        // when it is built; testsUseQtsTestLocation checks where that file ends up.
        QStandardPaths::setTestModeEnabled(true);
        store().clear();
        store().sync();
    }
    void TearDown() override
    {
        store().clear();
        store().sync();
    }
    // One instance is shared by all tests and reads and writes the same keys SavedRange uses, as
    // savesDecimalStringsAndLoadsThemBack shows.
    static QSettings& store()
    {
        static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Nimbrel", "LedrixUtility");
        return settings;
    }
};

} // namespace

TEST_F(SavedRangeTest, testsUseQtsTestLocation)
{
    EXPECT_TRUE(store().fileName().contains(".qttest")) << store().fileName().toStdString();
}

TEST_F(SavedRangeTest, nothingSavedReadsAsOneForBoth)
{
    const SavedRange range = SavedRange::load();
    EXPECT_EQ(range.from, 1);
    EXPECT_EQ(range.to, 1);
}

TEST_F(SavedRangeTest, savesDecimalStringsAndLoadsThemBack)
{
    SavedRange{501, 1000}.save();
    // sync makes this object pick up what save stored before its values are read back.
    store().sync();
    EXPECT_EQ(store().value("FromPosition").toString(), "501");
    EXPECT_EQ(store().value("ToPosition").toString(), "1000");
    const SavedRange range = SavedRange::load();
    EXPECT_EQ(range.from, 501);
    EXPECT_EQ(range.to, 1000);
}

TEST_F(SavedRangeTest, anEmptyValueReadsAsOne)
{
    store().setValue("FromPosition", "7");
    store().setValue("ToPosition", "");
    store().sync();
    const SavedRange range = SavedRange::load();
    EXPECT_EQ(range.from, 7);
    EXPECT_EQ(range.to, 1);
}

TEST_F(SavedRangeTest, aValueThatIsNoWholeNumberFailsNamingIt)
{
    // Neither a fraction nor a number followed by other text is accepted even in part.
    for (const char* bad : {"abc", "1.5", "12x"}) {
        store().setValue("FromPosition", "3");
        store().setValue("ToPosition", bad);
        store().sync();
        try {
            SavedRange::load();
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), QStringLiteral("The saved record position ToPosition \"%1\" is not a whole number").arg(bad));
            EXPECT_EQ(e.where().option, "ToPosition");
        }
    }
}
