#pragma once

#include <cstdint>
#include <memory>

#include "graphics/gs_output_tex.h"

class GraphicsView;

// The surface output of the C interface (offered; nothing in the system creates one): draws each delivered
// texture into an off-screen view of its size. The surface pointer is stored and not used (this platform
// has no native surfaces).
class GsOutputTexToolkit : public GsOutputTex {
  public:
    GsOutputTexToolkit(GsScene* scene, void* surface, uint32_t width, uint32_t height);
    ~GsOutputTexToolkit() override;

    // Creates the view; false without one.
    bool Start() override;
    void Stop() override;
    void OnTexture(GsTexture* texture, uint64_t pts) override;
    GraphicsView* view() const { return view_.get(); }
    void* surface() const { return surface_; }

  private:
    void* const surface_;
    const uint32_t width_;
    const uint32_t height_;
    std::unique_ptr<GraphicsView> view_;  // created by Start, deleted by Stop
};
