#pragma once

#include <cstdint>
#include <optional>

#include "embedder/value.h"

namespace cutloom {

// One progress record of an export. The export thread sends one after every frame and a final one; the
// render manager keeps the newest for the progress dialog. Records from the thread are always running; only
// the manager's placeholders are not.
struct OutputProgress {
    std::int64_t pts = 0;          // us: the last frame passed (final record: the output's end)
    std::int64_t total = 1000000;  // us: the output's length
    int fps = 30;
    bool running = false;

    // Export thread -> GUI thread: the record crosses as a map, copied.
    embedder::Value toValue() const;
    // None when the message is not a progress record.
    static std::optional<OutputProgress> fromValue(const embedder::Value& message);

    friend bool operator==(const OutputProgress&, const OutputProgress&) = default;
};

}  // namespace cutloom
