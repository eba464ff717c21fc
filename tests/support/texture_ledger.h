#pragma once

// The texture ledger of the tests that watch the media core's textures. The test program is linked with
// --wrap for createGsTexture and destroyGsTexture (one program includes this header once), so every texture
// made and every release passes through here on its way to the real media core. The ledger knows which
// textures are live and can hold the next upload: the uploading worker then waits inside its request, which
// makes single-slot rules observable.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace test_tools {

// --- the texture ledger ----------------------------------------------------------------------------------

// One createGsTexture or createGsTextureBottomUp call.
struct Upload {
    int format = -1;
    std::uint32_t stride = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bottomUp = false;  // rows handed over bottom row first
};

class TextureLedger {
  public:
    static TextureLedger& instance() {
        static TextureLedger ledger;
        return ledger;
    }

    // The next upload (on any thread) waits before it reaches the media core until release().
    void holdNextUpload() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
        held_ = false;
    }
    // Waits until an upload is held; false on time-out.
    bool waitHeld(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        holdNext_ = false;
        held_ = false;
        changed_.notify_all();
    }

    std::size_t live() const {
        std::lock_guard lock(mutex_);
        return live_.size();
    }
    std::optional<Upload> upload(std::int64_t texture) const {
        std::lock_guard lock(mutex_);
        auto it = live_.find(texture);
        if (it == live_.end()) return std::nullopt;
        return it->second;
    }
    // Releases of handles that were not live (never made here, or released twice).
    int strayReleases() const {
        std::lock_guard lock(mutex_);
        return strays_;
    }

    void* create(const std::uint8_t* bytes, std::uint32_t stride, int format, std::uint32_t width,
                 std::uint32_t height, bool bottomUp);
    void destroy(void* texture);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false;                // guarded by mutex_
    bool held_ = false;                    // guarded by mutex_
    std::map<std::int64_t, Upload> live_;  // guarded by mutex_
    int strays_ = 0;                       // guarded by mutex_
};

inline std::int64_t textureId(void* texture) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(texture));
}

inline void* texturePointer(std::int64_t id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

}  // namespace test_tools

extern "C" void* __real_createGsTexture(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                        std::uint32_t width, std::uint32_t height);
extern "C" void* __real_createGsTextureBottomUp(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                                std::uint32_t width, std::uint32_t height);
extern "C" void __real_destroyGsTexture(void* texture);

inline void* test_tools::TextureLedger::create(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                               std::uint32_t width, std::uint32_t height, bool bottomUp) {
    {
        // The uploading thread (a decoder's worker) waits here while the test holds it.
        std::unique_lock lock(mutex_);
        if (holdNext_) {
            holdNext_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
        }
    }
    void* texture = bottomUp ? __real_createGsTextureBottomUp(bytes, stride, format, width, height)
                             : __real_createGsTexture(bytes, stride, format, width, height);
    std::lock_guard lock(mutex_);
    live_[textureId(texture)] = Upload{format, stride, width, height, bottomUp};
    return texture;
}

inline void test_tools::TextureLedger::destroy(void* texture) {
    {
        std::lock_guard lock(mutex_);
        if (live_.erase(textureId(texture)) == 0) ++strays_;
    }
    __real_destroyGsTexture(texture);
}

extern "C" void* __wrap_createGsTexture(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                        std::uint32_t width, std::uint32_t height) {
    return test_tools::TextureLedger::instance().create(bytes, stride, format, width, height, false);
}

extern "C" void* __wrap_createGsTextureBottomUp(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                                std::uint32_t width, std::uint32_t height) {
    return test_tools::TextureLedger::instance().create(bytes, stride, format, width, height, true);
}

extern "C" void __wrap_destroyGsTexture(void* texture) {
    test_tools::TextureLedger::instance().destroy(texture);
}
