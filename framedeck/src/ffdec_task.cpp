#include "ffdec_task.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "ff_tools.h"
#include "ffdec_instance.h"
#include "movie_ctx.h"
#include "utils/data.h"
#include "utils/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

namespace ff {

namespace {

constexpr int kMaxReseeks = 5;
constexpr int kMaxTries = 4;
constexpr int64_t kNoFrameTs = -111111;

int64_t best_effort(const AVFramePtr& f) {
    return f->best_effort_timestamp;
}

}  // namespace

AVFramePtr make_shared_frame() {
    AVFrame* f = av_frame_alloc();
    if (f == nullptr) return nullptr;
    return AVFramePtr(f, [](AVFrame* p) { av_frame_free(&p); });
}

// State of one job's decoding loop.
struct FFDec_Task::Decoding {
    int64_t t = 0;
    int64_t target = 0;
    bool seek_pending = false;
    // A seek of this job reached the stream start: the first frame it decodes must be the stream's first.
    bool from_start = false;
    bool reopened = false;  // the job read the stream once more from a fresh open
    // Set while the job skips unreferenced frames on its way to t: every frame from here on is decoded,
    // frames before it may be missing, so none of those enters the cache.
    int64_t whole_from = AV_NOPTS_VALUE;
    std::atomic<bool>* cancel = nullptr;
    Ts_ROUND rounding = kAtOrBefore;
    AVPacket* pkt = nullptr;
};

FFDec_Task::FFDec_Task() = default;

FFDec_Task::~FFDec_Task() {
    close();
    av_packet_free(&pkt_);
    stream_ = nullptr;
}

bool FFDec_Task::open(const StreamCtx* s, int32_t kept_limit, int32_t threads) {
    if (s == nullptr) return false;
    if (instance_ != nullptr) return true;
    stream_ = s;
    const int32_t num = static_cast<int32_t>(s->time_base.num);
    const int32_t den = static_cast<int32_t>(s->time_base.den);
    const double second = num != 0 ? static_cast<double>(den) / static_cast<double>(num) : 0.0;
    // A time base finer than a second is the rule; guard the step back against a broken one.
    one_second_ = second >= 1.0 ? static_cast<int64_t>(second) : 1;
    instance_ = new Instance();
    threads_ = threads;
    if (!instance_->open(s->movie->path.c_str(), s->index, threads)) {
        delete instance_;
        instance_ = nullptr;
        return false;
    }
    const bool video = s->type == kStreamVideo;
    std::snprintf(name, sizeof(name), video ? "video-%u" : "audio-%u", id);
    const tolk::Value limit =
        tolk::Data::instance()->data(video ? tolk::kKeyMaxVideoFrames : tolk::kKeyMaxAudioFrames,
                                     tolk::Value(static_cast<int64_t>(video ? tolk::kDefaultMaxVideoFrames
                                                                            : tolk::kDefaultMaxAudioFrames)));
    max_cached_ = static_cast<int32_t>(limit.toInt());
    if (kept_limit > 0) max_cached_ = std::min(max_cached_, kept_limit);
    lookahead_s_ = video ? 2 : 8;
    fresh_ = true;
    return true;
}

void FFDec_Task::close() {
    delete instance_;
    instance_ = nullptr;
    drop_cache();
}

bool FFDec_Task::is_opened() {
    return stream_ != nullptr && instance_ != nullptr && instance_->is_open();
}

AVFramePtr FFDec_Task::get_frame(int64_t t, bool locked, std::atomic<bool>* cancel, Ts_ROUND rounding) {
    return pri_get_frame(t, locked, cancel, rounding);
}

AVFramePtr FFDec_Task::do_job(int64_t t, bool locked, std::atomic<bool>* cancel, bool rounding) {
    return pri_get_frame(t, locked, cancel, rounding ? kAfter : kAtOrBefore);
}

AVFramePtr FFDec_Task::pri_get_frame(int64_t t, bool locked, std::atomic<bool>* cancel, Ts_ROUND rounding) {
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (locked)
        lock = std::unique_lock<std::mutex>(mutex, std::adopt_lock);
    else
        lock.lock();
    last_pos_ = t;
    AVFramePtr answer = run_job(t, cancel, rounding);
    if (answer && answer->pts != AV_NOPTS_VALUE) last_pos_ = answer->pts;
    // The job's last act, on every road: schedulers waiting for this worker re-examine it.
    busy = false;
    last_use = now_seconds();
    cond.notify_all();
    lock.unlock();
    return answer;
}

AVFramePtr FFDec_Task::run_job(int64_t t, std::atomic<bool>* cancel, Ts_ROUND rounding) {
    if (instance_ == nullptr || broken_) return nullptr;
    if (reopen_due_ && !reopen()) return nullptr;
    Decoding job;
    job.t = t;
    job.target = t > 0 ? t : 0;
    job.cancel = cancel;
    job.rounding = rounding;

    bool seek = false;
    if (stream_->type == kStreamVideo && stream_->still_image) {
        if (!cache_.empty()) return cache_.front();
    } else if (cache_.empty()) {
        seek = true;
    } else if (!at_start_ && cache_.front()->pts > t) {
        drop_cache();
        seek = true;
    } else if (eof_ || cache_.back()->pts + lookahead_s_ * one_second_ >= t) {
        if (AVFramePtr hit = get_frame_from_cache(t, rounding)) return hit;
    } else {
        drop_cache();
        seek = true;
    }
    // A worker that has decoded nothing yet stands at the stream start: a t within the look-ahead window of
    // the start is reached by decoding forward. This also keeps packets that a seek to the start would skip
    // (an AAC stream's priming packet before timestamp 0), so the first frames decode as in a full decode.
    if (seek && fresh_) {
        const int64_t start = stream_->start_time > 0 ? stream_->start_time : 0;
        if (t <= start + lookahead_s_ * one_second_) {
            seek = false;
            at_start_ = true;
        }
    }
    fresh_ = false;
    if (seek) {
        instance_->seek(job.target, true);
        if (t > 0) {
            job.seek_pending = true;
            // A jump decodes from the key frame before t; the frames on the way that nothing refers to
            // are skipped, except the last few before t, which the cache keeps for steps back. Not past the
            // stream's end, where no frame is that close to t.
            const int64_t start = stream_->start_time > 0 ? stream_->start_time : 0;
            const bool inside = stream_->duration > 0 && t < start + stream_->duration;
            if (stream_->type == kStreamVideo && inside &&
                instance_->skip_unreferenced_before(t - one_second_ / 3))
                job.whole_from = t - one_second_ / 3;
        } else {
            at_start_ = true;
            job.from_start = true;
        }
    }
    if (pkt_ == nullptr) pkt_ = av_packet_alloc();
    if (pkt_ == nullptr) return nullptr;
    job.pkt = pkt_;
    AVFramePtr answer = decode_loop(job);
    if (instance_->skipping() || (job.whole_from != AV_NOPTS_VALUE && cache_.empty())) {
        // The job ended on its way (cancelled, failed): the decoder lacks frames the next forward read
        // would take for granted, so it goes back to the key frame with nothing skipped.
        instance_->skip_unreferenced_before(AV_NOPTS_VALUE);
        instance_->seek(job.target, true);
    }
    av_packet_unref(pkt_);  // no packet data outlives the job
    return answer;
}

AVFramePtr FFDec_Task::decode_loop(Decoding& job) {
    int reseeks = 0;
    int try_count = 0;
    for (;;) {
        if (job.cancel != nullptr && job.cancel->load()) return nullptr;
        AVFramePtr f = make_shared_frame();
        if (!f) return nullptr;
        const int ret = instance_->get_frame(job.pkt, f.get());
        if (ret == AVERROR_EOF) {
            if (job.seek_pending) {
                step_back(job, kNoFrameTs);
                reseeks = try_count = 0;
                continue;
            }
            if (cache_.empty() && job.whole_from != AV_NOPTS_VALUE) {
                decode_whole(job);
                reseeks = try_count = 0;
                continue;
            }
            eof_ = true;
            if (!cache_.empty()) return cache_.back();
            // Nothing after a seek may only mean that the seek missed the first key frame: only a read
            // from a fresh open shows a stream without frames.
            if (instance_->sought_since_open() && !job.reopened) {
                if (!reopen_for(job)) return nullptr;
                reseeks = try_count = 0;
                continue;
            }
            TOLK_LOG("zx", tolk::TOLK_ERROR, "\"bad movie: unexpected eof\"\n");
            broken_ = true;
            return nullptr;
        }
        if (ret < 0) {
            TOLK_LOG("zx", tolk::TOLK_ERROR, "\"failed to dec frame: %s\"\n", ffmpeg_error(ret));
            if (job.seek_pending && reseeks < kMaxReseeks) {
                ++reseeks;
                TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"seek pre without flush, try=%d\"\n", reseeks);
                instance_->seek(job.target, false);
                continue;
            }
            if (try_count == kMaxTries) return nullptr;
            ++try_count;
            TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"ret<0, try again (try_count=%d)\"\n", try_count);
            continue;
        }
        const bool whole =
            job.whole_from == AV_NOPTS_VALUE || (f->pts != AV_NOPTS_VALUE && f->pts >= job.whole_from);
        if (f->pts == AV_NOPTS_VALUE) f->pts = f->best_effort_timestamp;
        const int64_t b = best_effort(f);
        if (job.seek_pending) {
            if (b == AV_NOPTS_VALUE || b > job.t) {
                // Landed after t: this frame is too late; look one second earlier.
                step_back(job, b);
                reseeks = try_count = 0;
                continue;
            }
            job.seek_pending = false;
        }
        // After a seek to the start, a first frame later than the stream's first means that the seek
        // landed past the first key frame: frames before it exist. A later frame is the answer only when
        // none comes before it, so read from a fresh open; otherwise the cache just does not begin at the
        // start.
        if (job.from_start && cache_.empty() && missed_start(b)) {
            if (b > job.t) {
                if (!reopen_for(job)) return nullptr;
                reseeks = try_count = 0;
                continue;
            }
            at_start_ = false;
        }
        reseeks = try_count = 0;
        if (!whole) {
            // A frame before the skipped stretch's end, decoded but kept out of the cache: its neighbours
            // may be missing. One at or after t means that the frames around t are not all known.
            if (b >= job.t) decode_whole(job);
            continue;
        }
        if (job.whole_from != AV_NOPTS_VALUE && cache_.empty() && b > job.t && job.rounding == kAtOrBefore) {
            // The frame before t came before the skipped stretch's end and was not kept.
            decode_whole(job);
            continue;
        }
        AVFramePtr previous = append(f);
        if (b < job.t) continue;
        if (b == job.t) {
            if (job.rounding == kAtOrBefore) return f;
            continue;
        }
        if (job.rounding == kAfter) return f;
        return previous ? previous : f;
    }
}

void FFDec_Task::step_back(Decoding& job, int64_t frame_ts) {
    job.target -= one_second_;
    if (job.target < 0) job.target = 0;
    TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"[%s]---> seeking=(%lld), cur_frame=(%lld), backward (1sec=%lld)\"\n",
             kind(), static_cast<long long>(job.t), static_cast<long long>(frame_ts),
             static_cast<long long>(one_second_));
    const int64_t start = stream_->start_time > 0 ? stream_->start_time : 0;
    // From the stream start the cache claims to hold the first frame, so nothing may be skipped.
    if (job.target <= start) job.whole_from = AV_NOPTS_VALUE;
    instance_->skip_unreferenced_before(job.whole_from);
    instance_->seek(job.target, true);
    if (job.target > start) {
        job.seek_pending = true;
    } else {
        at_start_ = true;
        job.seek_pending = false;
        job.from_start = true;
    }
}

void FFDec_Task::decode_whole(Decoding& job) {
    TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"[%s]---> seeking=(%lld): decoding again with no frame skipped\"\n",
             kind(), static_cast<long long>(job.t));
    job.whole_from = AV_NOPTS_VALUE;
    instance_->skip_unreferenced_before(AV_NOPTS_VALUE);
    drop_cache();
    instance_->seek(job.target, true);
    job.seek_pending = true;
}

bool FFDec_Task::missed_start(int64_t b) const {
    int64_t first = instance_->first_frame_ts();
    if (first == AV_NOPTS_VALUE) first = stream_->start_time;
    return first == AV_NOPTS_VALUE || b > first;
}

bool FFDec_Task::reopen() {
    Instance fresh;
    if (!fresh.open(stream_->movie->path.c_str(), stream_->index, threads_)) {
        reopen_due_ = true;
        return false;
    }
    instance_->swap(&fresh);
    reopen_due_ = false;
    drop_cache();
    fresh_ = true;
    return true;
}

bool FFDec_Task::reopen_for(Decoding& job) {
    TOLK_LOG("zx", tolk::TOLK_DEBUG,
             "\"[%s]---> seeking=(%lld): the start was missed, reading from a fresh open\"\n", kind(),
             static_cast<long long>(job.t));
    job.reopened = true;
    job.seek_pending = false;
    job.from_start = false;
    job.whole_from = AV_NOPTS_VALUE;  // the fresh instance skips nothing
    if (!reopen()) return false;
    fresh_ = false;
    at_start_ = true;
    return true;
}

AVFramePtr FFDec_Task::append(const AVFramePtr& f) {
    if (static_cast<int64_t>(cache_.size()) > max_cached_) {
        cache_.pop_front();
        at_start_ = false;
    }
    AVFramePtr previous = cache_.empty() ? nullptr : cache_.back();
    if (previous && best_effort(f) < best_effort(previous)) ordered_ = false;
    cache_.push_back(f);
    return previous;
}

void FFDec_Task::drop_cache() {
    cache_.clear();
    ordered_ = true;
    at_start_ = false;
    eof_ = false;
}

const char* FFDec_Task::kind() const {
    const AVCodecContext* ctx = instance_ != nullptr ? instance_->codec_context() : nullptr;
    if (ctx == nullptr) return "-";
    return ctx->codec_type == AVMEDIA_TYPE_AUDIO ? "Audio" : "Video";
}

AVFramePtr FFDec_Task::get_frame_from_cache(int64_t t, Ts_ROUND rounding) {
    if (cache_.empty()) return nullptr;
    if (best_effort(cache_.front()) > t) return at_start_ ? cache_.front() : nullptr;
    if (best_effort(cache_.back()) >= t) {
        // The common sequential case, answered without walking the cache: nothing is later than the newest.
        if (ordered_ && rounding == kAfter && best_effort(cache_.back()) == t) return nullptr;
        if (ordered_) {
            // The first frame later than t; the scans below find the same one.
            const auto later =
                std::upper_bound(cache_.begin(), cache_.end(), t,
                                 [](int64_t v, const AVFramePtr& f) { return v < best_effort(f); });
            if (rounding == kAtOrBefore) return *std::prev(later);  // the oldest frame is at or before t
            return later != cache_.end() ? *later : nullptr;
        }
        if (rounding == kAtOrBefore) {
            AVFramePtr last;
            for (const AVFramePtr& f : cache_) {
                if (best_effort(f) > t) break;
                last = f;
            }
            return last;
        }
        for (const AVFramePtr& f : cache_) {
            if (best_effort(f) > t) return f;
        }
        return nullptr;
    }
    return eof_ ? cache_.back() : nullptr;
}

bool FFDec_Task::is_contain(int64_t t, bool rounding) {
    if (cache_.empty()) return false;
    if (best_effort(cache_.front()) > t) return at_start_;
    const int64_t newest = best_effort(cache_.back());
    if (newest >= t) return !(newest == t && rounding);
    return eof_;
}

bool FFDec_Task::pri_is_contain(int64_t t, Ts_ROUND rounding) {
    return is_contain(t, rounding == kAfter);
}

bool FFDec_Task::is_broken() {
    return broken_ || reopen_due_;
}

bool FFDec_Task::will_contain(int64_t t) {
    if (cache_.empty() || best_effort(cache_.front()) > t) return false;
    return last_pos_ + lookahead_s_ * one_second_ >= t;
}

AVFramePtr FFDec_Task::get_exist_resource(int64_t t, bool rounding) {
    return get_frame_from_cache(t, rounding ? kAfter : kAtOrBefore);
}

int64_t FFDec_Task::cached_first_ts() {
    return cache_.empty() ? -1 : best_effort(cache_.front());
}

bool FFDec_Task::is_empty() {
    return cache_.empty();
}

void FFDec_Task::clear_cache_frames() {
    if (!cache_.empty()) drop_cache();
}

AVFramePtr FFDec_Task::get_next_frame(std::atomic<bool>* cancel, bool keep_last) {
    AVFramePtr answer;
    if (eof_ && !cache_.empty() && last_pos_ >= cache_.back()->pts) {
        answer = keep_last ? cache_.back() : nullptr;
    } else {
        for (const AVFramePtr& f : cache_) {
            if (f->pts > last_pos_) {
                answer = f;
                break;
            }
        }
    }
    if (!answer && instance_ != nullptr && !(eof_ && !cache_.empty())) {
        AVPacket* pkt = av_packet_alloc();
        for (int attempt = 1; pkt != nullptr && attempt <= kMaxTries + 1; ++attempt) {
            if (cancel != nullptr && cancel->load()) break;
            AVFramePtr f = make_shared_frame();
            if (!f) break;
            const int ret = instance_->get_frame(pkt, f.get());
            if (ret == AVERROR_EOF) {
                if (!cache_.empty()) {
                    eof_ = true;
                    if (keep_last) answer = cache_.back();
                }
                break;
            }
            if (ret < 0) {
                TOLK_LOG("zx", tolk::TOLK_ERROR, "\"(2) failed to dec frame: %s\"\n", ffmpeg_error(ret));
                if (attempt == kMaxTries + 1) break;
                TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"ret<0, try again (try_count=%d)\"\n", attempt);
                continue;
            }
            if (f->pts == AV_NOPTS_VALUE) f->pts = f->best_effort_timestamp;
            append(f);
            answer = f;
            break;
        }
        av_packet_free(&pkt);
    }
    if (answer && answer->pts != AV_NOPTS_VALUE) last_pos_ = answer->pts;
    return answer;
}

}  // namespace ff
