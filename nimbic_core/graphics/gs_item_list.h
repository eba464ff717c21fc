#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "graphics/gs_item.h"
#include "graphics/rw_mutex.h"
#include "graphics/scoped_refptr.h"

// A scene's ordered items, one reference held per item. Changes take the write lock; readers copy the list
// under the read lock and work on the copy, so an item removed during a draw lives until that draw drops
// its copy. The list lock nests inside the engine lock and outside the item locks; nothing is attached,
// detached or released while it is held except the references the list itself drops.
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
    // Stable sort by z ascending. When no listed item's z changed since the last sort, only the items
    // appended since are moved (each after the last item whose z is not above its own, found by binary
    // search), which gives the same order without sorting the whole list again.
    void Sort();
    std::vector<scoped_refptr<GsItem>> Copy() const;
    uint32_t size() const;
    // Empties the list, handing the references to the caller; clears each item's scene pointer that is
    // `scene`.
    std::vector<scoped_refptr<GsItem>> Take(GsScene* scene);

  private:
    std::vector<scoped_refptr<GsItem>> items_;  // guarded by mutex_
    std::unordered_set<GsItem*> listed_;  // guarded by mutex_; the items of items_, for the presence check
    // The first sorted_ items are in z order as of sorted_epoch_, the GsItem::ZEpoch value the last sort
    // saw; the rest were appended since. Guarded by mutex_.
    size_t sorted_ = 0;
    uint64_t sorted_epoch_ = 0;  // guarded by mutex_
    mutable RWMutex mutex_;
};
