#pragma once

#include <QtGlobal>

#include <random>
#include <vector>

namespace brovan::core {

// The demo company's source of variety. The same seed gives the same company on every platform:
// std::mt19937's sequence is fixed by the standard, and the ranges are cut here rather than by
// the library's distributions, whose results differ between implementations.
class DemoRandom {
public:
    explicit DemoRandom(quint32 seed) : mEngine(seed) {}

    quint32 next() { return quint32(mEngine()); }
    // A whole number from low to high, both included.
    int between(int low, int high) { return low + int(next() % quint32(high - low + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    const T& pick(const std::vector<T>& values) { return values[size_t(between(0, int(values.size()) - 1))]; }

private:
    std::mt19937 mEngine;
};

} // namespace brovan::core
