#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/gs_callbacks.h"
#include "graphics/gs_view_impl.h"
#include "graphics/ref_count_interface.h"

class GraphicsView;

// The view handed out by the C interface (the object created is RefCountedObject<GsViewToolkit>): an
// off-screen view on the default device that, in every display step, runs the process-wide draw hook
// and then presents its picture as a BGRA texture through its present callback.
//
// Threads: Draw runs in the display step on the thread that runs it, under the engine lock; the hook lock
// nests inside the engine lock and serialises hook calls of all views with SetDrawFunction. A view keeps a
// reference on itself for its whole Draw, released after the display step, so the hook (or another
// thread) may drop the last handle while it draws.
class GsViewToolkit : public GsViewImpl, public RefCountInterface {
  public:
    GsViewToolkit(uint32_t width, uint32_t height, GsPresentCallback present, void* user);
    ~GsViewToolkit() override;

    // Sets or clears the process-wide hook; waits for a hook call in progress on another thread.
    static void SetDrawFunction(GsDrawFunction hook);

    void Draw() override;
    void SetUserScale(float scale) { user_scale_.store(scale); }
    float user_scale() const { return user_scale_.load(); }

  private:
    void Present();

    const GsPresentCallback present_;
    void* const user_;
    std::unique_ptr<GraphicsView> conversion_;  // display-step thread only, under the engine lock
    std::atomic<float> user_scale_{1.0f};
};
