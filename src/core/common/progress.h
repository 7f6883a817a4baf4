#pragma once

namespace brovan::core {

// Long steps report through this; the window moves its progress bar, the CLI writes to stderr.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void start(int maximum) = 0;
    virtual void step(int position) = 0;
    virtual void finish() = 0;
};

// For callers that do not want to hear.
class NoProgress final : public Progress {
public:
    void start(int) override {}
    void step(int) override {}
    void finish() override {}
};

} // namespace brovan::core
