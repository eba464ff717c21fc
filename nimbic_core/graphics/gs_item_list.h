#pragma once

#include <cstdint>
#include <vector>

#include "graphics/gs_item.h"
#include "graphics/gs_item_positions.h"
#include "graphics/rw_mutex.h"
#include "graphics/scoped_refptr.h"

// A scene's ordered items, one reference held per item. Changes take the write lock; readers copy the list
// and work on the copy, so an item removed during a draw lives until that draw drops its copy. The list lock
// nests inside the engine lock and outside the item locks; nothing is attached, detached or released while
// it is held except the references the list itself drops.
//
// Removing and sorting leave their bookkeeping for later so that emptying or refilling a large scene one
// item at a time stays linear: a removal leaves a hole (compacted once holes are half the list), and a sort
// that needs only to place the items appended since the last one records their z and merges them when the
// order is next read. Readers always see the order that doing the work at once would have given.
class GsItemList {
  public:
    GsItemList() = default;
    ~GsItemList();
    GsItemList(const GsItemList&) = delete;
    GsItemList& operator=(const GsItemList&) = delete;

    // Appends item unless present and makes `scene` its scene; false when it was present.
    bool Add(GsItem* item, GsScene* scene);
    // Erases item and clears its scene pointer when that is `scene`; the dropped reference is handed back
    // so that the caller releases it after the lock. Empty when the item was not in the list.
    scoped_refptr<GsItem> Remove(GsItem* item, GsScene* scene);
    // Stable sort by z ascending, by the z values of now. When no listed item's z changed since the last
    // sort, only the items appended since are placed (each after the last item whose z is not above its own),
    // which gives the same order without sorting the whole list again.
    void Sort();
    // The items in order; takes the write lock when deferred work is waiting.
    std::vector<scoped_refptr<GsItem>> Copy();
    uint32_t size() const;
    // Empties the list, handing the references to the caller in order; clears each item's scene pointer that
    // is `scene`.
    std::vector<scoped_refptr<GsItem>> Take(GsScene* scene);

  private:
    struct Slot {
        scoped_refptr<GsItem> item;  // null: a hole left by a removal
        int32_t z = 0;               // the z the last sort saw; meaningful below merged_
    };

    bool Settled() const { return holes_ == 0 && merged_ == sorted_; }
    // Does the deferred work: holes out, the recorded run merged into the sorted one.
    void Settle();
    void Compact();
    void FindPositions();

    std::vector<Slot> items_;  // guarded by mutex_
    // Every listed item, with its index in items_ while positions_known_. Guarded by mutex_.
    GsItemPositions listed_;
    bool positions_known_ = true;  // guarded by mutex_
    size_t holes_ = 0;             // guarded by mutex_
    // items_[0, sorted_) are in order of their recorded z; items_[sorted_, merged_) were appended before the
    // last sort, which recorded their z, and are still to be merged into that run; the rest were appended
    // since. Holes may sit anywhere. sorted_epoch_ is the GsItem::ZEpoch value the last sort saw. Guarded by
    // mutex_.
    size_t sorted_ = 0;
    size_t merged_ = 0;
    uint64_t sorted_epoch_ = 0;
    mutable RWMutex mutex_;
};
