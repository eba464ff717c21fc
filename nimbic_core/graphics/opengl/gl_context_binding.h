#pragma once

#include "graphics/opengl/graphics_context_gl.h"

// Brackets GL work outside a draw with BindContext / UnbindContext: unbinds at scope end only when this
// binding made the context current, so nested bindings inside one frame step share the outer one.
class GLContextBinding {
  public:
    explicit GLContextBinding(GraphicsContextGL* context)
        : context_(context), state_(context ? context->BindContext() : -1) {}
    ~GLContextBinding() {
        if (state_ == 1) context_->UnbindContext();
    }

    GLContextBinding(const GLContextBinding&) = delete;
    GLContextBinding& operator=(const GLContextBinding&) = delete;

    // False when the context could not be made current: no GL call may follow.
    bool ok() const { return state_ != -1; }
    int state() const { return state_; }

  private:
    GraphicsContextGL* const context_;
    const int state_;
};
