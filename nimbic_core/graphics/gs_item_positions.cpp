#include "graphics/gs_item_positions.h"

#include <utility>

namespace {

constexpr size_t kFirstCapacity = 16;

}  // namespace

size_t GsItemPositions::SlotOf(const GsItem* item) const {
    // Fibonacci hashing of the address: items are heap blocks, whose low bits say little.
    const uint64_t key = reinterpret_cast<uintptr_t>(item);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (entries_.size() - 1);
}

size_t GsItemPositions::Probe(const GsItem* item) const {
    const size_t mask = entries_.size() - 1;
    size_t slot = SlotOf(item);
    while (entries_[slot].item != nullptr && entries_[slot].item != item)
        slot = (slot + 1) & mask;
    return slot;
}

void GsItemPositions::Grow(size_t capacity) {
    std::vector<Entry> old = std::exchange(entries_, std::vector<Entry>(capacity));
    for (const Entry& entry : old)
        if (entry.item) entries_[Probe(entry.item)] = entry;
}

void GsItemPositions::Reserve(size_t count) {
    size_t capacity = entries_.empty() ? kFirstCapacity : entries_.size();
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity != entries_.size()) Grow(capacity);
}

bool GsItemPositions::Insert(GsItem* item, size_t position) {
    Reserve(size_ + 1);
    Entry& entry = entries_[Probe(item)];
    if (entry.item) return false;
    entry = Entry{item, position};
    ++size_;
    return true;
}

void GsItemPositions::Assign(GsItem* item, size_t position) {
    Reserve(size_ + 1);
    Entry& entry = entries_[Probe(item)];
    if (!entry.item) ++size_;
    entry = Entry{item, position};
}

size_t GsItemPositions::Find(GsItem* item) const {
    if (size_ == 0) return kNone;
    const Entry& entry = entries_[Probe(item)];
    return entry.item ? entry.position : kNone;
}

bool GsItemPositions::Erase(GsItem* item) {
    if (size_ == 0) return false;
    const size_t mask = entries_.size() - 1;
    size_t hole = Probe(item);
    if (!entries_[hole].item) return false;
    entries_[hole] = Entry{};
    --size_;
    // Moves back every later entry of the run that may sit behind the hole, so that probing never stops
    // short at a free slot before its entry.
    for (size_t slot = (hole + 1) & mask; entries_[slot].item; slot = (slot + 1) & mask) {
        const size_t home = SlotOf(entries_[slot].item);
        // The entry may fill the hole when its home is not cyclically within (hole, slot].
        const bool stays = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
        if (stays) continue;
        entries_[hole] = std::exchange(entries_[slot], Entry{});
        hole = slot;
    }
    return true;
}

void GsItemPositions::Clear() {
    // Keeps the memory: a scene emptied is mostly refilled to about the same size.
    for (Entry& entry : entries_)
        entry = Entry{};
    size_ = 0;
}
