#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace host {

// The handles that host objects cross the channel as: ids of live objects, never addresses. Ids start at 1,
// grow monotonically and are never reused, so a stale id never names a newer object. Each entry remembers the
// type it was added as; a look-up with another type misses, so a decoder id never reaches a player. 0 is
// never an id.
//
// Any thread. Look-ups answer a shared reference: an object removed meanwhile stays alive until its last
// holder lets go, so a handler that found an object may use it to the end without touching freed memory.
class HandleRegistry {
  public:
    using Id = std::int64_t;

    HandleRegistry() = default;
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    // Enters the object under a new id. A null object gets no id (answers 0).
    template <class T>
    Id add(std::shared_ptr<T> object) {
        if (!object) return 0;
        return addEntry(typeid(T), std::static_pointer_cast<void>(std::move(object)));
    }

    // The live object of that type under the id; null for 0, an unknown or removed id, or another type.
    template <class T>
    std::shared_ptr<T> find(Id id) const {
        return std::static_pointer_cast<T>(findEntry(id, typeid(T)));
    }

    // Takes the object of that type out of the registry and answers it (the caller stops it and lets it
    // go); null, and nothing removed, for an unknown id or another type.
    template <class T>
    std::shared_ptr<T> remove(Id id) {
        return std::static_pointer_cast<T>(removeEntry(id, typeid(T)));
    }

    std::size_t size() const;

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };

    Id addEntry(std::type_index type, std::shared_ptr<void> object);
    std::shared_ptr<void> findEntry(Id id, std::type_index type) const;
    std::shared_ptr<void> removeEntry(Id id, std::type_index type);

    mutable std::mutex mutex_;               // held only for map access, never while an object is destroyed
    std::unordered_map<Id, Entry> entries_;  // guarded by mutex_
    Id nextId_ = 1;                          // guarded by mutex_
};

}  // namespace host
