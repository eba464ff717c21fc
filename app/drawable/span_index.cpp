/*
 * Stores and removes time spans in a grid of hash buckets. insert and erase derive level and
 * bucket from the start and end they are given, so a span has to be erased with the values it was
 * inserted with. counts_ and usedLevels_ follow along, which lets lookups skip empty levels.
 */
#include "drawable/span_index.h"

#include <algorithm>

namespace cutloom {

int SpanIndex::levelOf(std::int64_t length) {
    // The length must be at least 1, which both callers ensure. Length 256 needs 8 bits and gives
    // level 0; 257 needs 9 and gives level 1.
    const int bits = std::bit_width(static_cast<std::uint64_t>(length - 1));
    return std::max(0, bits - kBaseShift);
}

void SpanIndex::eraseFrom(std::vector<Entry>& entries, const EditSlice* slice) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [slice](const Entry& entry) { return entry.slice == slice; });
    if (found == entries.end()) return;
    *found = entries.back();
    entries.pop_back();
}

void SpanIndex::insert(EditSlice* slice, std::int64_t start, std::int64_t end) {
    if (end <= start) return;
    const int level = levelOf(end - start);
    if (level >= kLevels) {
        oversized_.push_back({slice, start, end});
        return;
    }
    levels_[level][start >> (kBaseShift + level)].push_back({slice, start, end});
    ++counts_[level];
    usedLevels_ |= std::uint64_t{1} << level;
}

void SpanIndex::erase(EditSlice* slice, std::int64_t start, std::int64_t end) {
    if (end <= start) return;
    const int level = levelOf(end - start);
    if (level >= kLevels) {
        eraseFrom(oversized_, slice);
        return;
    }
    auto& buckets = levels_[level];
    const auto found = buckets.find(start >> (kBaseShift + level));
    if (found == buckets.end()) return;
    const std::size_t before = found->second.size();
    eraseFrom(found->second, slice);
    // Nothing was removed, so the count must stay, or the level could drop out of lookups while it
    // still holds spans.
    if (found->second.size() == before) return;
    // An emptied bucket stays with its memory: a project emptied is mostly refilled over the same times
    // (opening a project replaces thousands of slices).
    if (--counts_[level] == 0) usedLevels_ &= ~(std::uint64_t{1} << level);
}

}  // namespace cutloom
