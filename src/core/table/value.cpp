#include "table/value.h"

#include "common/text.h"

namespace brovan::core {

QString Value::toText() const
{
    switch (mData.index()) {
    case 1: return std::get<QString>(mData);
    case 2: return QString::number(std::get<qint64>(mData));
    case 3: return QString::number(std::get<double>(mData), 'g', 15);
    case 4: return std::get<QDate>(mData).toString(Qt::ISODate);
    case 5: return decodeUtf8OrWindows1252(std::get<QByteArray>(mData));
    default: return {};
    }
}

double Value::toDouble(bool* ok) const
{
    bool good = true;
    double v = 0;
    switch (mData.index()) {
    case 2: v = double(std::get<qint64>(mData)); break;
    case 3: v = std::get<double>(mData); break;
    case 1: v = std::get<QString>(mData).trimmed().toDouble(&good); break;
    default: good = false;
    }
    if (ok)
        *ok = good;
    return good ? v : 0;
}

qint64 Value::toInteger(bool* ok) const
{
    bool good = true;
    qint64 v = 0;
    switch (mData.index()) {
    case 2: v = std::get<qint64>(mData); break;
    case 3: v = qint64(std::get<double>(mData)); break;
    case 1: v = std::get<QString>(mData).trimmed().toLongLong(&good); break;
    case 5: v = toText().trimmed().toLongLong(&good); break;
    default: good = false;
    }
    if (ok)
        *ok = good;
    return good ? v : 0;
}

QDate Value::toDate() const
{
    if (isDate())
        return std::get<QDate>(mData);
    if (isText())
        return QDate::fromString(std::get<QString>(mData), Qt::ISODate);
    return {};
}

QByteArray Value::toBytes() const
{
    if (isBytes())
        return std::get<QByteArray>(mData);
    if (isNull())
        return {};
    return toText().toUtf8();
}

int Value::compare(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (a.mData.index() == b.mData.index()) {
        switch (a.mData.index()) {
        case 1: return std::get<QString>(a.mData).compare(std::get<QString>(b.mData));
        case 2: {
            const qint64 x = std::get<qint64>(a.mData), y = std::get<qint64>(b.mData);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 3: {
            const double x = std::get<double>(a.mData), y = std::get<double>(b.mData);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 4: {
            const QDate x = std::get<QDate>(a.mData), y = std::get<QDate>(b.mData);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 5: return std::get<QByteArray>(a.mData).compare(std::get<QByteArray>(b.mData));
        }
    }
    if ((a.isInteger() || a.isFloat()) && (b.isInteger() || b.isFloat())) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.toText().compare(b.toText());
}

} // namespace brovan::core
