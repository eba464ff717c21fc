#pragma once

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
    virtual GraphicsTexture* texture() = 0;
};
