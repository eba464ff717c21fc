#pragma once

#include <functional>

class GraphicsContextGL;
class GraphicsTextureGL;

// One offscreen pass of a scene or filter: binds the context and `target` as render target, clears it to
// opaque black, runs `draw` with source-over alpha blending, then releases the target. Nothing is drawn
// when the context or the target cannot be bound.
void DrawBlendedPass(GraphicsContextGL* context, GraphicsTextureGL* target,
                     const std::function<void()>& draw);
