#pragma once

#include <QList>
#include <QString>

namespace brovan::core {

// A stretch of text in one character format. Only the formats a change history uses are kept;
// fonts, sizes and colours are left to whoever shows the text.
struct TextRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const TextRun&) const = default;
};

// Paragraphs of runs, in reading order. A line break inside a paragraph is U+2028.
struct RichText {
    QList<QList<TextRun>> paragraphs;

    bool operator==(const RichText&) const = default;
};

} // namespace brovan::core
