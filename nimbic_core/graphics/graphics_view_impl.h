#pragma once

#include "graphics/graphics_view.h"
#include "graphics/mutex.h"

// State every backend view shares. Lock order (each taken alone, never nested here): size_mutex_,
// color_mutex_, callback_mutex_; all nest inside the engine context lock.
class GraphicsViewImpl : public GraphicsView {
  public:
    GraphicsViewImpl(unsigned width, unsigned height);

    void Attach(DrawCallback* callback) override;
    void Detach() override;
    bool BindRenderTarget() override;
    void UnbindRenderTarget() override;
    // The requested size: a Resize shows at once here and takes effect at the next Draw.
    unsigned width() const override;
    unsigned height() const override;
    void Resize(unsigned width, unsigned height) override;
    void SetBackgroundColor(float r, float g, float b, float a) override;
    // Copies the requested size into the drawn size, then runs the callback under the callback lock.
    void Draw() override;
    void SetPresentationTime(int64_t) override {}
    GraphicsTexture* frame_buffer_texture() override { return nullptr; }

  protected:
    struct Color {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    };
    Color background_color() const;

    // The size of the current draw; written and read on the frame-step thread under the engine lock.
    unsigned draw_width_;
    unsigned draw_height_;
    unsigned width_;   // guarded by size_mutex_
    unsigned height_;  // guarded by size_mutex_
    mutable Mutex size_mutex_;
    Color color_;  // guarded by color_mutex_
    mutable Mutex color_mutex_;
    DrawCallback* callback_ = nullptr;  // guarded by callback_mutex_
    Mutex callback_mutex_;
};
