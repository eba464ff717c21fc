#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/graphics_scene.h"
#include "graphics/mutex.h"

// State every backend scene shares: its size, the use count and the draw callback. The scene lock nests
// inside the engine context lock.
class GraphicsSceneImpl : public GraphicsScene {
  public:
    GraphicsSceneImpl(unsigned width, unsigned height) : width_(width), height_(height) {}

    void Attach(DrawCallback* callback) override;
    void Detach() override;
    unsigned width() const override { return width_; }
    unsigned height() const override { return height_; }
    // DrawOnGround with no ground to clear.
    void Draw() override;
    // The callback's DrawOnGround, under the scene lock; without a callback only the ground is cleared.
    void DrawOnGround(const std::function<void()>& clear_ground);
    unsigned AddRef() override;
    unsigned ReleaseRef() override;
    bool HasRef() const override;
    unsigned use_count() const override { return use_count_.load(); }
    GraphicsTexture* texture() override { return nullptr; }
    void RequestShownSize(unsigned width, unsigned height) override;
    bool picture_opaque() const override { return false; }

  protected:
    // The largest shown size asked for since the last call, capped at the scene's size; (0, 0) when none.
    void TakeShownSize(unsigned* width, unsigned* height);

    const unsigned width_;
    const unsigned height_;
    std::atomic<uint32_t> use_count_{0};
    // Views (display step) ask, the draw (output step) takes: both run under the engine lock, but
    // gsViewDrawScene may be called from any rendering thread, so the maxima are kept lock-free. A race
    // costs one draw at the other size, never a wrong picture.
    std::atomic<unsigned> requested_width_{0};
    std::atomic<unsigned> requested_height_{0};
    DrawCallback* callback_ = nullptr;  // guarded by mutex_
    Mutex mutex_;
};
