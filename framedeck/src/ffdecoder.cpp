#include "ffdecoder.h"

#include "ff_tools.h"
#include "ffdec_task.h"
#include "ffdecoder_private.h"
#include "utils/logger.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/avutil.h>
}

namespace ff {

namespace {

// Request times count from here (pictures and samples differ for a file that starts before 0).
Rational origin(const StreamCtx* s) {
    return Rational{request_origin(s->movie, s->type), 1000000};
}

}  // namespace

FFDecoder::FFDecoder() : d_(new FFDecoderPrivate()) {}

FFDecoder::~FFDecoder() {
    ++d_->serial;
    pri_close();
    d_->async.shutdown();
    delete d_;
}

bool FFDecoder::open(const StreamCtx* s, int32_t kept_frames, int32_t threads) {
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->abort = false;
    d_->stream = s;
    d_->kept_frames = kept_frames;
    d_->threads = threads;
    if (s == nullptr) return false;
    auto* worker = new FFDec_Task();
    if (!worker->open(s, kept_frames, threads)) {
        delete worker;
        return false;
    }
    g_decoder_mgr.lookup(s)->add_worker(worker);
    d_->opened = true;
    return true;
}

bool FFDecoder::reopen() {
    const StreamCtx* s = nullptr;
    int32_t kept_frames = 0;
    int32_t threads = 0;
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        s = d_->stream;
        kept_frames = d_->kept_frames;
        threads = d_->threads;
    }
    return open(s, kept_frames, threads);
}

void FFDecoder::close() {
    ++d_->serial;
    pri_close();
    // Without the decoder mutex: the running task may still wait for it.
    d_->async.shutdown();
}

void FFDecoder::pri_close() {
    // Set before taking the mutex so that a request running on this decoder stops at its next decode.
    d_->abort = true;
    std::lock_guard<std::mutex> lock(d_->mutex);
    const bool was_open = d_->opened;
    d_->opened = false;
    d_->release_locked();
    // Only a decoder that added a worker takes one away; a failed open must not shrink another
    // decoder's pool.
    if (was_open) {
        if (FrameScheduler* pool = g_decoder_mgr.lookup(d_->stream)) pool->remove_idle_worker();
    }
}

bool FFDecoder::isOpened() const {
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->opened;
}

const StreamCtx* FFDecoder::streamContex() const {
    return d_->stream;
}

int FFDecoder::getImageDivider(MemoryMode mode) const {
    const StreamCtx* s = d_->stream;
    if (s == nullptr || s->type != kStreamVideo) return 1;
    return ff::getImageDivider(mode, s->width, s->height);
}

std::shared_ptr<VFrameCtx> FFDecoder::getVideoFrame(const RequireVideoFrame& req) {
    return pri_getVideoFrame(req, d_->serial.load());
}

std::shared_ptr<AFrameCtx> FFDecoder::getAudioFrame(const RequireAudioFrame& req) {
    return pri_getAudioFrame(req, d_->serial.load());
}

void FFDecoder::pri_seek(const Rational& t, bool async) {
    const StreamCtx* s = d_->stream;
    if (s == nullptr) return;
    if (s->type == kStreamAudio) {
        RequireAudioFrame req;
        req.range = Range{t, t};
        req.fmt = kSampleSeekOnly;
        req.sample_rate = 44100;
        req.channels = 2;
        req.cancel = &d_->abort;
        if (async)
            getAudioFrameAsync(req, {});
        else
            pri_getAudioFrame(req, d_->serial.load());
    } else if (s->type == kStreamVideo) {
        RequireVideoFrame req;
        req.pts = t;
        req.fmt = kPixelSeekOnly;
        req.divider = 1;
        req.cancel = &d_->abort;
        if (async)
            getVideoFrameAsync(req, {});
        else
            pri_getVideoFrame(req, d_->serial.load());
    }
}

std::shared_ptr<VFrameCtx> FFDecoder::pri_getVideoFrame(const RequireVideoFrame& req, int serial) {
    FFDecoderPrivate* d = d_;
    std::atomic<bool>* cancel = req.cancel != nullptr ? req.cancel : &d->abort;
    std::lock_guard<std::mutex> lock(d->mutex);
    const StreamCtx* s = d->stream;
    if (s == nullptr) return nullptr;
    if (serial < d->serial.load()) {
        TOLK_LOG(d->name, tolk::TOLK_DEBUG, "\"> 异步取画面，已过时： %lld (serials=%d)\"\n",
                 static_cast<long long>(req.pts.num), serial);
        return nullptr;
    }
    // The kept picture of a still stream serves every time, but only asked as it was made: format and size.
    if (d->still_frame && d->still_frame->divider == req.divider &&
        d->still_frame->format == pixfmt_to_avpixfmt(req.fmt))
        return d->still_frame;
    const Rational t = req.pts + origin(s);
    const int64_t ts = time_to_timestamp(t, s->time_base);
    AVFramePtr frame = d->get_frame(ts, cancel);
    if (!frame) return nullptr;
    if (req.fmt == kPixelSeekOnly) {
        TOLK_LOG(d->name, tolk::TOLK_DEBUG, "\"Video: seek... pos=%lld\"\n", static_cast<long long>(ts));
        return nullptr;
    }
    if (d->filter != nullptr && excute_filting(d->filter, frame) < 0) return nullptr;
    std::shared_ptr<VFrameCtx> pic = d->convert_to_dst_frame(frame, req);
    if (pic && s->still_image) d->still_frame = pic;
    return pic;
}

std::shared_ptr<AFrameCtx> FFDecoder::pri_getAudioFrame(const RequireAudioFrame& req, int serial) {
    FFDecoderPrivate* d = d_;
    std::atomic<bool>* cancel = req.cancel != nullptr ? req.cancel : &d->abort;
    std::lock_guard<std::mutex> lock(d->mutex);
    const StreamCtx* s = d->stream;
    if (s == nullptr) return nullptr;
    if (serial < d->serial.load()) {
        TOLK_LOG(d->name, tolk::TOLK_DEBUG, "\"> 异步取音频，已过时： %lld (serials=%d)\"\n",
                 static_cast<long long>(req.range.start.num), serial);
        return nullptr;
    }
    const bool seek_only = req.fmt == kSampleSeekOnly;
    if (s->sample_rate <= 0 || s->channels <= 0 ||
        (!seek_only &&
         (samplefmt_to_avsamplefmt(req.fmt) < 0 || req.channels <= 0 || req.sample_rate <= 0))) {
        TOLK_LOG(
            d->name, tolk::TOLK_ERROR,
            "\"unsupported audio request: fmt=%d, channels=%d, rate=%d (stream: channels=%d, rate=%d)\"\n",
            static_cast<int>(req.fmt), req.channels, req.sample_rate, s->channels, s->sample_rate);
        return nullptr;
    }
    Range range = req.range;
    range += origin(s);
    // A broken run starts again at the range's start, whatever its sign (a request may ask before 0).
    std::optional<int64_t> run_start;
    if (is_audio_ts_discontinuous(d, range)) run_start = time_to_timestamp(range.start, s->time_base);
    if (seek_only) {
        // Only a broken run moves the workers; the run itself is left broken (no last range), so the next
        // request seeks to its own start instead of continuing from samples nobody took.
        if (run_start) {
            d->get_frame(*run_start, cancel);
            d->last_range = Range{};
        }
        TOLK_LOG(d->name, tolk::TOLK_DEBUG, "\"Audio: seek... pos=%lld\"\n",
                 static_cast<long long>(run_start.value_or(-1)));
        return nullptr;
    }
    if (d->fifo == nullptr) {
        d->fifo = av_audio_fifo_alloc(static_cast<AVSampleFormat>(s->sample_fmt), s->channels, 1024);
        if (d->fifo == nullptr) {
            TOLK_LOG(d->name, tolk::TOLK_ERROR, "\"audio fifo alloc failed\"\n");
            return nullptr;
        }
    }
    const int64_t total = time_to_timestamp(range.end - d->run_base, Rational{1, s->sample_rate});
    const int64_t needed = total - d->run_samples;
    d->run_samples = total;
    return deliver_audio(req, range, run_start, needed, cancel);
}

std::shared_ptr<AFrameCtx> FFDecoder::deliver_audio(const RequireAudioFrame& req, const Range& range,
                                                    std::optional<int64_t> run_start, int64_t needed,
                                                    std::atomic<bool>* cancel) {
    FFDecoderPrivate* d = d_;
    d->last_range = range;
    // The run's count at the requested rate moves on whichever road serves the range, so that a filter set
    // or taken off mid-run leaves the next range its own length.
    const int64_t out_total = time_to_timestamp(range.end - d->run_base, Rational{1, req.sample_rate});
    const int64_t out_needed = out_total - d->out_run_samples;
    d->out_run_samples = out_total;
    if (d->filter == nullptr) return d->deliver_resampled(req, range, run_start, out_needed, cancel);
    return d->deliver_filtered(req, range, run_start, needed, cancel);
}

}  // namespace ff
