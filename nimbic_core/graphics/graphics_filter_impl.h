#pragma once

#include <atomic>

#include "graphics/graphics_filter.h"
#include "graphics/mutex.h"

// State every backend filter shares. The filter lock nests inside the engine context lock.
class GraphicsFilterImpl : public GraphicsFilter {
  public:
    GraphicsFilterImpl(unsigned width, unsigned height) : width_(width), height_(height) {}

    void Attach(DrawCallback* callback) override;
    void Detach() override;
    void Draw() override;
    unsigned width() const override { return width_.load(std::memory_order_relaxed); }
    unsigned height() const override { return height_.load(std::memory_order_relaxed); }
    // Changes the reported size only (no lock, as the size is read alone).
    void Resize(unsigned width, unsigned height) override;
    GraphicsTexture* texture() override;

  protected:
    std::atomic<unsigned> width_;
    std::atomic<unsigned> height_;
    DrawCallback* callback_ = nullptr;  // guarded by mutex_
    Mutex mutex_;
};
