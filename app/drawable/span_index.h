#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cutloom {

class EditSlice;

// Finds the slices whose span [start, end) covers a time without looking at the others, so that a cursor
// refresh costs what lies under the cursor, not what the project holds. Spans sit in a multi-level grid:
// level l has buckets of 2^(8 + l) ms, and a span lives at the smallest level whose bucket is at least as
// long as the span, keyed by the bucket of its start; a time is then covered only by spans of its own bucket
// or the one before, at each level in use. Inserting, moving and removing a span are constant time.
class SpanIndex {
  public:
    // Empty spans (end <= start) cover nothing and are not stored.
    void insert(EditSlice* slice, std::int64_t start, std::int64_t end);
    // Takes the span the slice was inserted with.
    void erase(EditSlice* slice, std::int64_t start, std::int64_t end);

    // Calls visit(EditSlice*) for every stored span with start <= time < end, in no particular order.
    template <typename Visit>
    void forEachCovering(std::int64_t time, Visit&& visit) const {
        for (std::uint64_t levels = usedLevels_; levels != 0; levels &= levels - 1) {
            const int level = std::countr_zero(levels);
            const auto& buckets = levels_[level];
            const std::int64_t key = time >> (kBaseShift + level);
            for (std::int64_t k : {key, key - 1}) {
                const auto found = buckets.find(k);
                if (found == buckets.end()) continue;
                for (const Entry& entry : found->second)
                    if (entry.start <= time && time < entry.end) visit(entry.slice);
            }
        }
        for (const Entry& entry : oversized_)
            if (entry.start <= time && time < entry.end) visit(entry.slice);
    }

  private:
    static constexpr int kBaseShift = 8;
    static constexpr int kLevels = 44;  // the top level's buckets are about 2^51 ms long

    struct Entry {
        EditSlice* slice;
        std::int64_t start;
        std::int64_t end;
    };
    using Bucket = std::vector<Entry>;

    static int levelOf(std::int64_t length);
    static void eraseFrom(std::vector<Entry>& entries, const EditSlice* slice);

    std::array<std::unordered_map<std::int64_t, Bucket>, kLevels> levels_;
    std::array<std::size_t, kLevels> counts_{};
    std::uint64_t usedLevels_ = 0;  // bit l set while level l holds a span
    std::vector<Entry> oversized_;  // spans longer than a top-level bucket
};

}  // namespace cutloom
