#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GsItem;

// GsItemList's table from item to position: open addressing in one array (linear probing, deletion by
// shifting back), so that listing or dropping an item allocates nothing and stays within a few cache lines.
// A project fills and empties a scene of thousands of items at once. Not thread safe: the list's lock
// guards it.
class GsItemPositions {
  public:
    static constexpr size_t kNone = SIZE_MAX;

    // Adds the item at `position`; false (nothing changed) when it is present.
    bool Insert(GsItem* item, size_t position);
    // Sets the position of an item, adding it when absent.
    void Assign(GsItem* item, size_t position);
    // The item's position, or kNone.
    size_t Find(GsItem* item) const;
    // Drops the item; false when it was absent.
    bool Erase(GsItem* item);
    void Clear();
    size_t size() const { return size_; }
    // Room for `count` items without growing again.
    void Reserve(size_t count);

  private:
    struct Entry {
        GsItem* item = nullptr;  // null: free
        size_t position = 0;
    };

    size_t SlotOf(const GsItem* item) const;
    // The slot holding item, or the free slot where it would go.
    size_t Probe(const GsItem* item) const;
    void Grow(size_t capacity);

    std::vector<Entry> entries_;  // a power of two long, at most half full; empty before the first item
    size_t size_ = 0;
};
