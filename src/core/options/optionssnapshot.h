#pragma once

#include <QHash>
#include <QString>

namespace brovan::core {

// The options file as it stood when a step began. Verification and posting decide everything by
// one snapshot: the Options dialog writes each row as soon as it is posted, and a switch changed
// halfway through a run must not split that run between two ways of numbering documents.
class OptionsSnapshot {
public:
    // Reads the file once. Throws Error naming the file when it is missing, unreadable, or lacks
    // the DESCRIPTION or CONTENT field.
    static OptionsSnapshot read(const QString& file);

    const QString& file() const { return mFile; }
    // The CONTENT of the first row whose DESCRIPTION equals the key, letter case ignored, as text;
    // empty text when no row matches.
    QString text(const QString& key) const;
    // The content as a whole number. Throws Error naming the option and the file when it is not
    // one (a missing row included).
    int integer(const QString& key) const;
    // A switch: true when the content reads as the number 1. Throws as integer() does when the
    // content is not a number.
    bool isOn(const QString& key) const;

private:
    QString mFile;
    QHash<QString, QString> mContentByKey;   // upper-case key -> content of its first row
};

} // namespace brovan::core
