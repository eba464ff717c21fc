#pragma once

// Shared pieces of the render tests: the media core started as UI start-up starts it (headless, EGL on Mesa's
// software renderer under scripts/test.sh), a GUI loop on the test thread, and a record of the media core
// calls a preview thread makes, taken through that thread's binding tables (the counted functions forward
// to the real ones; handleFilter can be made to fail on chosen ticks).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "detail/thread_binding.h"
#include "embedder/run_loop.h"
#include "embedder/task.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"

namespace rendertest {

inline bool& deviceReady() {
    static bool ready = false;
    return ready;
}

// The GUI thread's start-up: bind the media core, then create the one device.
class MediaCoreEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        nimbic::NimbicCore::ensureInitialized();
        deviceReady() = nimbic::GsDevice::createGsDevice();
    }
};

class MediaCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!deviceReady()) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
    }
};

// Runs a RunLoop on the test thread (the GUI thread of these tests) until finish() or a time limit.
class LoopRunner {
  public:
    LoopRunner() : loop_(embedder::RunLoop::create()) {}
    ~LoopRunner() { loop_->shutdown(); }

    const std::shared_ptr<embedder::RunLoop>& loop() const { return loop_; }

    // Runs start on the loop, then the loop until finish(); answers false on time-out.
    bool run(std::function<void()> start, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        auto active = std::make_shared<bool>(true);
        timedOut_ = false;
        loop_->post(std::move(start));
        loop_->postDelayed(limit, [this, active] {
            if (!*active) return;
            timedOut_ = true;
            loop_->quit();
        });
        loop_->run();
        *active = false;
        return !timedOut_;
    }
    // Runs a coroutine on the loop to its end; answers false on time-out.
    bool runTask(std::function<embedder::Task<void>()> body,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return run(
            [this, body = std::move(body)] {
                [](LoopRunner* runner, std::function<embedder::Task<void>()> task) -> embedder::Task<void> {
                    co_await task();
                    runner->finish();
                }(this, body)
                                                                                          .detach();
            },
            limit);
    }
    void finish() { loop_->quit(); }

  private:
    std::shared_ptr<embedder::RunLoop> loop_;
    bool timedOut_ = false;
};

// What one preview thread asked of the media core. One preview thread counts at a time (reset() between).
struct CoreCalls {
    std::atomic<int> enter{0}, leave{0};
    std::atomic<int> handleFilter{0}, drawDisplay{0};
    std::atomic<int> texturesMade{0}, texturesReleased{0};
    std::atomic<int> sceneGets{0}, scenesTaken{0}, scenesReleased{0};
    std::atomic<int> itemsTaken{0}, itemsReleased{0};
    std::atomic<int> viewsReleased{0};
    // The tick the thread is in: the number of waits it has finished (set by the test's wait).
    std::atomic<int> tick{0};

    std::mutex mutex;
    std::vector<int> drawTicks;  // guarded by mutex: the tick of every completed display step
    std::set<int> failFilterAt;  // guarded by mutex: ticks whose filter step throws

    void reset() {
        for (std::atomic<int>* counter :
             {&enter, &leave, &handleFilter, &drawDisplay, &texturesMade, &texturesReleased, &sceneGets,
              &scenesTaken, &scenesReleased, &itemsTaken, &itemsReleased, &viewsReleased, &tick})
            *counter = 0;
        std::lock_guard lock(mutex);
        drawTicks.clear();
        failFilterAt.clear();
    }
    std::vector<int> draws() {
        std::lock_guard lock(mutex);
        return drawTicks;
    }

    // Every reference the thread took was released, and the device lock as often as it was taken.
    void expectAllReleased() const {
        EXPECT_EQ(enter.load(), leave.load()) << "device lock";
        EXPECT_EQ(texturesMade.load(), texturesReleased.load()) << "textures";
        EXPECT_EQ(scenesTaken.load(), scenesReleased.load()) << "scene references";
        EXPECT_EQ(itemsTaken.load(), itemsReleased.load()) << "item references";
        // The hook gets one view reference per call, and the render context asks each view once for its
        // scene.
        EXPECT_EQ(viewsReleased.load(), sceneGets.load()) << "view references of the draw hook";
    }
};

inline CoreCalls& coreCalls() {
    static CoreCalls calls;
    return calls;
}

// The real functions behind the counted ones (the same addresses on every thread).
struct RealCore {
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
    void (*handleFilter)() = nullptr;
    void (*drawDisplay)() = nullptr;
    void* (*createTexture)(const std::uint8_t*, std::uint32_t, int, std::uint32_t, std::uint32_t) = nullptr;
    void (*destroyTexture)(void*) = nullptr;
    void* (*viewGetScene)(void*) = nullptr;
    void (*destroyScene)(void*) = nullptr;
    std::uint32_t (*sceneGetItems)(void*, void**, std::uint32_t) = nullptr;
    void (*destroyItem)(void*) = nullptr;
    void (*destroyView)(void*) = nullptr;
};

inline RealCore& realCore() {
    static RealCore real;
    return real;
}

template <typename Fn>
void resolve(Fn*& slot, const nimbic::detail::LookupFunction& lookup, const char* name) {
    slot = reinterpret_cast<Fn*>(lookup(name));
}

// The preview thread's binding step in these tests: bind as the App does, then route the counted functions
// of this thread through coreCalls().
inline void bindCountingCoreCalls() {
    nimbic::NimbicCore::ensureInitialized();
    nimbic::detail::ThreadBinding& binding = nimbic::detail::threadBinding();
    const nimbic::detail::LookupFunction real = binding.coreLookup;
    RealCore& r = realCore();
    resolve(r.enter, real, "gsDeviceEnter");
    resolve(r.leave, real, "gsDeviceLeave");
    resolve(r.handleFilter, real, "gsDeviceHandleFilter");
    resolve(r.drawDisplay, real, "gsDeviceDrawDisplay");
    resolve(r.createTexture, real, "createGsTexture");
    resolve(r.destroyTexture, real, "destroyGsTexture");
    resolve(r.viewGetScene, real, "gsViewGetScene");
    resolve(r.destroyScene, real, "destroyGsScene");
    resolve(r.sceneGetItems, real, "gsSceneGetItems");
    resolve(r.destroyItem, real, "destroyGsItem");
    resolve(r.destroyView, real, "destroyGsView");

    static const std::map<std::string, void*> counted = {
        {"gsDeviceEnter", reinterpret_cast<void*>(+[] {
             ++coreCalls().enter;
             realCore().enter();
         })},
        {"gsDeviceLeave", reinterpret_cast<void*>(+[] {
             ++coreCalls().leave;
             realCore().leave();
         })},
        {"gsDeviceHandleFilter", reinterpret_cast<void*>(+[] {
             CoreCalls& calls = coreCalls();
             ++calls.handleFilter;
             bool fail = false;
             {
                 std::lock_guard lock(calls.mutex);
                 fail = calls.failFilterAt.count(calls.tick.load()) != 0;
             }
             if (fail) throw std::runtime_error("filter step failed");
             realCore().handleFilter();
         })},
        {"gsDeviceDrawDisplay", reinterpret_cast<void*>(+[] {
             realCore().drawDisplay();
             CoreCalls& calls = coreCalls();
             ++calls.drawDisplay;
             std::lock_guard lock(calls.mutex);
             calls.drawTicks.push_back(calls.tick.load());
         })},
        {"createGsTexture",
         reinterpret_cast<void*>(+[](const std::uint8_t* bytes, std::uint32_t stride, int format,
                                     std::uint32_t width, std::uint32_t height) {
             void* texture = realCore().createTexture(bytes, stride, format, width, height);
             if (texture) ++coreCalls().texturesMade;
             return texture;
         })},
        {"destroyGsTexture", reinterpret_cast<void*>(+[](void* texture) {
             if (texture) ++coreCalls().texturesReleased;
             realCore().destroyTexture(texture);
         })},
        {"gsViewGetScene", reinterpret_cast<void*>(+[](void* view) {
             ++coreCalls().sceneGets;
             void* scene = realCore().viewGetScene(view);
             if (scene) ++coreCalls().scenesTaken;
             return scene;
         })},
        {"destroyGsScene", reinterpret_cast<void*>(+[](void* scene) {
             if (scene) ++coreCalls().scenesReleased;
             realCore().destroyScene(scene);
         })},
        {"gsSceneGetItems", reinterpret_cast<void*>(+[](void* scene, void** items, std::uint32_t max) {
             const std::uint32_t written = realCore().sceneGetItems(scene, items, max);
             if (items) coreCalls().itemsTaken += static_cast<int>(written);
             return written;
         })},
        {"destroyGsItem", reinterpret_cast<void*>(+[](void* item) {
             if (item) ++coreCalls().itemsReleased;
             realCore().destroyItem(item);
         })},
        {"destroyGsView", reinterpret_cast<void*>(+[](void* view) {
             if (view) ++coreCalls().viewsReleased;
             realCore().destroyView(view);
         })},
    };
    const nimbic::detail::LookupFunction counting = [real](const char* symbol) -> void* {
        const auto found = counted.find(symbol);
        return found != counted.end() ? found->second : real(symbol);
    };
    for (nimbic::detail::TableBinding& table : binding.tables)
        table.lookup = counting;
}

}  // namespace rendertest
