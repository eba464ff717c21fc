#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/graphics_context.h"

class GLPlaneRows;
class GraphicsContextGL;
class GraphicsTextureGL;

// GraphicsContext::DrawI420OnProcessor for the GL context: an opaque I420 picture lying texel for pixel on
// the whole render target is converted by BgraFromI420Rows and written into the target's texture, instead of
// the slice program's full-target pass, which on Mesa's software rasteriser costs several times the
// conversion. Only where the result is the same bytes: the first draw of each key also draws a test
// picture (random planes of the same sizes) both ways into a scratch target and compares every pixel; a
// key whose pictures differ in any byte (another driver, another rounding) keeps the pass.
//
// Threads: called inside a frame step, with the engine lock held and the context current; every member is
// guarded by the engine lock.
class GLI420OnProcessor {
  public:
    explicit GLI420OnProcessor(GraphicsContextGL* context) : context_(context) {}

    bool Draw(GraphicsTexture* const planes[3], const std::string& key,
              const GraphicsContext::I420Draw& draw);

    // Keys judged so far and how many of them convert on the processor (for tests and the log).
    size_t judged() const { return verdicts_.size(); }
    size_t converted() const;

  private:
    // Whether `draw` gives BgraFromI420Rows's bytes for random planes of the given picture size.
    bool SameAsDraw(unsigned width, unsigned height, const GraphicsContext::I420Draw& draw);
    // The picture of the planes, read back band by band into the context's band ring, converted there on
    // its band workers and written band by band into the texture bound on the active unit; false when
    // memory ran out.
    bool Upload(GLPlaneRows& planes, unsigned width, unsigned height);

    static constexpr size_t kMaxVerdicts = 32;  // distinct placements remembered; more start afresh

    GraphicsContextGL* const context_;
    std::map<std::string, bool> verdicts_;
};
