#pragma once

#include <memory>
#include <string>

#include "ff_codes.h"
#include "ffdecoder.h"
#include "framedeck_api.h"

namespace ff {

// A decoder with a playback speed, a filter text applied to every decoded frame and, for video, reverse
// playback. Speed maps request times onto source times (times x trunc(speed x 100) / 100); for audio a
// tempo filter brings the source samples back to the requested duration. Reverse playback asks for the
// stream duration minus the requested time.
//
// The setters are meant for an opened decoder and change nothing without a recorded stream. They may be
// called from any thread, also while requests run: the filter set changes under the decoder mutex and the
// settings under their own mutex (lock order: decoder mutex, then the settings' mutex).
class FRAMEDECK_API FFDecoder2 : public FFDecoder {
  public:
    FFDecoder2();
    // Stops the asynchronous helper first, so no task dispatches to this class while it goes away.
    ~FFDecoder2() override;

    // Speeds from 0.5 to 3.0 inclusive; anything else is refused with one error line.
    bool setSpeed(double s);
    double speed() const;
    // The caller's filter text (FFmpeg filter-graph syntax); null counts as empty.
    bool setFilters(const char* f);
    // Opens the decoder's filter set with text, or closes it for an empty or null text.
    bool pri_setFilters(const char* text);
    // Video only; for other streams one line on standard error and nothing changes.
    void setRevert(bool on);

    std::shared_ptr<VFrameCtx> pri_getVideoFrame(const RequireVideoFrame& req, int serial) override;
    std::shared_ptr<AFrameCtx> pri_getAudioFrame(const RequireAudioFrame& req, int serial) override;

  private:
    struct Settings;
    Settings* settings_;  // owned
};

// The filter text for a stream: "atempo=<speed with six decimals>" for audio at a speed other than 1,
// then the caller's filters (unless empty, "null" or "anull"), joined by ", ". Numbers are written with
// a '.' whatever the C locale.
FRAMEDECK_API std::string combineFilters(StreamType type, const std::string& filters, double speed);

}  // namespace ff
