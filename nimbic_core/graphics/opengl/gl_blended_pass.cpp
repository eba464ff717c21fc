#include "graphics/opengl/gl_blended_pass.h"

#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/graphics_texture_gl.h"

void ClearBoundTarget(const PassClearColor& clear) {
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    CHECK_GL_ERROR();
    glClear(GL_COLOR_BUFFER_BIT);
    CHECK_GL_ERROR();
}

void DrawBlendedPass(GraphicsContextGL* context, GraphicsTextureGL* target, const PassClearColor& clear,
                     const std::function<void()>& draw, PassFlush flush, PassClear clearing) {
    if (!context) return;
    GLContextBinding binding(context);
    if (!binding.ok()) return;
    if (!target || !target->BindRenderTarget()) return;
    if (clearing == PassClear::kClear) ClearBoundTarget(clear);
    glEnable(GL_BLEND);
    // Colour blends straight alpha; alpha composites "over", so a picture over an opaque ground stays opaque
    // (blending alpha like colour would let the ground show through under every soft edge).
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    CHECK_GL_ERROR();
    draw();
    glDisable(GL_BLEND);
    CHECK_GL_ERROR();
    if (flush == PassFlush::kBeforeRelease) glFlush();
    target->ReleaseRenderTarget();
}
