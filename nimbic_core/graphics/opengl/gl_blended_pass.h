#pragma once

#include <functional>

class GraphicsContextGL;
class GraphicsTextureGL;

// The colour a pass clears its target to.
struct PassClearColor {
    float r, g, b, a;
};
constexpr PassClearColor kPassOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

// kBeforeRelease ends the pass with glFlush while the target is still bound (views do).
enum class PassFlush { kNone, kBeforeRelease };

// kSkip leaves the target as it stands: the draw clears it itself when it needs to (ClearBoundTarget).
enum class PassClear { kClear, kSkip };

// Clears the bound draw target to `clear`.
void ClearBoundTarget(const PassClearColor& clear);

// One offscreen pass of a scene, filter or view: binds the context and `target` as render target, clears
// it to `clear`, runs `draw` with source-over alpha blending, then releases the target. Nothing is drawn
// when the context or the target cannot be bound.
void DrawBlendedPass(GraphicsContextGL* context, GraphicsTextureGL* target, const PassClearColor& clear,
                     const std::function<void()>& draw, PassFlush flush = PassFlush::kNone,
                     PassClear clearing = PassClear::kClear);
