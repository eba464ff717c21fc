#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "embedder/event_loop.h"
#include "embedder/export.h"
#include "embedder/lifetime.h"
#include "embedder/pixel_buffer.h"

namespace embedder {

// External textures fed from pixel buffers. Ids start at 1 and are never reused; 0 means no texture.
// markFrameAvailable may be called from any thread (the preview thread, inside its display step) and never
// waits for the GUI thread: it raises a flag and, when none was raised, posts one notification to the UI
// loop, where the frame listeners of the texture run (they fetch the newest frame themselves).
// Owned by the engine and destroyed on the UI thread after the App's shutdown step; producers (texture
// plug-in bridges, fed by the preview thread) must have stopped by then.
class EMBEDDER_API TextureRegistrar {
  public:
    using FrameListener = std::function<void()>;

    explicit TextureRegistrar(std::shared_ptr<EventLoop> uiLoop);
    ~TextureRegistrar();
    TextureRegistrar(const TextureRegistrar&) = delete;
    TextureRegistrar& operator=(const TextureRegistrar&) = delete;

    // Any thread.
    std::int64_t registerTexture(std::shared_ptr<PixelBufferTexture> texture);
    bool unregisterTexture(std::int64_t id);
    bool markFrameAvailable(std::int64_t id);
    std::shared_ptr<PixelBufferTexture> texture(std::int64_t id) const;

    // UI thread. The listener runs on the UI loop after frames were marked available (several marks between
    // two runs give one run). Answers a key for removeFrameListener, 0 for an unknown texture. A listener
    // removed (by anyone, also by another listener of the same notification) is never called again; one
    // added during a notification is first called by the next one.
    std::int64_t addFrameListener(std::int64_t id, FrameListener listener);
    void removeFrameListener(std::int64_t key);

    // UI thread. Lets UI objects that may outlive the registrar at teardown (widgets of a window destroyed
    // after the engine) check that it is still there before they call it.
    LifetimeToken lifetimeToken() const { return lifetime_.token(); }

  private:
    struct Entry;
    void notify(std::int64_t id);  // UI thread

    const std::shared_ptr<EventLoop> uiLoop_;
    mutable std::mutex mutex_;  // held only for map look-ups, never while calling out
    std::map<std::int64_t, std::shared_ptr<Entry>> entries_;  // guarded by mutex_
    std::int64_t nextId_ = 1;                                 // guarded by mutex_
    // key -> (texture, listener); UI thread. Shared so that a running listener may remove itself.
    std::map<std::int64_t, std::pair<std::int64_t, std::shared_ptr<const FrameListener>>> listeners_;
    std::int64_t nextListenerKey_ = 1;  // UI thread
    Lifetime lifetime_;                 // checked by queued notifications, on the UI thread
};

}  // namespace embedder
