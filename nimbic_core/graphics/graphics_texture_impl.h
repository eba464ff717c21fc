#pragma once

#include <atomic>

#include "graphics/graphics_texture.h"

// State every backend texture shares: its size (both sides at least 1) and rotation in radians.
class GraphicsTextureImpl : public GraphicsTexture {
  public:
    // A side of 0 is raised to 1; the device's factories refuse such requests before they get here.
    GraphicsTextureImpl(unsigned width, unsigned height)
        : width_(width ? width : 1), height_(height ? height : 1) {}

    bool BindShaderResource(int) override { return false; }
    void ReleaseShaderResource() override {}
    bool BindRenderTarget() override { return false; }
    void ReleaseRenderTarget() override {}
    bool BindReadFrameBuffer() override { return false; }
    void ReleaseReadFrameBuffer() override {}
    void Update(GraphicsFrame&&) override {}
    void Update(const uint8_t*, unsigned) override {}
    void Update(const uint8_t*, unsigned, GraphicsRowOrder) override {}
    void Update(void*) override {}
    unsigned width() const override { return width_; }
    unsigned height() const override { return height_; }
    void SetRotation(float rotation) override { rotation_.store(rotation, std::memory_order_relaxed); }
    float rotation() const override { return rotation_.load(std::memory_order_relaxed); }
    void* native_obj() override;

  protected:
    unsigned width_;
    unsigned height_;
    std::atomic<float> rotation_{0.0f};
};
