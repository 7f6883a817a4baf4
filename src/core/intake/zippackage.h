#pragma once

#include "common/error.h"
#include "intake/xmlparser.h"
#include "intake/zipdirectory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

namespace brovan::core {

// A zip package (xlsx, ods) as a workbook reader sees it: the file mapped into memory, its
// directory, and its entries unpacked on demand. Each entry is inflated in one pass, in pieces, and
// its CRC-32 and size are checked in that same pass, so a damaged entry is an error, never data.
class ZipPackage {
public:
    // Maps the file. `formatName` ("xlsx", "ods") names the format in error texts. Throws Error
    // naming the file when it cannot be read; a file that is no zip archive gives isZip() false.
    ZipPackage(const QString& file, QString formatName);
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    const QString& file() const { return mFile; }
    const ZipDirectory& directory() const { return mDirectory; }
    bool isZip() const { return mDirectory.isZip(); }
    // The first bytes of the file, to tell what it is when it is no zip archive.
    QByteArray head(qsizetype size) const;
    bool contains(const QString& name) const { return mDirectory.contains(name); }

    // Throws Error naming the file, in the user's words, when it is not a sound zip archive holding
    // a workbook of this package's format: another format, another kind of zip, a damaged archive,
    // a password-protected workbook.
    void requireWorkbook() const;

    // Passes the entry's unpacked bytes to `consume` piece by piece. Throws Error naming the file
    // and the entry when the entry is missing, packed by an unknown method, encrypted, or damaged.
    using Consumer = std::function<void(const char* data, qsizetype size)>;
    void stream(const QString& name, const Consumer& consume) const;
    // The whole entry, checked; for the small parts of a package.
    QByteArray read(const QString& name) const;
    // Streams the entry through an XML parser into the handler, until the handler has enough; the
    // whole entry is checked all the same. Throws Error naming the file and the part when the part
    // is missing, damaged or no well-formed XML.
    void parse(const QString& name, XmlHandler& handler, XmlParser::Names names = XmlParser::Names::Local) const;

    // The error for damage in this package: "Cannot load "FILE": it is a damaged xlsx workbook (...)".
    Error damaged(const QString& what) const;

    // Hears the size of every piece unpacked from here on, so a reader can tell how far it is.
    void onUnpacked(std::function<void(qint64 bytes)> listener) { mOnUnpacked = std::move(listener); }

private:
    QString mFile;
    QString mFormat;
    QFile mHandle;
    const char* mData = nullptr;
    qint64 mSize = 0;
    QByteArray mFallback;   // the file's bytes when it cannot be mapped
    ZipDirectory mDirectory;
    std::function<void(qint64)> mOnUnpacked;
};

} // namespace brovan::core
