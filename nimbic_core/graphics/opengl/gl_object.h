#pragma once

class GraphicsContextGL;

// Base of every OpenGL object of the engine: the one engine GL context it belongs to (not owned; null
// makes every operation that needs GL answer false or do nothing).
class GLObject {
  public:
    explicit GLObject(GraphicsContextGL* context) : context_(context) {}
    virtual ~GLObject() = default;

    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    GraphicsContextGL* context() const { return context_; }

  private:
    GraphicsContextGL* const context_;
};
