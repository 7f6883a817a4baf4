#pragma once

namespace brovan::core {

// The sheet rows to load as records. Record n is sheet row n, the n-th row below the header row.
struct RecordRange {
    int from = -1;       // first record; -1 (or any negative) stands for 1, 0 reads the header row too
    int to = 0;          // last record when limit is set; beyond the last row it is cut back
    bool limit = false;  // false reads up to the last row whatever `to` holds
};

} // namespace brovan::core
