#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "embedder/task.h"
#include "embeded_plugin/host_handle.h"
#include "embeded_plugin/lottie_frame.h"
#include "nimbic/geometry.h"

namespace cutloom {

// One animation loaded by the host, owned by the Lottie sticker that opened it. Reads on handle 0 answer a
// zero value or none without a call. Dropped without destroy(), it closes the host object without waiting.
// Move-only; on the owner's thread.
class LottieDecoder {
  public:
    // A null answer (the file does not load) gives handle 0; an error answer is raised (HostError).
    static embedder::Task<LottieDecoder> create(std::string path);
    explicit LottieDecoder(std::int64_t handle) : handle_(handle, kClose) {}

    std::int64_t handle() const { return handle_.value(); }
    bool valid() const { return handle_.valid(); }

    // The animation's own size in pixels; the zero size on handle 0, a null answer or any failure.
    embedder::Task<nimbic::Size> size() const;
    // Its length in ms; 0 on handle 0 (no call) or a null answer; an error answer is raised.
    embedder::Task<std::int64_t> duration() const;
    // The frame at pos (0 to 1) as a texture, or none: on handle 0 (no call), a null answer and every
    // failure, "Cancel" for a superseded request included.
    embedder::Task<std::optional<LottieFrame>> readPixel(double pos) const;
    // Sends "destroyLottieDecoder", waits, then the handle is 0 (once: a second destroy sends nothing).
    embedder::Task<void> destroy() { return handle_.closeThenClear(); }

  private:
    static constexpr HostCloseMethod kClose{"destroyLottieDecoder",
                                            &EmbededMethodChannel::destroyLottieDecoder};
    HostHandle handle_;
};

}  // namespace cutloom
