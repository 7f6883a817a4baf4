/*
 * Tests how the program finds its shared folder and options file from the folder holding its
 * binary, how the user's configuration folder follows XDG_CONFIG_HOME, and how the user's options
 * file is first made from the shipped defaults. Each fixture builds its folder tree inside a fresh
 * temporary folder, so a case sees only the folders it creates itself.
 */
#include "common/appinfo.h"
#include "options/optionsstore.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace brovan::core;
using brovan::test::readBytes;
using brovan::test::writeFile;

namespace {

// A prefix with bin/ for the program, and whichever of the two shared folders a case asks for.
class FileLayoutTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString bin = dir.filePath("usr/bin");
    // These are the two candidate shared folders: one inside the program's folder, one under the
    // prefix's share. Neither exists until a case makes it.
    QString beside = dir.filePath("usr/bin/Common");
    QString installed = dir.filePath("usr/share/brovan-import");
    QString config = dir.filePath("home/clerk/.config");

    // Only the program's folder is made here. Each case creates whichever shared folders it needs.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(bin)); }
};

TEST_F(FileLayoutTest, theFolderBesideTheProgramWinsAndOtherwiseTheInstalledOne)
{
    struct Case {
        const char* name;
        bool hasBeside;
        bool hasInstalled;
        bool isInstalled;
    };
    for (const Case& c : {Case{"a build folder", true, false, false},
                          Case{"a build folder on a machine where the program is installed", true, true, false},
                          Case{"installed", false, true, true},
                          Case{"neither: the missing files are named beside the program", false, false, false}}) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so both folders are removed first. A folder left by the
        // previous case would otherwise change the layout chosen.
        QDir(beside).removeRecursively();
        QDir(installed).removeRecursively();
        if (c.hasBeside) {
            ASSERT_TRUE(QDir().mkpath(beside));
        }
        if (c.hasInstalled) {
            ASSERT_TRUE(QDir().mkpath(installed));
        }

        const FileLayout layout = fileLayout(bin, config);
        EXPECT_EQ(layout.installed, c.isInstalled);
        if (c.isInstalled) {
            // Cleaned, as a clerk reads it in the About box and in errors: no "bin/..".
            EXPECT_EQ(layout.sharedFolder, QDir::cleanPath(installed));
            EXPECT_EQ(layout.optionsFile, config + "/brovan-import/ProjectOptions");
        } else {
            EXPECT_EQ(layout.sharedFolder, beside);
            EXPECT_EQ(layout.optionsFile, beside + "/ProjectOptions");
        }
    }
}

TEST(UserConfigFolder, followsAnAbsoluteXdgConfigHomeOnly)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString home = QDir(QDir::homePath()).filePath(".config");
    // A trailing slash is dropped, while an empty or relative value falls back to .config in the
    // home folder.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"/srv/clerk/config/", "/srv/clerk/config"}, {"", home}, {"relative/config", home}};
    for (const auto& [value, expected] : cases) {
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(userConfigFolder(), expected) << value.constData();
    }
    // Putting back the exact earlier state, unset rather than merely empty, keeps later tests in
    // the same process unaffected.
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

class ProvideOptionsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString defaults = writeFile(dir.path(), "ProjectOptions.default", "shipped options");
    QString file = dir.filePath("config/brovan-import/ProjectOptions");
};

TEST_F(ProvideOptionsFile, copiesTheDefaultIntoNewFoldersAsAFileTheUserCanWrite)
{
    // A system folder's file may be read-only; the user's copy must still take their changes.
    ASSERT_TRUE(QFile::setPermissions(defaults, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(provideOptionsFile(file, defaults));
    EXPECT_EQ(readBytes(file), "shipped options");
    EXPECT_TRUE(QFileInfo(file).permissions() & QFileDevice::WriteOwner);
}

TEST_F(ProvideOptionsFile, neverReplacesTheUsersFileWhateverItHolds)
{
    // An empty file must also count as the user's own and must not be filled again from the
    // defaults.
    for (const QByteArray& own : {QByteArray("changed options"), QByteArray()}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        brovan::test::writeBytes(file, own);
        EXPECT_TRUE(provideOptionsFile(file, defaults));
        EXPECT_EQ(readBytes(file), own);
    }
}

TEST_F(ProvideOptionsFile, leavesNoFileWhenThereIsNothingToCopy)
{
    EXPECT_FALSE(provideOptionsFile(file, dir.filePath("missing.default")));
    EXPECT_FALSE(QFileInfo::exists(file));
    // No half-written file for the next run to take as the user's.
    EXPECT_TRUE(QDir(QFileInfo(file).path()).isEmpty());
}

} // namespace
