/*
 * Maps numeric ids to type-erased shared objects, each stored with its type. One mutex guards the
 * counter and the table; removing an entry does not give its id back to the counter.
 */
#include "host/handle_registry.h"

namespace host {

HandleRegistry::Id HandleRegistry::addEntry(std::type_index type, std::shared_ptr<void> object) {
    std::lock_guard lock(mutex_);
    const Id id = nextId_++;
    entries_.emplace(id, Entry{type, std::move(object)});
    return id;
}

std::shared_ptr<void> HandleRegistry::findEntry(Id id, std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.type != type) return nullptr;
    return it->second.object;
}

std::shared_ptr<void> HandleRegistry::removeEntry(Id id, std::type_index type) {
    std::shared_ptr<void> object;  // let go by the caller, outside the lock
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // An id asked for under another type is treated as unknown, and its entry stays in place.
    if (it == entries_.end() || it->second.type != type) return nullptr;
    object = std::move(it->second.object);
    entries_.erase(it);
    return object;
}

std::size_t HandleRegistry::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace host
