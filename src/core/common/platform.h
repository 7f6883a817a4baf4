#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>

namespace brovan::core {

// Everything that asks the operating system directly, rather than through Qt, lives here, so the
// rest of the core reads the same on any system and a port touches one file.

// Memory that the machine can still give, in bytes; a large value when it cannot be told.
qint64 availableMemory();
// The machine's physical memory in bytes, however large; 0 when it cannot be told.
qint64 physicalMemory();

// The machine's IPv4 address, dotted ("192.168.1.20"): the first its host name resolves to, or,
// when that is a loopback address, the first of its network interfaces that is not; empty when
// the machine has no name or the name does not resolve. Never throws.
QString hostAddress();

// The system's name with the major and minor number of its version, as "Linux 6.1".
QString operatingSystemText();

// Hints that a large block about to be filled page by page is better backed by huge pages.
// Only a hint: the system may ignore it.
void adviseHugePages(void* begin, std::size_t bytes);

// Replaces the file at `path` with `bytes`, so that it is always either the old file or the new
// one whole: the bytes go to a temporary file beside it, every write and the flush to the disk are
// checked, and only then is it renamed over the old one, whose permissions it takes. On any
// failure the old file keeps its bytes, the temporary file is removed, and the system's reason is
// returned ("No space left on device"); nothing when the file was replaced.
std::optional<QString> replaceFile(const QString& path, const QByteArray& bytes);
// Flushes a file just written to the disk; the system's reason when it cannot be.
std::optional<QString> syncFile(const QString& path);

// A read-only view of a whole open file (or of its first `bytes`), unmapped when it goes.
// data() is null when the file cannot be mapped; the caller then reads it the ordinary way.
class MappedFile {
public:
    // `populate` reads every page at once, for a file that is about to be read through.
    MappedFile(int fileDescriptor, std::size_t bytes, bool populate, bool shared = false);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The first `bytes` of the file at `path`, mapped shared so that writes by others show; null
    // when the file cannot be opened, is shorter than that (reading past its end would fault) or
    // cannot be mapped.
    static std::unique_ptr<MappedFile> head(const char* path, std::size_t bytes);

    const char* data() const { return mData; }
    std::size_t size() const { return mSize; }

private:
    const char* mData = nullptr;
    std::size_t mSize = 0;
};

// The size of a memory page.
std::size_t pageSize();

} // namespace brovan::core
