#pragma once
// Files the tests write and read back. Every write is checked: a test that silently failed to
// write its input would go on to test something else.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <stdexcept>

namespace brovan::test {

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + f.errorString().toStdString());
    return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + f.errorString().toStdString());
}

// Writes `bytes` as `name` in `folder` (a QTemporaryDir's path, typically) and returns the path.
inline QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    writeBytes(path, bytes);
    return path;
}

#ifdef BROVAN_SOURCE_DIR
// A writable copy of the options shipped with the program (the file in the source tree is
// read-only in a checkout that protects it), at `path`, which must not exist yet.
inline QString copyShippedOptions(const QString& path)
{
    const QString shipped = QStringLiteral(BROVAN_SOURCE_DIR "/Common/ProjectOptions.default");
    if (!QFile::copy(shipped, path) ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot copy " + shipped.toStdString() + " to " + path.toStdString());
    return path;
}
#endif

} // namespace brovan::test
