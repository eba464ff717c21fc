#pragma once

#include "framedeck_api.h"
#include "utils/read_write_map.h"
#include "utils/value.h"

namespace tolk {

struct DataPrivate {
    // Release policy of the store's map; it has no behaviour of its own.
    struct ReleaseVal {};
};

// The library's process-wide settings store. The decoding workers read "dec.max_vf" (default 8) and
// "dec.max_af" (default 500); nothing in the system stores a value, so the defaults apply.
class FRAMEDECK_API Data {
  public:
    using Map = ReadWriteMap<Value, DataPrivate::ReleaseVal>;

    // The store, created exactly once on first use (thread-safe); it lives until the process ends.
    static Data* instance();

    // A copy of the value under `key`, or of `def`; taken under the read lock.
    Value data(const char* key, const Value& def) { return map_->data(key, def); }
    // Stores a copy under the write lock.
    void setData(const char* key, const Value& value) { map_->setData(key, value); }

  private:
    Data();
    Map* map_;
};

// Keys read by the decoding workers, with their defaults.
inline constexpr const char kKeyMaxVideoFrames[] = "dec.max_vf";
inline constexpr const char kKeyMaxAudioFrames[] = "dec.max_af";
inline constexpr int kDefaultMaxVideoFrames = 8;
inline constexpr int kDefaultMaxAudioFrames = 500;

}  // namespace tolk
