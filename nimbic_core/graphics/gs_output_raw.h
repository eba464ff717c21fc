#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/gs_frame.h"

class GraphicsOutputRaw;
class GsDevice;
class GsOnOutputRaw;
class GsScene;

// Delivers a scene's rendered picture as CPU planes once per output step with a non-zero count, while
// started. Holds one reference to its scene and keeps it attached and marked used for its whole life.
//
// Threads: Start/Stop on the caller's thread (they take the engine lock inside the engine output). The
// thread that starts the output owns it: only that thread's output steps run it (see OutputScope), so
// start it on the thread that runs its frame loop and stop it there. Deliveries arrive on that thread in
// direct mode, else on the engine output's worker.
class GsOutputRaw {
  public:
    GsOutputRaw(GsScene* scene, uint32_t width, uint32_t height, GsFormat format, GsDevice* device = nullptr);
    // Stops first (no delivery reaches a half-destroyed output), then deletes the engine output and lets
    // go of the scene.
    virtual ~GsOutputRaw();

    GsOutputRaw(const GsOutputRaw&) = delete;
    GsOutputRaw& operator=(const GsOutputRaw&) = delete;

    // False for an unsupported format ("[GsOutput] unsupported format") and without an engine output.
    virtual bool Start();
    virtual void Stop();
    void SetDirect(bool direct) { direct_.store(direct); }
    // Logs "Output frame: %lld" at Debug level; subclasses deliver the frame.
    virtual void OnFrame(const GsFrame& frame);
    GraphicsOutputRaw* impl() const { return engine_output_.get(); }

  private:
    std::unique_ptr<GraphicsOutputRaw> engine_output_;
    GsScene* scene_ = nullptr;  // one counted reference
    const GsFormat format_;
    std::unique_ptr<GsOnOutputRaw> adapter_;  // present once started until stopped; owner's thread
    std::atomic<bool> direct_{false};
};
