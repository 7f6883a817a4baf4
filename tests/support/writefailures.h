#pragma once
// Real write failures for the tests of what a program does when a file cannot be written: a full
// file system, and the system's own limit on the size of a file. Both work for root, whom folder
// permissions never stop.

#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>

namespace brovan::test {

// A small tmpfs mounted at `folder` (which must exist), unmounted when it goes; fill() leaves no
// byte free. Mounting needs the right to (root); mount() gives nothing when this process lacks it.
class FullFileSystem {
public:
    static std::unique_ptr<FullFileSystem> mount(const QString& folder)
    {
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return nullptr;
        return std::unique_ptr<FullFileSystem>(new FullFileSystem(folder));
    }
    ~FullFileSystem() { ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH); }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    void fill()
    {
        QFile filler(QDir(mFolder).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::Append))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // The last bytes one at a time, so that not even a small file fits.
        while (filler.write("x", 1) == 1 && filler.flush()) {
        }
    }

private:
    explicit FullFileSystem(QString folder) : mFolder(std::move(folder)) {}
    QString mFolder;
};

// While it lives, a write that would make any file of this process larger than `bytes` fails
// (EFBIG, "File too large") instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

} // namespace brovan::test
