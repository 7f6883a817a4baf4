#pragma once

#include "common/locale.h"
#include "intake/numberformat.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <string>
#include <string_view>

namespace brovan::core {

// The values of ods cells as their attributes hold them, in the locale's forms.

// What an application shows for a formula whose result is an error: "#N/A", "#DIV/0!", "#NAME?",
// or LibreOffice's "Err:511".
bool isErrorText(std::string_view s);

// A repeat count: at least 1, and bounded so that sums of them cannot overflow.
qint64 parseCount(std::string_view s);

// A length such as "2.258cm" in pixels at 96 dpi; -1 when it is none.
int lengthPixels(std::string_view s);

// The text of an office:value of a float, percentage or currency cell: plain decimal form.
// A null QString when the attribute holds no number.
QString numberValueText(std::string_view value, const Locale& locale);
// The text of an office:date-value, "2024-03-05" or "2024-03-05T13:45:00.5"; null when it is none.
QString dateValueText(std::string_view value, const Locale& locale);
// The text of an office:time-value, "PT18H00M00S", as a time of day; null when it is none.
QString timeOfDayValueText(std::string_view value, const Locale& locale);
// The text of an office:time-value in a duration format, which shows the hours in full; null
// when it is none.
QString durationValueText(std::string_view value, const NumberFormat& format, const Locale& locale);
// "TRUE" or "FALSE" for an office:boolean-value; null when it is neither.
QString booleanValueText(std::string_view value);

// The texts of cell values by the attribute that holds them. Columns repeat their quantities,
// prices and dates from row to row, so each value is formatted once and its string shared with
// every cell that holds it.
class ValueTexts {
public:
    template <typename Make>
    const QString& get(char kind, std::string_view raw, Make&& make)
    {
        // FNV-1a: the attribute texts are short.
        quint32 hash = 2166136261u ^ quint8(kind);
        for (const char c : raw)
            hash = (hash ^ quint8(c)) * 16777619u;
        Entry& entry = mEntries[hash & (kSize - 1)];
        if (entry.kind != kind || entry.raw != raw) {
            entry.kind = kind;
            entry.raw.assign(raw);
            entry.text = make();
        }
        return entry.text;
    }

private:
    static constexpr size_t kSize = 1024;
    struct Entry {
        char kind = 0;
        std::string raw;
        QString text;
    };
    std::array<Entry, kSize> mEntries;
};

} // namespace brovan::core
