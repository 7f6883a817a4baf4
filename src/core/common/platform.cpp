/*
 * Wraps Linux and POSIX calls behind Qt types. It covers memory sizes from /proc/meminfo or
 * sysconf, the machine's IPv4 address, the kernel name and version, huge-page advice, read-only
 * file mapping and replacing a file's contents in one step. MappedFile owns one mapping and unmaps
 * it on destruction; head opens a file, maps its first bytes shared and closes the descriptor at
 * once. replaceFile and syncFile give nothing on success, else the system's text for the failing
 * errno.
 */
#include "common/platform.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace brovan::core {

namespace {

// A "Key:   123 kB" line of /proc/meminfo, in bytes; -1 when the key is not there.
qint64 meminfoBytes(const char* key)
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    // -1 when the file cannot be read, so callers fall back to sysconf.
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    while (!meminfo.atEnd()) {
        const QByteArray line = meminfo.readLine();
        if (line.startsWith(prefix)) {
            // "MemAvailable:   8123 kB" collapses to three parts; the second, 8123, times 1024
            // gives 8317952.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts.at(1).toLongLong() * 1024;
        }
    }
    return -1;
}

qint64 pagesInBytes(int pagesName)
{
    const long pages = ::sysconf(pagesName);
    const long size = ::sysconf(_SC_PAGESIZE);
    // -1 when either sysconf fails or gives 0; the product is taken in 64 bits so that a large
    // page count cannot overflow a 32-bit long.
    return pages > 0 && size > 0 ? qint64(pages) * size : -1;
}

} // namespace

qint64 availableMemory()
{
    // MemAvailable counts the cache the kernel would give back; free pages alone undercount.
    qint64 bytes = meminfoBytes("MemAvailable");
    if (bytes < 0)
        bytes = pagesInBytes(_SC_AVPHYS_PAGES);
    // With no figure from either source, the largest value is returned, so a caller comparing a
    // need against it finds enough memory.
    return bytes >= 0 ? bytes : std::numeric_limits<qint64>::max();
}

qint64 physicalMemory()
{
    const qint64 bytes = pagesInBytes(_SC_PHYS_PAGES);
    if (bytes >= 0)
        return bytes;
    // MemTotal is the fallback; when that also fails, meminfoBytes gives -1 and the result is
    // clamped to 0.
    return std::max<qint64>(meminfoBytes("MemTotal"), 0);
}

QString hostAddress()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so a truncated name stays
    // terminated.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return QString();
    addrinfo hints = {};
    // IPv4 only, and one socket type so that each address comes back once rather than once per
    // type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return QString();
    // Many Linux systems map their own name to 127.0.1.1, which is no address anyone else can
    // reach: the first address off the loopback network is the machine's, from its name or else
    // from its network interfaces, and the loopback one only when there is nothing else.
    const auto isLoopback = [](const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; };
    std::optional<in_addr> first;
    std::optional<in_addr> reachable;
    for (const addrinfo* at = found; at && !reachable; at = at->ai_next) {
        if (at->ai_family != AF_INET || !at->ai_addr)
            continue;
        const in_addr a = reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr;
        if (!first)
            first = a;
        if (!isLoopback(a))
            reachable = a;
    }
    ::freeaddrinfo(found);
    if (!reachable) {
        ifaddrs* interfaces = nullptr;
        if (::getifaddrs(&interfaces) == 0) {
            // Only interfaces that are up count; the first non-loopback IPv4 address among them is
            // taken.
            for (const ifaddrs* i = interfaces; i && !reachable; i = i->ifa_next)
                if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP)) {
                    const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
                    if (!isLoopback(a))
                        reachable = a;
                }
            ::freeifaddrs(interfaces);
        }
    }
    const std::optional<in_addr> shown = reachable ? reachable : first;
    char text[INET_ADDRSTRLEN] = {};
    if (!shown || !::inet_ntop(AF_INET, &*shown, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

QString operatingSystemText()
{
    utsname system = {};
    if (::uname(&system) != 0)
        return QString();
    // The release reads "6.1.0-18-amd64" and the like: its first two numbers are the version.
    const QList<QByteArray> numbers = QByteArray(system.release).split('.');
    // "6.1.0-18-amd64" splits into "6", "1" and "0-18-amd64", giving "Linux 6.1" for that kernel.
    const int major = numbers.value(0).toInt();
    int minor = 0;
    if (numbers.size() > 1) {
        QByteArray digits = numbers.at(1);
        qsizetype end = 0;
        // Only the leading digits count, so a part such as "8rc1" gives 8; no digits give 0.
        while (end < digits.size() && digits.at(end) >= '0' && digits.at(end) <= '9')
            ++end;
        minor = digits.left(end).toInt();
    }
    return QStringLiteral("%1 %2.%3").arg(QString::fromLocal8Bit(system.sysname)).arg(major).arg(minor);
}

void adviseHugePages(void* begin, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    // 2 MiB. With begin 0x1234000 and 6 MiB, first rounds up to 0x1400000 and end rounds down to
    // 0x1800000, so 4 MiB are advised.
    constexpr uintptr_t kHuge = 2u << 20;
    const auto first = (reinterpret_cast<uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kHuge - 1);
    // A range that holds no whole aligned huge page is left alone; madvise's result is ignored.
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

std::unique_ptr<MappedFile> MappedFile::head(const char* path, std::size_t bytes)
{
    // A null or empty path returns nullptr without opening anything.
    const int fd = path && *path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return nullptr;
    std::unique_ptr<MappedFile> mapped;
    struct stat st {};
    // The file must hold at least the requested bytes; a shorter file or a failed fstat gives
    // nullptr. The mapping is shared and not populated.
    if (::fstat(fd, &st) == 0 && st.st_size >= qint64(bytes)) {
        mapped = std::make_unique<MappedFile>(fd, bytes, false, true);
        // A failed mmap leaves data() null, and the half-made object is dropped.
        if (!mapped->data())
            mapped.reset();
    }
    ::close(fd); // the mapping holds the file
    return mapped;
}

MappedFile::MappedFile(int fileDescriptor, std::size_t bytes, bool populate, bool shared)
{
    // A negative descriptor or zero size returns with no mapping made.
    if (fileDescriptor < 0 || bytes == 0)
        return;
    int flags = shared ? MAP_SHARED : MAP_PRIVATE;
#ifdef MAP_POPULATE
    if (populate)
        flags |= MAP_POPULATE;
#else
    (void)populate;
#endif
    // Read-only; MAP_POPULATE, where the platform has it, reads the pages in before mmap returns.
    void* at = ::mmap(nullptr, bytes, PROT_READ, flags, fileDescriptor, 0);
    // On failure mData and mSize are left as they were.
    if (at == MAP_FAILED)
        return;
    mData = static_cast<const char*>(at);
    mSize = bytes;
}

MappedFile::~MappedFile()
{
    if (mData)
        ::munmap(const_cast<char*>(mData), mSize);
}

std::size_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    // 4096 when sysconf gives no page size.
    return size > 0 ? std::size_t(size) : 4096;
}

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes the descriptor and removes the temporary file unless it was renamed into place.
struct TemporaryFile {
    QByteArray path;
    int fd = -1;
    bool renamed = false;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        // An empty path means mkostemp made no file, so there is nothing to unlink.
        if (!renamed && !path.isEmpty())
            ::unlink(path.constData());
    }
};

} // namespace

std::optional<QString> replaceFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QFileInfo info(path);
    // Beside the target, so that the rename stays on one file system and never copies.
    TemporaryFile temp;
    // "/data/out.csv" gives "/data/.out.csv.XXXXXX", a hidden name whose six X's mkostemp
    // replaces.
    temp.path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temp.fd = ::mkostemp(temp.path.data(), O_CLOEXEC);
    if (temp.fd < 0) {
        const int error = errno;
        // Cleared because mkostemp created no file, so the destructor must unlink nothing.
        temp.path.clear();
        return systemReason(error);
    }
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // A replaced file keeps its permission bits, set-id and sticky bits included; a new one gets
    // 0644.
    if (::fchmod(temp.fd, replacing ? (old.st_mode & 07777) : 0644) != 0)
        return systemReason(errno);
    // write may take fewer bytes than asked, so the loop resumes at the offset reached and retries
    // after EINTR.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(temp.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as ENOSPC, since it set no errno.
        if (n <= 0)
            return systemReason(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // A full disk may show only here, and a crash after the rename must not find an empty file.
    if (::fsync(temp.fd) != 0)
        return systemReason(errno);
    const int fd = temp.fd;
    // Cleared before close, so the destructor never closes the descriptor twice, even when close
    // fails.
    temp.fd = -1;
    if (::close(fd) != 0)
        return systemReason(errno);
    // On failure renamed stays false, so the destructor unlinks the temporary file and the target
    // is untouched.
    if (::rename(temp.path.constData(), target.constData()) != 0)
        return systemReason(errno);
    // The temporary name now is the target, which the destructor must not unlink.
    temp.renamed = true;
    return std::nullopt;
}

std::optional<QString> syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    const bool synced = ::fsync(fd) == 0;
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (!synced)
        return systemReason(error);
    return std::nullopt;
}

} // namespace brovan::core
