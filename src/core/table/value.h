#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <variant>

namespace brovan::core {

// One cell of a Table. Null (no value) is distinct from empty text.
class Value {
public:
    Value() = default;
    Value(const QString& text) : mData(text) {}             // NOLINT: implicit on purpose
    Value(QString&& text) : mData(std::move(text)) {}       // NOLINT
    Value(const char* text) : mData(QString::fromUtf8(text)) {} // NOLINT
    Value(qint64 number) : mData(number) {}                  // NOLINT
    Value(int number) : mData(qint64(number)) {}             // NOLINT
    Value(double number) : mData(number) {}                  // NOLINT
    Value(const QDate& date) : mData(date) {}                // NOLINT
    Value(const QByteArray& bytes) : mData(bytes) {}         // NOLINT

    bool isNull() const { return std::holds_alternative<std::monostate>(mData); }
    bool isText() const { return std::holds_alternative<QString>(mData); }
    bool isInteger() const { return std::holds_alternative<qint64>(mData); }
    bool isFloat() const { return std::holds_alternative<double>(mData); }
    bool isDate() const { return std::holds_alternative<QDate>(mData); }
    bool isBytes() const { return std::holds_alternative<QByteArray>(mData); }

    // The value as text: null is empty text, numbers in plain form with a full stop, dates ISO,
    // bytes read as UTF-8 (or Windows-1252 when they are not valid UTF-8).
    QString toText() const;
    // The number, or 0 when the value is not a number (text that reads as one counts).
    double toDouble(bool* ok = nullptr) const;
    qint64 toInteger(bool* ok = nullptr) const;
    QDate toDate() const;
    QByteArray toBytes() const;

    // Order for sorting: null first, then by value; values of different kinds compare as text.
    static int compare(const Value& a, const Value& b);
    bool operator==(const Value& other) const { return mData == other.mData; }

private:
    std::variant<std::monostate, QString, qint64, double, QDate, QByteArray> mData;
};

} // namespace brovan::core
