#pragma once

class GraphicsTexture;

// An intermediate picture drawn before the scenes in each frame.
class GraphicsFilter {
  public:
    // Implemented by the public filter object; called under the filter lock.
    class DrawCallback {
      public:
        virtual ~DrawCallback() = default;
        virtual void Draw() = 0;
    };

    virtual ~GraphicsFilter() = default;
    virtual void Attach(DrawCallback* callback) = 0;
    virtual void Detach() = 0;
    virtual void Draw() = 0;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    virtual void Resize(unsigned width, unsigned height) = 0;
    virtual GraphicsTexture* texture() = 0;
};
