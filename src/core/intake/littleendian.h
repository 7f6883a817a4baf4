#pragma once

#include <QtEndian>

namespace brovan::core {

// Little-endian numbers at any address of a binary file's bytes.
inline quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }
inline quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }

} // namespace brovan::core
