#pragma once

namespace brovan::core {

// The record range From and To that the user can save and load back, kept in the user's settings
// (openUserSettings: organisation "Nimbrel", application "LedrixUtility", string values
// "FromPosition" and "ToPosition").
class SavedRange {
public:
    int from = 1;
    int to = 1;

    // A value that was never saved (or is empty) reads as 1, for From and To alike.
    // Throws Error naming the value when it is not a whole number.
    static SavedRange load();
    // Each value on its own, the same way.
    static int loadFrom();
    static int loadTo();
    // Writes both values as decimal text. Throws Error when the settings cannot be written.
    void save() const;
};

} // namespace brovan::core
