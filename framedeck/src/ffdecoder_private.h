#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "aframe_ctx.h"
#include "async_helper_slot.h"
#include "decoder_mgr.h"
#include "ff_codes.h"
#include "ff_range.h"
#include "sample_scratch.h"
#include "vframe_ctx.h"

struct AVAudioFifo;
struct SwrContext;
struct SwsContext;

namespace ff {

class AVFilterMgr;
struct StreamCtx;

// The state of one FFDecoder. Everything but `serial` and `abort` is guarded by `mutex`, which the
// decoder holds for the whole of open, close and each request (lock order: decoder mutex, then the
// registry, the stream's scheduler and worker mutexes).
class FFDecoderPrivate {
  public:
    FFDecoderPrivate();
    ~FFDecoderPrivate();
    FFDecoderPrivate(const FFDecoderPrivate&) = delete;
    FFDecoderPrivate& operator=(const FFDecoderPrivate&) = delete;

    // The stream pool's frame at or before timestamp t; last_pts follows it.
    AVFramePtr get_frame(int64_t t, std::atomic<bool>* cancel);
    // The pool's frame after last_pts; empty at the end unless keep_last.
    AVFramePtr get_next_frame(std::atomic<bool>* cancel, bool keep_last);

    bool open_filter(const char* desc);
    void close_filter();
    void reset_resampler_fifo();
    // Under the mutex: releases every conversion state and forgets the audio run.
    void release_locked();

    // The picture of frame in req's format and size; empty (one error line) when it cannot be made.
    // YUV pictures are made in studio BT.709 (the colour the media core's YUV program reads) from whatever
    // matrix and range the frame is in; RGB pictures are converted from the frame's own colour.
    std::shared_ptr<VFrameCtx> convert_to_dst_frame(const AVFramePtr& frame, const RequireVideoFrame& req);

    // The first frame of a broken audio run, which starts at target (stream time base): the frame at or
    // before target, the samples of it before target (`drain`), and a silent frame for the time owed when
    // the frame starts after target (`silence`, bounded; empty when none is owed). Empty frame when there
    // is none.
    struct RunStart {
        AVFramePtr silence;
        AVFramePtr frame;
        int64_t drain = 0;
    };
    RunStart start_run(int64_t target, std::atomic<bool>* cancel);
    // The two roads of an audio request for range (a run_start starts a broken run there). Unfiltered,
    // every sample of the run goes through the resampler in order, straight from the decoded frames (after
    // leftovers of the FIFO), until the output holds the range's `out_needed` samples at the requested rate.
    // Filtered, the range's `needed` samples at the stream's rate are cut from the FIFO and fed to the
    // filter.
    std::shared_ptr<AFrameCtx> deliver_resampled(const RequireAudioFrame& req, const Range& range,
                                                 std::optional<int64_t> run_start, int64_t out_needed,
                                                 std::atomic<bool>* cancel);
    std::shared_ptr<AFrameCtx> deliver_filtered(const RequireAudioFrame& req, const Range& range,
                                                std::optional<int64_t> run_start, int64_t needed,
                                                std::atomic<bool>* cancel);

    // Audio steps (mutex held). write_to_fifo checks the frame against the FIFO's format, channels and
    // rate and skips a mismatching one with one log line.
    bool write_to_fifo(const AVFramePtr& f);
    // Resamples frame (null: flush the resampler's tail) into ofifo; false on failure (logged).
    bool resample_into_output(const AVFrame* frame, const RequireAudioFrame& req);
    // The same for count samples of the stream's own format, channels and rate in `data` (null: flush).
    bool resample_samples(uint8_t* const* data, int count, const RequireAudioFrame& req);
    // Up to count samples from the front of fifo into in_scratch; the number read, negative on failure.
    int read_fifo_to_scratch(int count);
    // Up to count samples from ofifo as a record starting at range.start; empty when there are none.
    std::shared_ptr<AFrameCtx> take_output(const RequireAudioFrame& req, int64_t count, const Range& range);
    // Forgets the resampler and its undelivered output (a new run must not hear the old one).
    void reset_output();
    // The stream's worker pool (looked up once per stream: registry entries never move or go away).
    FrameScheduler* pool();

    const uint32_t id;
    char name[9] = {};  // "dec_%d": the module tag of this decoder's log lines
    bool opened = false;
    std::atomic<bool> abort{false};  // the cancel flag of requests that bring none
    int64_t last_pts = 0;            // stream time base
    std::shared_ptr<VFrameCtx> still_frame;
    const StreamCtx* stream = nullptr;  // not owned
    int32_t kept_frames = 0;            // the workers' lowered cache limit (open); 0: the configured one
    int32_t threads = 0;                // the workers' decoding threads (open); 0: the library's choice
    AVFilterMgr* filter = nullptr;      // owned
    SwsContext* sws = nullptr;
    AVAudioFifo* fifo = nullptr;   // decoded samples in the stream's format
    AVAudioFifo* ofifo = nullptr;  // resampled samples in the requested format, not yet delivered
    SwrContext* swr = nullptr;
    SampleScratch in_scratch;   // stream-format samples on their way from fifo to the resampler
    SampleScratch out_scratch;  // the resampler's output on its way to ofifo
    int32_t disc_count = 0;
    int64_t run_samples = 0;      // stream rate, since run_base
    int64_t out_run_samples = 0;  // requested rate, since run_base
    int64_t pending_skip = 0;     // stream samples the run still drops before its first one
    Rational run_base;
    Range last_range;
    // Output channels, rate, SampleFormat code; input channels, rate, FFmpeg sample format.
    int32_t swr_params[6] = {};
    std::mutex mutex;
    std::atomic<int32_t> serial{0};
    // The background thread of the asynchronous requests; stopped (joined) by close and destruction.
    AsyncHelperSlot async;

  private:
    // Gives pic (format and size set) a pool buffer with its planes laid out; false (logged) when none.
    bool alloc_picture(VFrameCtx& pic);

    const StreamCtx* pool_stream_ = nullptr;
    FrameScheduler* pool_ = nullptr;

    // Whether f has the stream's format, channels and rate; logs one line when not.
    bool fits_stream(const AVFrame& f);
    // Resamples f's samples after pending_skip into ofifo (a frame that does not fit is skipped).
    bool feed_frame(const AVFrame& f, const RequireAudioFrame& req);
    bool ensure_resampler(const RequireAudioFrame& req, int in_channels, int in_rate, int in_format);
    // Runs the configured resampler over data (null: its tail) into ofifo.
    bool convert_into_output(uint8_t* const* data, int count, const RequireAudioFrame& req);

    static std::atomic<uint32_t> s_count;
};

// Feeds frame through the filter set and replaces it by one filtered frame. 0, AVERROR(EAGAIN) when the
// filter needs more input (silent), or another negative code (logged).
int excute_filting(AVFilterMgr* filter, AVFramePtr& frame);

// A silent frame of count samples (no buffer when count < 1).
AVFramePtr create_avframe_with(int channels, int rate, int format, int count);
// The same frame left unfilled, for a caller that writes every sample it uses.
AVFramePtr create_avframe_unfilled(int channels, int rate, int format, int count);

// A zero-filled sample record of count samples in req's format, channels and rate.
std::shared_ptr<AFrameCtx> create_audioframe_ctx(const RequireAudioFrame& req, int count);
// The same record left unfilled, for a caller that writes every sample.
std::shared_ptr<AFrameCtx> create_audioframe_ctx_unfilled(const RequireAudioFrame& req, int count);

// The continuity test of an audio request: breaks the run (and returns true) when range does not start
// where the last range ended.
bool is_audio_ts_discontinuous(FFDecoderPrivate* d, const Range& range);

}  // namespace ff
