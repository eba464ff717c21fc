#pragma once

#include <cstdint>
#include <functional>

namespace nimbic {

class GsScene;

// Owns a media core raw NV12 output of a scene (a plain object). Move-only: destroy() or the destructor
// deletes it exactly once. Confined to the thread that made it (the export thread).
class GsOutputRaw {
  public:
    // One frame, synchronously inside GsDevice::outputFrame on the calling thread: the luma plane and its
    // row stride, the interleaved chroma plane and its stride, width, height and the pts given to the step.
    // The planes are valid only during the call. What the handler throws is logged; the step goes on.
    using FrameHandler = std::function<void(const std::uint8_t* dataY, std::int32_t strideY,
                                            const std::uint8_t* dataUV, std::int32_t strideUV,
                                            std::uint32_t width, std::uint32_t height, std::int64_t pts)>;

    // The output holds its own reference on the scene. Holds nothing (handle 0) when the media core refused
    // the size (a side above the device's limit).
    static GsOutputRaw create(const GsScene& scene, std::uint32_t width, std::uint32_t height);
    explicit GsOutputRaw(std::int64_t handle) noexcept : handle_(handle) {}
    GsOutputRaw(GsOutputRaw&& other) noexcept;
    GsOutputRaw& operator=(GsOutputRaw&& other) noexcept;
    GsOutputRaw(const GsOutputRaw&) = delete;
    GsOutputRaw& operator=(const GsOutputRaw&) = delete;
    ~GsOutputRaw();

    std::int64_t handle() const noexcept { return handle_; }

    // Starts direct delivery to the handler: frames arrive inside GsDevice::outputFrame on the calling
    // thread only (the media core runs an output only in the steps of the thread that started it). False
    // when the media core refused the start (no engine output behind the handle, or none at all); the
    // thread's handler slot is then left as it was. The handler slot belongs to the thread: starting
    // another output replaces it, and stopping any output empties it.
    [[nodiscard]] bool start(FrameHandler handler) const;
    void stop() const;
    void destroy();

  private:
    std::int64_t handle_ = 0;
};

}  // namespace nimbic
