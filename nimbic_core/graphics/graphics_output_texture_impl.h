#pragma once

#include <cstdint>

#include "graphics/graphics_output_texture.h"
#include "graphics/mutex.h"

class GraphicsScene;

// The generic texture output: the callback under its lock, the scene, the size and the frame duration.
class GraphicsOutputTextureImpl : public GraphicsOutputTexture {
  public:
    GraphicsOutputTextureImpl(GraphicsScene* scene, unsigned width, unsigned height, unsigned fps);

    bool Init() override { return true; }
    void Attach(TextureOutputCallback* callback) override;
    void Detach() override;
    void Output(uint64_t pts, int count) override;

    GraphicsScene* scene() const override { return scene_; }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    uint64_t frame_duration() const { return frame_duration_; }

  protected:
    TextureOutputCallback* callback_ = nullptr;  // guarded by callback_mutex_
    Mutex callback_mutex_;

  private:
    GraphicsScene* const scene_;
    const unsigned width_;
    const unsigned height_;
    const uint64_t frame_duration_;
};
