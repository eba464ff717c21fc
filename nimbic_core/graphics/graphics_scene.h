#pragma once

#include <functional>

class GraphicsTexture;

// The composited picture of a scene. AddRef/ReleaseRef count users that show the scene (views, outputs);
// that use count is separate from the object's lifetime.
class GraphicsScene {
  public:
    // Implemented by the public scene object; called under the scene lock.
    class DrawCallback {
      public:
        virtual ~DrawCallback() = default;
        virtual void Draw() = 0;
        // Draws after running `clear_ground`, which a draw that paints every pixel of the target opaquely
        // may leave out (llvmpipe writes a clear out as a whole picture of its own). The decision and the
        // draw must rest on the same view of what is drawn.
        virtual void DrawOnGround(const std::function<void()>& clear_ground) {
            clear_ground();
            Draw();
        }
    };

    virtual ~GraphicsScene() = default;
    virtual void Attach(DrawCallback* callback) = 0;
    virtual void Detach() = 0;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    virtual void Draw() = 0;
    virtual unsigned AddRef() = 0;
    virtual unsigned ReleaseRef() = 0;
    virtual bool HasRef() const = 0;
    // The number of users right now.
    virtual unsigned use_count() const = 0;
    // The picture of the last draw. Its size is the scene's, or smaller while only views show the scene
    // (see RequestShownSize); positions and sizes of items stay in scene pixels either way.
    virtual GraphicsTexture* texture() = 0;
    // A view will show the picture at width x height view pixels. While no output reads the scene, the
    // next draw composes at the largest size asked for since the last draw, never above the scene's size
    // (a picture shrunk for a preview is not composed at full size first); without a request it keeps the
    // size it had.
    virtual void RequestShownSize(unsigned width, unsigned height) = 0;
    // Whether texture() holds a composition: every pixel is opaque then (the ground is opaque black and
    // every item blends over it), so drawing the picture needs no blending.
    virtual bool picture_opaque() const = 0;
};
