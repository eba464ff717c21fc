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

bool GsItemList::Add(GsItem* item, GsScene* scene) {
    WriteLocker lock(mutex_);
    for (const auto& entry : items_) {
        if (entry.get() == item) return false;
    }
    items_.emplace_back(item);
    item->SetScene(scene);
    return true;
}

scoped_refptr<GsItem> GsItemList::Remove(GsItem* item, GsScene* scene) {
    WriteLocker lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() == item) {
            item->ClearScene(scene);
            scoped_refptr<GsItem> dropped = std::move(*it);
            items_.erase(it);
            return dropped;
        }
    }
    return {};
}

void GsItemList::Sort() {
    WriteLocker lock(mutex_);
    // std::list::sort is stable: equal z keep their order.
    items_.sort(
        [](const scoped_refptr<GsItem>& a, const scoped_refptr<GsItem>& b) { return a->z() < b->z(); });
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
        taken.push_back(std::move(entry));
    }
    items_.clear();
    return taken;
}
