// Installs the build under a temporary prefix, as the Debian package lays it out, and runs the
// installed brovan-batch as a clerk would: what the programs look for must be where the install
// rules put it, and a clerk's options must never be written into the shared folder.
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using brovan::test::readBytes;

namespace {

struct Outcome {
    int status;
    QString out;
    QString err;
};

class InstalledProgram : public ::testing::Test {
protected:
    static QTemporaryDir* sRoot;
    static QString sInstallLog;

    // One install for the whole suite: it copies every program and data file.
    static void SetUpTestSuite()
    {
        sRoot = new QTemporaryDir;
        QProcess install;
        install.start(QStringLiteral(BROVAN_CMAKE),
                      {"--install", QStringLiteral(BROVAN_BUILD_DIR), "--prefix", sRoot->filePath("usr")});
        install.waitForFinished(120000);
        sInstallLog = QString::fromUtf8(install.readAllStandardError());
        if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
            sInstallLog.prepend(QStringLiteral("cmake --install failed: "));
        else
            sInstallLog.clear();
    }
    static void TearDownTestSuite() { delete sRoot; }

    void SetUp() override { ASSERT_TRUE(sInstallLog.isEmpty()) << sInstallLog.toStdString(); }

    QString usr(const QString& path) const { return sRoot->filePath("usr/" + path); }

    QTemporaryDir home;

    Outcome run(const QStringList& args, const QString& xdgConfigHome = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        if (xdgConfigHome.isEmpty())
            env.remove("XDG_CONFIG_HOME");
        else
            env.insert("XDG_CONFIG_HOME", xdgConfigHome);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(usr("bin/brovan-batch"), QStringList{"--locale", "en_GB"} + args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Every file under usr/ with its size and time, to see that running the programs changed none.
    std::map<QString, QString> snapshot() const
    {
        std::map<QString, QString> files;
        QDirIterator it(usr(""), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files[info.filePath()] = QString::number(info.size()) + " " + info.lastModified().toString(Qt::ISODateWithMs);
        }
        return files;
    }
};

QTemporaryDir* InstalledProgram::sRoot = nullptr;
QString InstalledProgram::sInstallLog;

} // namespace

TEST_F(InstalledProgram, theMenuEntryAndTheMetadataNameInstalledFiles)
{
    const QString id = "com.nimbrel.BrovanImport";
    QSettings entry(usr("share/applications/" + id + ".desktop"), QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    const QString exec = entry.value("Exec").toString();
    ASSERT_FALSE(exec.isEmpty());
    EXPECT_TRUE(QFileInfo(usr("bin/" + exec.section(' ', 0, 0))).isExecutable()) << exec.toStdString();
    EXPECT_TRUE(QFileInfo::exists(usr("share/icons/hicolor/scalable/apps/" + entry.value("Icon").toString() + ".svg")));

    const QByteArray metainfo = readBytes(usr("share/metainfo/" + id + ".metainfo.xml"));
    EXPECT_TRUE(metainfo.contains("<id>" + id.toUtf8() + "</id>"));
    EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">" + id.toUtf8() + ".desktop</launchable>"));

    for (const char* shipped : {"UserGuide.html", "History.rtf", "ProjectOptions.default", "guide"})
        EXPECT_TRUE(QFileInfo::exists(usr("share/brovan-import/") + shipped)) << shipped;
    // An options file in the shared folder would be one for every clerk at once.
    EXPECT_FALSE(QFileInfo::exists(usr("share/brovan-import/ProjectOptions")));
    for (const char* page : {"brovan-batch.1", "brovan-import.1"})
        EXPECT_TRUE(QFileInfo::exists(usr("share/man/man1/") + page)) << page;
}

TEST_F(InstalledProgram, eachUserGetsTheirOwnOptionsMadeFromTheShippedDefault)
{
    const auto before = snapshot();
    const QByteArray shipped = readBytes(usr("share/brovan-import/ProjectOptions.default"));
    const QString own = home.filePath(".config/brovan-import/ProjectOptions");

    const Outcome first = run({"option", "get", "CSVChar"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(readBytes(own), shipped);

    const Outcome set = run({"option", "set", "CSVChar", ";"});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    // A later run keeps the user's change rather than copying the default again.
    EXPECT_EQ(run({"option", "get", "CSVChar"}).out, ";\n");
    EXPECT_NE(readBytes(own), shipped);

    // XDG_CONFIG_HOME moves the user's file; the one under ~/.config stays as it was.
    const QString xdg = home.filePath("xdg");
    const Outcome moved = run({"option", "get", "CSVChar"}, xdg);
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    EXPECT_EQ(moved.out, first.out);
    EXPECT_EQ(readBytes(xdg + "/brovan-import/ProjectOptions"), shipped);
    EXPECT_EQ(run({"option", "get", "CSVChar"}).out, ";\n");

    EXPECT_EQ(snapshot(), before);
}

TEST_F(InstalledProgram, aConfigFolderThatCannotBeMadeIsNamedByTheFirstRead)
{
    // A file where the folder should be: no permissions needed, so this holds for root too.
    brovan::test::writeBytes(home.filePath("blocked"), "not a folder");
    const Outcome r = run({"option", "get", "CSVChar"}, home.filePath("blocked"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(home.filePath("blocked/brovan-import/ProjectOptions"))) << r.err.toStdString();
}
