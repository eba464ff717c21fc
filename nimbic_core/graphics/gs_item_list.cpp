/*
 * Keeps a scene's items in z order while putting off the costly moves. Add appends behind the
 * ordered part, Remove empties a slot, and Sort either reorders everything or just records z
 * values; Copy and Take then call Settle, which turns the pending state into the real order. Two
 * bounds split the slots, with sorted_ <= merged_ <= items_.size() throughout. The table listed_
 * is right about membership at all times, but its indices hold only while positions_known_, and
 * FindPositions renews them.
 */
#include "graphics/gs_item_list.h"

#include <algorithm>

namespace {

// Holds the read lock for a scope, so that the early return in Copy unlocks too.
class ReadLocker {
  public:
    explicit ReadLocker(RWMutex& mutex) : mutex_(mutex) { mutex_.ReadLock(); }
    ~ReadLocker() { mutex_.ReadUnlock(); }
    ReadLocker(const ReadLocker&) = delete;
    ReadLocker& operator=(const ReadLocker&) = delete;

  private:
    RWMutex& mutex_;
};

class WriteLocker {
  public:
    explicit WriteLocker(RWMutex& mutex) : mutex_(mutex) { mutex_.WriteLock(); }
    ~WriteLocker() { mutex_.WriteUnlock(); }
    WriteLocker(const WriteLocker&) = delete;
    WriteLocker& operator=(const WriteLocker&) = delete;

  private:
    RWMutex& mutex_;
};

// Fewer holes than this are left in place whatever the list's length.
constexpr size_t kFewHoles = 16;

}  // namespace

GsItemList::~GsItemList() {
    // Balances the AddListing of Add; a hole had its DropListing in Remove.
    for (const Slot& slot : items_)
        if (slot.item) slot.item->DropListing();
}

bool GsItemList::Add(GsItem* item, GsScene* scene) {
    WriteLocker lock(mutex_);
    // The index is that of the slot pushed below, so known positions stay known. A duplicate stops
    // here, before anything has changed.
    if (!listed_.Insert(item, items_.size())) return false;
    item->AddListing();
    items_.push_back(Slot{scoped_refptr<GsItem>(item), 0});
    item->SetScene(scene);
    return true;
}

scoped_refptr<GsItem> GsItemList::Remove(GsItem* item, GsScene* scene) {
    WriteLocker lock(mutex_);
    size_t position = listed_.Find(item);
    if (position == GsItemPositions::kNone) return {};
    // One pass renews the indices for all items, and the removals that follow reuse them until
    // slots move again.
    if (!positions_known_) {
        FindPositions();
        position = listed_.Find(item);
    }
    listed_.Erase(item);
    item->ClearScene(scene);
    item->DropListing();
    // Moving the reference out is what makes the slot a hole.
    scoped_refptr<GsItem> dropped = std::move(items_[position].item);
    ++holes_;
    // Trimming holes at the end shifts no other slot, so the known indices survive.
    while (!items_.empty() && !items_.back().item) {
        items_.pop_back();
        --holes_;
    }
    sorted_ = std::min(sorted_, items_.size());
    merged_ = std::min(merged_, items_.size());
    // With 40 slots, 20 holes stay and the 21st triggers compaction.
    if (holes_ > kFewHoles && holes_ * 2 > items_.size()) Compact();
    return dropped;
}

void GsItemList::Sort() {
    WriteLocker lock(mutex_);
    // Read before any z: if the epoch moves on during the sort, the stored value is already stale
    // and the next Sort reorders in full.
    const uint64_t epoch = GsItem::ZEpoch();
    if (epoch != sorted_epoch_) {
        // Some z changed: the order the list had is settled, then sorted again; equal z keep their order.
        Settle();
        // The comparison dereferences every item, which is possible because Settle has removed the
        // holes.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Slot& a, const Slot& b) { return a.item->z() < b.item->z(); });
        for (Slot& slot : items_)
            slot.z = slot.item->z();
        sorted_ = items_.size();
        positions_known_ = false;
    } else {
        // No z changed since the last sort: the appended items keep the z they have now for the merge.
        for (size_t i = merged_; i < items_.size(); ++i)
            if (items_[i].item) items_[i].z = items_[i].item->z();
    }
    merged_ = items_.size();
    sorted_epoch_ = epoch;
}

void GsItemList::Compact() {
    size_t kept = 0;
    size_t sorted = 0;
    size_t merged = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].item) continue;
        // Each bound becomes the number of live items below it: for A, hole, B, C with bounds 3
        // and 4, they become 2 and 3.
        if (i < sorted_) ++sorted;
        if (i < merged_) ++merged;
        if (kept != i) items_[kept] = std::move(items_[i]);
        ++kept;
    }
    items_.resize(kept);
    sorted_ = sorted;
    merged_ = merged;
    holes_ = 0;
    positions_known_ = false;
}

void GsItemList::Settle() {
    // Must come first, as it changes both bounds and moves the slots that the iterators below
    // refer to.
    if (holes_ != 0) Compact();
    if (merged_ == sorted_) return;
    // Placing each recorded item in turn after the last item whose z is not above its own is a stable sort
    // of the recorded run merged stably behind the sorted one.
    const auto by_z = [](const Slot& a, const Slot& b) { return a.z < b.z; };
    const auto middle = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    const auto end = items_.begin() + static_cast<std::ptrdiff_t>(merged_);
    std::stable_sort(middle, end, by_z);
    // Recorded z of 1, 3 followed by 3, 2 gives 1, 2, 3, 3, with the earlier-listed 3 ahead.
    std::inplace_merge(items_.begin(), middle, end, by_z);
    sorted_ = merged_;
    positions_known_ = false;
}

void GsItemList::FindPositions() {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].item) listed_.Assign(items_[i].item.get(), i);
    positions_known_ = true;
}

std::vector<scoped_refptr<GsItem>> GsItemList::Copy() {
    {
        // This lock must end with its block, since taking the write lock while still holding it
        // would make the thread wait for itself.
        ReadLocker lock(mutex_);
        if (Settled()) {
            std::vector<scoped_refptr<GsItem>> copy;
            copy.reserve(items_.size());
            for (const Slot& slot : items_)
                copy.push_back(slot.item);
            return copy;
        }
    }
    WriteLocker lock(mutex_);
    // Another thread may have changed or settled the list between the two locks; Settle looks at
    // the state afresh.
    Settle();
    std::vector<scoped_refptr<GsItem>> copy;
    copy.reserve(items_.size());
    for (const Slot& slot : items_)
        copy.push_back(slot.item);
    return copy;
}

uint32_t GsItemList::size() const {
    ReadLocker lock(mutex_);
    return static_cast<uint32_t>(items_.size() - holes_);
}

std::vector<scoped_refptr<GsItem>> GsItemList::Take(GsScene* scene) {
    WriteLocker lock(mutex_);
    // Leaves no null slot for the loop to dereference.
    Settle();
    std::vector<scoped_refptr<GsItem>> taken;
    taken.reserve(items_.size());
    for (Slot& slot : items_) {
        slot.item->ClearScene(scene);
        slot.item->DropListing();
        taken.push_back(std::move(slot.item));
    }
    items_.clear();
    listed_.Clear();
    positions_known_ = true;
    // With both bounds at zero, items added later count as appended, even if the epoch has not
    // changed.
    sorted_ = 0;
    merged_ = 0;
    return taken;
}
