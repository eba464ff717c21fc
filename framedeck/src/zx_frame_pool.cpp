/*
 * Recycles buffers by size to save trips to the system allocator. Sizes are rounded up to
 * multiples of 32, and each rounded size has its own list of idle buffers. A buffer is in the
 * registry while a caller holds it and in a list while idle; malloc and free move it between the
 * two. Memory goes back to the system only through collection(), which takes idle buffers alone.
 */
#include "zx_frame_pool.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "utils/zx_mem.h"
#include "utils/zx_time.h"

namespace zx::mempool {

namespace {

// Idle buffers of one size, in the order they were returned.
struct BufferList {
    struct Entry {
        // Milliseconds of cpu_msec_pts, the same clock collect() compares with.
        int64_t returned_ms;
        void* address;
    };
    std::mutex mutex;
    std::deque<Entry> idle;  // guarded by mutex
};

// Lock order: mutex (the pool), then a BufferList's mutex. malloc and free never hold both.
class FramePoolPrivate {
  public:
    FramePoolPrivate() {
        lists_.max_load_factor(1.0f);
        registry_.max_load_factor(1.0f);
    }

    // The one pool; never destroyed, so buffers may be returned from static destructors.
    static FramePoolPrivate& instance() {
        static FramePoolPrivate* const g_instance = new FramePoolPrivate();
        return *g_instance;
    }

    void* allocate(uint32_t size, uint32_t alignment) {
        // Adding 31 to a larger size would wrap to a tiny one. Otherwise 100 becomes 131 & ~31 =
        // 128, and 0 is raised to 32 below.
        if (size > UINT32_MAX - 31) return nullptr;
        uint32_t rounded = (size + 31u) & ~31u;
        if (rounded == 0) rounded = 32;
        std::shared_ptr<BufferList> list;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto& slot = lists_[rounded];
            if (!slot) slot = std::make_shared<BufferList>();
            // The pointer is copied so that the list can be used after the pool's lock is gone; a
            // slow allocation then holds up only requests of the same size.
            list = slot;
        }
        void* p = nullptr;
        {
            std::lock_guard<std::mutex> lock(list->mutex);
            if (!list->idle.empty()) {
                // The buffer idle for longest goes out first. Its old contents are still in it.
                p = list->idle.front().address;
                list->idle.pop_front();
            } else {
                p = zx::mem::aligned_malloc(rounded, alignment);
            }
        }
        // Registered only after the list's lock is released, which keeps to the lock order. Until
        // the return nobody else has the address.
        if (p) {
            std::lock_guard<std::mutex> lock(mutex_);
            registry_[p] = rounded;
        }
        return p;
    }

    // The registry supplies the size, so the caller passes only the address. Null or an address
    // the pool has not handed out is logged and otherwise ignored.
    void release(void* address) {
        std::shared_ptr<BufferList> list;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = address ? registry_.find(address) : registry_.end();
            if (it != registry_.end()) {
                auto found = lists_.find(it->second);
                if (found != lists_.end()) list = found->second;
                // Removed at once, so a second release finds nothing as long as the address has
                // not been handed out again.
                registry_.erase(it);
            }
        }
        if (!list) {
            fputs("\"[mempool] *warnning* free to pool: bufflist not exist.\"\n", stderr);
            fflush(stderr);
            return;
        }
        std::lock_guard<std::mutex> lock(list->mutex);
        // Stamped under the list's mutex so that every list stays ordered by return time.
        list->idle.push_back({zx::time::cpu_msec_pts(), address});
    }

    // Frees buffers idle for more than `ms` milliseconds, or all idle ones for 0, and returns how
    // many. The pool's lock is held throughout, so allocations and releases wait.
    int collect(uint32_t ms) {
        int count = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t now = zx::time::cpu_msec_pts();
        for (auto& [size, list] : lists_) {
            std::lock_guard<std::mutex> list_lock(list->mutex);
            while (!list->idle.empty()) {
                const BufferList::Entry& head = list->idle.front();
                // The oldest entry is in front, so the first one recent enough ends the list. With
                // `now` at 10000 and `ms` 3000, a return at 6999 is freed and one at 7000 stays.
                if (ms != 0 && head.returned_ms >= now - static_cast<int64_t>(ms)) break;
                zx::mem::aligned_free(head.address);
                list->idle.pop_front();
                ++count;
            }
        }
        return count;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<uint32_t, std::shared_ptr<BufferList>> lists_;  // guarded by mutex_
    std::unordered_map<void*, uint32_t> registry_;                     // guarded by mutex_
};

}  // namespace

void* malloc(uint32_t size, uint32_t alignment) {
    return FramePoolPrivate::instance().allocate(size, alignment);
}

// Inside this namespace an unqualified free or malloc means the pool's function and not the C
// library's.
void free(void* address) {
    FramePoolPrivate::instance().release(address);
}

int collection(uint32_t ms) {
    return FramePoolPrivate::instance().collect(ms);
}

bool is_alignment(const void* address, size_t alignment) {
    return zx::mem::is_aligned(address, alignment);
}

}  // namespace zx::mempool
