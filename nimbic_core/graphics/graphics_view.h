#pragma once

#include <cstdint>

class GraphicsTexture;

// A render target shown to the user (off-screen frame-buffer view, or a window view).
class GraphicsView {
  public:
    // Implemented by the public view object; called under the view's callback lock.
    class DrawCallback {
      public:
        virtual ~DrawCallback() = default;
        virtual void Draw() = 0;
    };

    virtual ~GraphicsView() = default;
    virtual void Attach(DrawCallback* callback) = 0;
    virtual void Detach() = 0;
    virtual bool BindRenderTarget() = 0;
    virtual void UnbindRenderTarget() = 0;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    virtual void Resize(unsigned width, unsigned height) = 0;
    virtual void SetBackgroundColor(float r, float g, float b, float a) = 0;
    virtual void Draw() = 0;
    virtual void SetPresentationTime(int64_t time) = 0;
    virtual GraphicsTexture* frame_buffer_texture() = 0;
};
