/*
 * Implements the 16-byte cell value: building it from text, bytes and numbers, reading it back in
 * other forms, ordering, and equality. Text goes through setUnits and bytes through setNarrow.
 * Both pick exactly one storage form for given contents: one byte a character when every unit is
 * below 0x100, inside the two words when it fits, else in a malloc'd reference-counted block made
 * by allocate. units() is the one reader of either layout, and textView, hasText, compare and
 * operator== all build on it. Equality relies on that single form and on unused inside bytes being
 * zero.
 */
#include "table/value.h"

#include "common/text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace brovan::core {

namespace {

// Gives -1, 0 or 1; with a NaN on either side both tests are false, so the result is 0.
template <typename T> int threeWay(T x, T y) { return x < y ? -1 : (x > y ? 1 : 0); }

int lengthOrder(qsizetype a, qsizetype b) { return threeWay(a, b); }

// Code unit by code unit, as QString::compare orders text.
template <typename A, typename B> int compareUnits(const A* a, qsizetype na, const B* b, qsizetype nb)
{
    // A narrow side is passed as uchar, so each byte widens to the same Latin-1 code point: byte
    // 0xE9 and unit 0x00E9 compare equal. When one text is a prefix of the other, the shorter
    // comes first, so "ab" orders before "abc".
    const qsizetype n = std::min(na, nb);
    for (qsizetype i = 0; i < n; ++i)
        if (char16_t(a[i]) != char16_t(b[i]))
            return char16_t(a[i]) < char16_t(b[i]) ? -1 : 1;
    return lengthOrder(na, nb);
}

int compareBytes(const void* a, qsizetype na, const void* b, qsizetype nb)
{
    // memcmp compares unsigned bytes, which for narrow text is the order of the Latin-1 code
    // points; its result is folded to -1 or 1, and a shared prefix again puts the shorter first.
    const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
    return c != 0 ? (c < 0 ? -1 : 1) : lengthOrder(na, nb);
}

} // namespace

Value::Value(const char* text)
{
    // A null pointer gives empty text marked as from null, so toText returns a null QString for
    // it.
    if (!text) {
        setUnits(nullptr, 0, true);
        return;
    }
    // Literals in the program are mostly ASCII, which is Latin-1 as it stands.
    const size_t size = std::strlen(text);
    if (std::all_of(text, text + size, [](char c) { return uchar(c) < 0x80; })) {
        setNarrow(Text, text, qsizetype(size));
        return;
    }
    // Decoded text can still be stored narrow: "é" is two UTF-8 bytes but one unit 0xE9, which
    // setUnits keeps as one byte.
    const QString decoded = QString::fromUtf8(text, qsizetype(size));
    setUnits(reinterpret_cast<const char16_t*>(decoded.constData()), decoded.size(), false);
}

Value::Value(const QByteArray& bytes)
{
    // Empty bytes stay inside with size 0 and remember whether the array was null, which toBytes
    // reproduces.
    if (bytes.isEmpty()) {
        mWords[0] = 0;
        mWords[1] = quint64(Bytes | (bytes.isNull() ? kFromNull : 0)) << 56;
        return;
    }
    setNarrow(Bytes, bytes.constData(), bytes.size());
}

void* Value::allocate(Kind kind, quint8 wide, qsizetype size, int unitBytes)
{
    // A block's size is kept in the low 32 bits of the second word, so larger sizes are refused
    // with bad_alloc instead of being cut short.
    if (size > qsizetype(std::numeric_limits<quint32>::max()))
        throw std::bad_alloc();
    void* memory = std::malloc(sizeof(Block) + size_t(size) * size_t(unitBytes));
    if (!memory)
        throw std::bad_alloc();
    // The header starts at a count of one for this value, and copies raise it through retain. The
    // caller copies size times unitBytes bytes to the returned address, just past the header.
    Block* b = new (memory) Block{1};
    mWords[0] = quint64(reinterpret_cast<quintptr>(b));
    mWords[1] = (quint64(kind | wide | kShared) << 56) | quint64(size);
    return static_cast<char*>(memory) + sizeof(Block);
}

void Value::setNarrow(Kind kind, const char* bytes, qsizetype size)
{
    if (size <= kInsideBytes) {
        // Both words are zeroed first because operator== compares inside values word by word, so
        // unused bytes must be zero. For "ABC", bytes 0-2 hold the letters, byte 14 holds 3 and
        // byte 15 holds the Text tag.
        mWords[0] = mWords[1] = 0;
        std::memcpy(mWords, bytes, size_t(size));
        mWords[1] |= (quint64(kind) << 56) | (quint64(size) << 48);
        return;
    }
    std::memcpy(allocate(kind, 0, size, 1), bytes, size_t(size));
}

void Value::setUnits(const char16_t* units, qsizetype size, bool fromNull)
{
    if (size == 0) {
        mWords[0] = 0;
        mWords[1] = quint64(Text | (fromNull ? kFromNull : 0)) << 56;
        return;
    }
    // The OR of all units is below 0x100 exactly when each unit is, so one pass decides whether
    // the text is Latin-1.
    char16_t all = 0;
    for (qsizetype i = 0; i < size; ++i)
        all |= units[i];
    if (all < 0x100) {
        char* to;
        if (size <= kInsideBytes) {
            mWords[0] = mWords[1] = 0;
            // The tag and size are written before the characters; at most 14 characters fill bytes
            // 0-13 and never reach them.
            mWords[1] = (quint64(Text) << 56) | (quint64(size) << 48);
            to = reinterpret_cast<char*>(mWords);
        } else {
            to = static_cast<char*>(allocate(Text, 0, size, 1));
        }
        for (qsizetype i = 0; i < size; ++i)
            to[i] = char(units[i]);
        return;
    }
    // Wide text fits inside at up to 7 units (14 bytes): "Ωmega" has 5 units, one above 0xFF, so
    // it takes 10 inside bytes, while 8 wide units go to a block.
    if (size <= kInsideBytes / 2) {
        mWords[0] = mWords[1] = 0;
        std::memcpy(mWords, units, size_t(size) * 2);
        mWords[1] |= (quint64(Text | kWide) << 56) | (quint64(size) << 48);
        return;
    }
    std::memcpy(allocate(Text, kWide, size, 2), units, size_t(size) * 2);
}

void Value::dropBlock() noexcept
{
    Block* b = block();
    // fetch_sub returns the count before the decrement, so only the holder that takes it from 1 to
    // 0 frees the block. acq_rel orders the other holders' earlier reads before the free.
    if (b->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        std::free(b);
    }
}

Value::Units Value::units() const
{
    const quint8 t = tag();
    // A shared value's units follow the block header and its size is the low 32 bits; an inside
    // value's units start at byte 0 and its size is byte 14.
    if (t & kShared)
        return {reinterpret_cast<const char*>(block()) + sizeof(Block), qsizetype(quint32(mWords[1])), bool(t & kWide)};
    return {mWords, qsizetype((mWords[1] >> 48) & 0xff), bool(t & kWide)};
}

QStringView Value::textView(char16_t* scratch, qsizetype scratchSize, QString& holder) const
{
    const Units u = units();
    // Wide text is viewed in place, so the view is only valid while this value is. Narrow text is
    // widened into scratch when it fits, else into holder, and both must outlive the returned
    // view.
    if (u.wide)
        return QStringView(static_cast<const char16_t*>(u.data), u.size);
    const auto* from = static_cast<const uchar*>(u.data);
    if (u.size > scratchSize) {
        holder = QString::fromLatin1(static_cast<const char*>(u.data), u.size);
        return holder;
    }
    for (qsizetype i = 0; i < u.size; ++i)
        scratch[i] = from[i];
    return QStringView(scratch, u.size);
}

QString Value::toText() const
{
    switch (kind()) {
    case Text: {
        const Units u = units();
        // Empty text gives a null QString only when it was made from a null source.
        if (u.size == 0)
            return (tag() & kFromNull) ? QString() : QString::fromLatin1("", 0);
        if (u.wide)
            return QString(reinterpret_cast<const QChar*>(u.data), u.size);
        return QString::fromLatin1(static_cast<const char*>(u.data), u.size);
    }
    case Integer: return QString::number(payload<qint64>());
    // With 15 significant digits, 0.1 reads "0.1" rather than showing binary rounding.
    // QString::number uses no locale, so the decimal sign is a full stop.
    case Float: return QString::number(payload<double>(), 'g', 15);
    case Date: return toDate().toString(Qt::ISODate);
    case Bytes: return decodeUtf8OrWindows1252(toBytes());
    default: return {};
    }
}

double Value::toDouble(bool* ok) const
{
    bool good = true;
    double v = 0;
    switch (kind()) {
    case Integer: v = double(payload<qint64>()); break;
    case Float: v = payload<double>(); break;
    case Text: {
        char16_t scratch[64];
        QString holder;
        // The 64-unit scratch keeps short text from allocating, and trimming lets " 3.5 " read as
        // 3.5. Dates and bytes fall to the default case and report failure.
        v = textView(scratch, 64, holder).trimmed().toDouble(&good);
        break;
    }
    default: good = false;
    }
    if (ok)
        *ok = good;
    // Any failed reading returns 0, not what a partial parse produced.
    return good ? v : 0;
}

qint64 Value::toInteger(bool* ok) const
{
    bool good = true;
    qint64 v = 0;
    switch (kind()) {
    case Integer: v = payload<qint64>(); break;
    // The cast truncates toward zero: 2.9 gives 2, and -2.9 gives -2.
    case Float: v = qint64(payload<double>()); break;
    case Text: {
        char16_t scratch[64];
        QString holder;
        // Text must be a whole integer: "4.5" fails, giving 0 with ok false.
        v = textView(scratch, 64, holder).trimmed().toLongLong(&good);
        break;
    }
    // Bytes are read through toText, so they are decoded as UTF-8 or Windows-1252 before parsing.
    case Bytes: v = toText().trimmed().toLongLong(&good); break;
    default: good = false;
    }
    if (ok)
        *ok = good;
    return good ? v : 0;
}

QDate Value::toDate() const
{
    // A date is stored as a Julian day number. Text is parsed only in ISO form, and any other
    // kind, numbers included, gives an invalid QDate.
    if (isDate())
        return QDate::fromJulianDay(payload<qint64>());
    if (isText()) {
        char16_t scratch[64];
        QString holder;
        return QDate::fromString(textView(scratch, 64, holder), Qt::ISODate);
    }
    return {};
}

QByteArray Value::toBytes() const
{
    if (isBytes()) {
        const Units u = units();
        // Same null-or-empty distinction as toText, kept through kFromNull.
        if (u.size == 0)
            return (tag() & kFromNull) ? QByteArray() : QByteArray("", 0);
        return QByteArray(static_cast<const char*>(u.data), u.size);
    }
    if (isNull())
        return {};
    // Other kinds go through their text form, so the integer 12 becomes the two bytes "12".
    return toText().toUtf8();
}

bool Value::hasText(QStringView text) const
{
    if (!isText())
        return false;
    const Units u = units();
    // Both sizes count units, so a length mismatch ends the test before any character is read.
    if (u.size != text.size())
        return false;
    if (u.wide)
        return std::memcmp(u.data, text.utf16(), size_t(u.size) * 2) == 0;
    // Narrow storage is matched against the UTF-16 units by widening each byte.
    return compareUnits(static_cast<const uchar*>(u.data), u.size, text.utf16(), text.size()) == 0;
}

bool Value::fitsInside(QStringView text)
{
    // Mirrors the choices in setUnits: up to 7 units always fit, more than 14 never do, and 8 to
    // 14 fit only when all are Latin-1. A 10-letter Latin-1 word fits; 10 units that include one
    // 'Ω' do not.
    if (text.size() <= kInsideBytes / 2)
        return true;
    if (text.size() > kInsideBytes)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

int Value::compare(const Value& a, const Value& b)
{
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (ka == Null || kb == Null)
        return int(ka != Null) - int(kb != Null);
    if (ka == kb) {
        switch (ka) {
        case Text: {
            const Units x = a.units(), y = b.units();
            // Two narrow texts compare as bytes, which matches code-unit order.
            if (!x.wide && !y.wide)
                return compareBytes(x.data, x.size, y.data, y.size);
            if (x.wide && y.wide) {
                const int c = QStringView(static_cast<const char16_t*>(x.data), x.size)
                                  .compare(QStringView(static_cast<const char16_t*>(y.data), y.size));
                return threeWay(c, 0);
            }
            if (x.wide)
                return compareUnits(static_cast<const char16_t*>(x.data), x.size, static_cast<const uchar*>(y.data), y.size);
            return compareUnits(static_cast<const uchar*>(x.data), x.size, static_cast<const char16_t*>(y.data), y.size);
        }
        case Integer: return threeWay(a.payload<qint64>(), b.payload<qint64>());
        case Float: return threeWay(a.payload<double>(), b.payload<double>());
        case Date: return threeWay(a.payload<qint64>(), b.payload<qint64>());
        case Bytes: {
            const Units x = a.units(), y = b.units();
            return compareBytes(x.data, x.size, y.data, y.size);
        }
        default: break;
        }
    }
    // An integer against a float compares as doubles: 2 against 2.5 gives -1.
    if ((ka == Integer || ka == Float) && (kb == Integer || kb == Float)) {
        const double x = a.toDouble(), y = b.toDouble();
        return threeWay(x, y);
    }
    // Any other mix compares text forms, so the integer 10 orders before the text "9". The result
    // comes from QString::compare, so only its sign is meaningful.
    return a.toText().compare(b.toText());
}

bool Value::operator==(const Value& other) const
{
    // Text and bytes are stored one way for given contents, so values of a different storage
    // differ; only where an empty value came from does not count.
    constexpr quint64 kFromNullTag = quint64(kFromNull) << 56;
    // Bytes 14 and 15 (inside size and tag) must match apart from the from-null bit. So kinds
    // never mix here even where compare gives 0: integer 1 and float 1.0 are unequal.
    if (((mWords[1] ^ other.mWords[1]) & ~kFromNullTag) >> 48 != 0)
        return false;
    switch (kind()) {
    case Null: return true;
    // A double comparison: 0.0 equals -0.0, and a NaN equals nothing.
    case Float: return payload<double>() == other.payload<double>();
    case Integer:
    case Date: return mWords[0] == other.mWords[0];
    default: break;
    }
    if (!(tag() & kShared))
        return mWords[0] == other.mWords[0] && ((mWords[1] ^ other.mWords[1]) & ~kFromNullTag) == 0;
    if (quint32(mWords[1]) != quint32(other.mWords[1]))
        return false;
    // Two copies of one value share a block, so an equal pointer settles equality without reading
    // the units.
    if (mWords[0] == other.mWords[0])
        return true;
    const Units u = units();
    // Equal sizes and tags are already checked, so one memcmp over size times unit width decides.
    return std::memcmp(u.data, other.units().data, size_t(u.size) * (u.wide ? 2 : 1)) == 0;
}

} // namespace brovan::core
