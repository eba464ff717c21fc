#pragma once

#include <cstdint>

namespace nimbic {

// Owns a media core time-stretch controller for 44,100 Hz stereo 16-bit samples; samples go in and out
// through SoundTouchControllerFFI with handle(). There is no destroy: the destructor deletes it. Move-only;
// confined to its thread (the export thread).
class SoundTouchController {
  public:
    // Tempo in percent: 150 plays 1.5 times as fast at the same pitch. Holds nothing (handle 0) for a tempo
    // of 0, which the media core refuses.
    static SoundTouchController create(std::uint32_t tempoPercent);
    explicit SoundTouchController(std::int64_t handle) noexcept : handle_(handle) {}
    SoundTouchController(SoundTouchController&& other) noexcept;
    SoundTouchController& operator=(SoundTouchController&& other) noexcept;
    SoundTouchController(const SoundTouchController&) = delete;
    SoundTouchController& operator=(const SoundTouchController&) = delete;
    ~SoundTouchController();

    std::int64_t handle() const noexcept { return handle_; }

  private:
    void release() noexcept;

    std::int64_t handle_ = 0;
};

}  // namespace nimbic
