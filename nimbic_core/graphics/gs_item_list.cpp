#include "graphics/gs_item_list.h"

#include <algorithm>

namespace {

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

}  // namespace

GsItemList::~GsItemList() {
    for (const auto& entry : items_)
        entry->DropListing();
}

bool GsItemList::Add(GsItem* item, GsScene* scene) {
    WriteLocker lock(mutex_);
    if (!listed_.insert(item).second) return false;
    item->AddListing();
    items_.emplace_back(item);
    item->SetScene(scene);
    return true;
}

scoped_refptr<GsItem> GsItemList::Remove(GsItem* item, GsScene* scene) {
    WriteLocker lock(mutex_);
    if (listed_.erase(item) == 0) return {};
    const auto found = std::find_if(items_.begin(), items_.end(), [item](const scoped_refptr<GsItem>& entry) {
        return entry.get() == item;
    });
    item->ClearScene(scene);
    item->DropListing();
    scoped_refptr<GsItem> dropped = std::move(*found);
    if (static_cast<size_t>(found - items_.begin()) < sorted_) --sorted_;
    items_.erase(found);
    return dropped;
}

void GsItemList::Sort() {
    WriteLocker lock(mutex_);
    const uint64_t epoch = GsItem::ZEpoch();
    if (epoch != sorted_epoch_) {
        // Equal z keep their order.
        std::stable_sort(
            items_.begin(), items_.end(),
            [](const scoped_refptr<GsItem>& a, const scoped_refptr<GsItem>& b) { return a->z() < b->z(); });
    } else {
        // The stable sort of a sorted run followed by new items: each new item in turn goes after the last
        // item before it whose z is not above its own.
        // Shifting the run up by one move each is a third of what a rotate's swaps cost.
        for (size_t i = sorted_; i < items_.size(); ++i) {
            const auto moving = items_.begin() + static_cast<std::ptrdiff_t>(i);
            const int32_t z = (*moving)->z();
            const auto place = std::upper_bound(
                items_.begin(), moving, z,
                [](int32_t value, const scoped_refptr<GsItem>& entry) { return value < entry->z(); });
            if (place == moving) continue;
            scoped_refptr<GsItem> item = std::move(*moving);
            std::move_backward(place, moving, moving + 1);
            *place = std::move(item);
        }
    }
    sorted_ = items_.size();
    sorted_epoch_ = epoch;
}

std::vector<scoped_refptr<GsItem>> GsItemList::Copy() const {
    ReadLocker lock(mutex_);
    return std::vector<scoped_refptr<GsItem>>(items_.begin(), items_.end());
}

uint32_t GsItemList::size() const {
    ReadLocker lock(mutex_);
    return static_cast<uint32_t>(items_.size());
}

std::vector<scoped_refptr<GsItem>> GsItemList::Take(GsScene* scene) {
    WriteLocker lock(mutex_);
    std::vector<scoped_refptr<GsItem>> taken;
    for (auto& entry : items_) {
        entry->ClearScene(scene);
        entry->DropListing();
        taken.push_back(std::move(entry));
    }
    items_.clear();
    listed_.clear();
    sorted_ = 0;
    return taken;
}
