#pragma once

#include "graphics/mutex.h"

class GraphicsContext;

// An item of a scene as the engine's tick step sees it. Attach registers it with its context (none when
// created without one); the tick callback is borrowed and always called under mutex_.
class GraphicsItem {
  public:
    class TickCallback {
      public:
        virtual ~TickCallback() = default;
        virtual void OnTick() = 0;
    };

    explicit GraphicsItem(GraphicsContext* context) : context_(context) {}
    virtual ~GraphicsItem() = default;

    GraphicsItem(const GraphicsItem&) = delete;
    GraphicsItem& operator=(const GraphicsItem&) = delete;

    // Stores the callback, then registers with the context (item lock released before the context lock).
    void Attach(TickCallback* callback);
    // Unregisters first, then clears the callback; returns after a running tick has finished.
    void Detach();
    void Tick();

    GraphicsContext* context() const { return context_; }

  private:
    GraphicsContext* const context_;
    TickCallback* callback_ = nullptr;  // guarded by mutex_
    Mutex mutex_;
};
