#include "frame_jitter.h"

#include "utils/logger.h"

namespace ff {

std::shared_ptr<AVFrame> FrameJitter::adopt(AVFrame* frame) {
    AVFrame* held = av_frame_alloc();
    if (held == nullptr) return nullptr;
    av_frame_move_ref(held, frame);
    return std::shared_ptr<AVFrame>(held, [](AVFrame* f) { av_frame_free(&f); });
}

AVFrame* FrameJitter::put(AVFrame* frame) {
    if (frame->pts == AV_NOPTS_VALUE) {
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
            std::shared_ptr<AVFrame> held = adopt(frame);
            if (held == nullptr) return nullptr;  // out of memory: the frame is dropped
            frames_.push_back(std::move(held));
            if (frames_.size() >= 10) {
                TOLK_LOG("zx", tolk::TOLK_ERROR, "\"Pts lost... Jitter['%s'] cached more frames, n=%d\"\n",
                         name_.c_str(), static_cast<int>(frames_.size()));
            }
            // A stream that never carries a timestamp would otherwise be held whole in memory: past the
            // bound the oldest frame goes out unrepaired.
            if (frames_.size() > kMaxHeld) {
                take_oldest(frame);
                return frame;
            }
            return nullptr;
        }
        frame->pts = frame->best_effort_timestamp;
    }
    if (frames_.empty()) return frame;
    caculate_pts_and_replace(frame, frames_);
    return frame;
}

void FrameJitter::caculate_pts_and_replace(AVFrame* frame, FrameList& frames) {
    const int64_t n = static_cast<int64_t>(frames.size());
    const int64_t d = frame->pkt_duration;
    int64_t t = frame->pts - n * d;
    for (auto& f : frames) {
        f->pts = t;
        f->best_effort_timestamp = t;
        t += d;
    }
    std::shared_ptr<AVFrame> held = adopt(frame);
    if (held != nullptr) {
        frames.push_back(std::move(held));
    } else {
        av_frame_unref(frame);  // out of memory: the newest frame is dropped
    }
    av_frame_move_ref(frame, frames.front().get());
    frames.pop_front();
}

bool FrameJitter::take_oldest(AVFrame* out) {
    if (frames_.empty()) return false;
    av_frame_unref(out);
    av_frame_move_ref(out, frames_.front().get());
    frames_.pop_front();
    return true;
}

}  // namespace ff
