#pragma once

#include <deque>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace ff {

// Repairs missing frame timestamps of one decoder. Before a timestamp arrives it holds the decoded frames
// that lack one; after the repair it holds repaired frames waiting to be handed out. Used by one thread at
// a time (its instance's owner).
class FrameJitter {
  public:
    using FrameList = std::deque<std::shared_ptr<AVFrame>>;
    // Most frames held while waiting for a timestamp.
    static constexpr size_t kMaxHeld = 256;

    FrameJitter() = default;
    ~FrameJitter() = default;
    FrameJitter(const FrameJitter&) = delete;
    FrameJitter& operator=(const FrameJitter&) = delete;

    // Offers a decoded frame: frame itself when it may be handed out (now with a timestamp), or null when
    // the jitter kept its contents (frame is then empty).
    AVFrame* put(AVFrame* frame);
    // The repair step of put: spreads frame's timestamp back over the held frames by its packet
    // duration, then hands out the oldest one in frame.
    void caculate_pts_and_replace(AVFrame* frame, FrameList& frames);

    bool empty() const { return frames_.empty(); }
    size_t size() const { return frames_.size(); }
    // Moves the oldest held frame into out (whose old contents are released); false when none is held.
    bool take_oldest(AVFrame* out);
    void clear() { frames_.clear(); }
    void set_name(const char* name) { name_ = name ? name : ""; }
    const std::string& name() const { return name_; }

  private:
    static std::shared_ptr<AVFrame> adopt(AVFrame* frame);

    FrameList frames_;  // oldest first
    std::string name_;  // the codec's name, for log lines
};

}  // namespace ff
