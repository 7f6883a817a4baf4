#pragma once

#include <QByteArray>
#include <QString>

namespace brovan::core {

class Table;

// The XML data packet: DATAPACKET with METADATA/FIELDS and ROWDATA/ROW, one attribute per field
// that has a value. Binary and memo values are Base64.
namespace DataPacket {

// The table's fields and records as an indented UTF-8 XML packet. Pending changes are written as
// data: the packet never carries a change log.
QByteArray write(const Table& table);

// Replaces the table's fields and records with the packet's. Reads fields in any order, extra
// attributes, rows without an attribute (null), the types string, string.uni, integer, float,
// date, boolean and bin.hex. Throws Error naming `source` when the bytes are not an XML packet
// (the binary packet form included) or a value does not fit its field type; the table is then
// left as it was.
void read(const QByteArray& bytes, Table& table, const QString& source);

} // namespace DataPacket

} // namespace brovan::core
