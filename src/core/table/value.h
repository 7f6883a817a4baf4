#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>

#include <atomic>
#include <bit>
#include <cstring>

namespace brovan::core {

// One cell of a Table. Null (no value) is distinct from empty text.
//
// A table of a million sheet rows holds tens of millions of these, so a value takes 16 bytes and
// most never allocate: text of up to 14 Latin-1 characters (or 7 UTF-16 units) and bytes up to
// 14 long are kept inside the value. Longer text and bytes live in one immutable block with a
// reference count that copies share; text that is all Latin-1 is kept at one byte a character.
class Value {
public:
    Value() noexcept : mWords{0, 0} {}
    Value(const QString& text) { setUnits(reinterpret_cast<const char16_t*>(text.constData()), text.size(), text.isNull()); } // NOLINT: implicit on purpose
    Value(QString&& text) : Value(static_cast<const QString&>(text)) {} // NOLINT
    Value(const char* text);                                 // NOLINT
    Value(qint64 number) noexcept { setPayload(Integer, number); } // NOLINT
    Value(int number) noexcept : Value(qint64(number)) {}    // NOLINT
    Value(double number) noexcept { setPayload(Float, number); }   // NOLINT
    Value(const QDate& date) noexcept { setPayload(Date, date.toJulianDay()); } // NOLINT
    Value(const QByteArray& bytes);                          // NOLINT
    // Text given as characters the caller holds; the value keeps a copy.
    explicit Value(QStringView text) { setUnits(text.utf16(), text.size(), false); }

    Value(const Value& other) noexcept
    {
        other.retain();
        std::memcpy(mWords, other.mWords, sizeof mWords);
    }
    Value(Value&& other) noexcept
    {
        std::memcpy(mWords, other.mWords, sizeof mWords);
        other.mWords[0] = other.mWords[1] = 0;
    }
    Value& operator=(const Value& other) noexcept
    {
        other.retain();
        release();
        std::memcpy(mWords, other.mWords, sizeof mWords);
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(mWords, other.mWords, sizeof mWords);
            other.mWords[0] = other.mWords[1] = 0;
        }
        return *this;
    }
    ~Value() { release(); }

    bool isNull() const { return kind() == Null; }
    bool isText() const { return kind() == Text; }
    bool isInteger() const { return kind() == Integer; }
    bool isFloat() const { return kind() == Float; }
    bool isDate() const { return kind() == Date; }
    bool isBytes() const { return kind() == Bytes; }

    // The value as text: null is empty text, numbers in plain form with a full stop, dates ISO,
    // bytes read as UTF-8 (or Windows-1252 when they are not valid UTF-8).
    QString toText() const;
    // The number, or 0 when the value is not a number (text that reads as one counts).
    double toDouble(bool* ok = nullptr) const;
    qint64 toInteger(bool* ok = nullptr) const;
    QDate toDate() const;
    QByteArray toBytes() const;

    // Whether the value is text with exactly these characters; builds no string.
    bool hasText(QStringView text) const;
    // Whether text of these characters is kept inside a value, so that making one allocates nothing.
    static bool fitsInside(QStringView text);

    // Order for sorting: null first, then by value; values of different kinds compare as text.
    static int compare(const Value& a, const Value& b);
    bool operator==(const Value& other) const;

private:
    // The tag byte: the kind in the low bits, then how the characters are stored.
    enum Kind : quint8 { Null, Text, Integer, Float, Date, Bytes };
    static constexpr quint8 kKindMask = 0x0f;
    static constexpr quint8 kWide = 0x10;      // UTF-16 units, else one byte a character
    static constexpr quint8 kShared = 0x20;    // in a Block, else inside the value
    static constexpr quint8 kFromNull = 0x40;  // empty, made from a null QString or QByteArray
    static constexpr int kTagByte = 15;
    static constexpr int kInsideSizeByte = 14;
    static constexpr int kInsideBytes = 14;

    // Reference count, then the units. Never changed once made.
    struct Block {
        std::atomic<quint32> ref;
    };
    // The characters or bytes of a text or bytes value.
    struct Units {
        const void* data;
        qsizetype size;
        bool wide;
    };

    quint8 tag() const { return quint8(mWords[1] >> 56); }
    Kind kind() const { return Kind(tag() & kKindMask); }
    template <typename T> void setPayload(Kind kind, T payload) noexcept
    {
        static_assert(sizeof(T) == 8);
        std::memcpy(&mWords[0], &payload, 8);
        mWords[1] = quint64(kind) << 56;
    }
    template <typename T> T payload() const
    {
        T v;
        std::memcpy(&v, &mWords[0], 8);
        return v;
    }
    Block* block() const { return reinterpret_cast<Block*>(mWords[0]); }
    void setUnits(const char16_t* units, qsizetype size, bool fromNull);
    void setNarrow(Kind kind, const char* bytes, qsizetype size);
    void* allocate(Kind kind, quint8 wide, qsizetype size, int unitBytes);
    Units units() const;
    QStringView textView(char16_t* scratch, qsizetype scratchSize, QString& holder) const;
    void retain() const noexcept
    {
        if (tag() & kShared)
            block()->ref.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (tag() & kShared)
            dropBlock();
    }
    void dropBlock() noexcept;

    // Bytes 0-13: the characters kept inside, or the payload (number, julian day, block pointer) in
    // bytes 0-7 and a block's size in bytes 8-11; byte 14: the size kept inside; byte 15: the tag.
    // Little-endian: the tag is the top byte of mWords[1].
    quint64 mWords[2];
};

static_assert(sizeof(Value) == 16);
static_assert(std::endian::native == std::endian::little, "Value keeps its tag in the top byte of its second word");

} // namespace brovan::core
