#pragma once

#include <string>
#include <unordered_map>

#include "utils/defer.h"
#include "utils/read_write_mutex.h"

namespace tolk {

// A string-keyed hash map guarded by a ReadWriteMutex. `Release` is a policy tag with no behaviour.
template <class V, class Release>
class ReadWriteMap {
  public:
    ReadWriteMap() { map_.max_load_factor(1.0f); }

    // A copy of the value under `key`, or a copy of `def` when the key is absent.
    V data(const char* key, const V& def) {
        ReadLocker locker(&mutex_);
        auto it = map_.find(key ? key : "");
        if (it == map_.end()) return V(def);
        return V(it->second);
    }

    // Stores a copy of `value` under `key` (replacing any earlier one).
    void setData(const char* key, const V& value) {
        mutex_.lock_write();
        Defer unlock([this] { mutex_.unlock(); });
        map_[key ? key : ""] = value;
    }

  private:
    ReadWriteMutex mutex_;
    std::unordered_map<std::string, V> map_;  // guarded by mutex_
};

}  // namespace tolk
