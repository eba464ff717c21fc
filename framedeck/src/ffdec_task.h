#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "decoder_mgr.h"

struct AVPacket;

namespace ff {

class Instance;
struct StreamCtx;

// A decoding worker: one open demuxer and decoder for one stream (an Instance) and a short cache of the
// frames it decoded last. It answers which frame belongs to timestamp t by taking it from the cache,
// decoding forward, or seeking back and decoding forward to t. Jobs run on the asking thread under the
// worker mutex; the decoder reaches workers only through its stream's scheduler.
//
// Cache lookups and the acceptance test compare best-effort timestamps; the look-ahead window test of a
// job and last_pos use presentation timestamps.
//
// A seek cannot always be trusted to reach the stream's start (some demuxers land after the first key
// frame): when a job that sought finds no frame at all, or a seek to the start is followed by a frame
// later than the stream's first, the job reads once more from a fresh open of the file before it answers.
class FFDec_Task : public FrameScheduler::iWorker {
  public:
    // 0: the last frame at or before t; 1: the first frame after t.
    enum Ts_ROUND : int { kAtOrBefore = 0, kAfter = 1 };

    FFDec_Task();
    ~FFDec_Task() override;

    // Opens the stream's instance; true at once when already open. Renames the worker "video-%d" /
    // "audio-%d" and reads the cache limit; kept_limit > 0 lowers it to that many frames (a worker whose
    // reads only go forward needs no frames behind the one it answers); threads > 0 sets the decoder's
    // threads (Instance::open), for every later reopen too. Not thread-safe: called before the worker joins
    // a pool.
    bool open(const StreamCtx* s, int32_t kept_limit = 0, int32_t threads = 0);
    void close();
    bool is_opened();

    // The job; takes the worker mutex unless `locked`. Empty when no frame can be given.
    AVFramePtr pri_get_frame(int64_t t, bool locked, std::atomic<bool>* cancel, Ts_ROUND rounding);
    AVFramePtr get_frame(int64_t t, bool locked, std::atomic<bool>* cancel, Ts_ROUND rounding);

    // The operations below expect the caller to hold the worker mutex.
    AVFramePtr get_frame_from_cache(int64_t t, Ts_ROUND rounding);
    bool pri_is_contain(int64_t t, Ts_ROUND rounding);
    void clear_cache_frames();
    // The frame after last_pos, decoding forward when the cache has none.
    AVFramePtr get_next_frame(std::atomic<bool>* cancel, bool keep_last);

    // Worker interface.
    bool is_empty() override;
    int64_t cached_first_ts() override;
    bool is_contain(int64_t t, bool rounding) override;
    bool will_contain(int64_t t) override;
    bool is_broken() override;
    AVFramePtr get_exist_resource(int64_t t, bool rounding) override;
    AVFramePtr do_job(int64_t t, bool locked, std::atomic<bool>* cancel, bool rounding) override;

    // Expects the worker mutex, as the interface operations do.
    size_t cached_count() const { return cache_.size(); }
    int32_t max_cached() const { return max_cached_; }
    int32_t lookahead_s() const { return lookahead_s_; }

  private:
    struct Decoding;

    // Steps of a job (worker mutex held).
    AVFramePtr run_job(int64_t t, std::atomic<bool>* cancel, Ts_ROUND rounding);
    AVFramePtr decode_loop(Decoding& job);
    void step_back(Decoding& job, int64_t frame_ts);
    // Whether b, the first frame after a seek that reached the stream start, lies after the stream's first
    // frame (or, while that is unknown, after the stream's start time).
    bool missed_start(int64_t b) const;
    // Ends the job's skipping and decodes from the key frame before its target again, everything kept.
    void decode_whole(Decoding& job);
    // Replaces the instance by a freshly opened one, which stands at the stream's first packet, and empties
    // the cache. False (the next job tries again) when the file cannot be opened.
    bool reopen();
    // reopen() within a job, which then reads from the start without a pending seek (once per job).
    bool reopen_for(Decoding& job);
    // Appends f (dropping the oldest beyond max_cached_) and returns the previously newest frame.
    AVFramePtr append(const AVFramePtr& f);
    void drop_cache();
    const char* kind() const;

    // All fields are guarded by the worker mutex once the worker is in a pool.
    const StreamCtx* stream_ = nullptr;  // not owned: stream records live for the process
    Instance* instance_ = nullptr;       // owned
    int64_t last_pos_ = 0;               // stream time base
    int64_t one_second_ = 0;             // time-base units in one second
    std::deque<AVFramePtr> cache_;       // oldest first, in delivery order
    bool at_start_ = false;              // no frame exists before the oldest cached one
    bool eof_ = false;                   // the decoder reached the end after the newest cached frame
    bool broken_ = false;                // a read from a fresh open of the stream produced no frame at all
    bool reopen_due_ = false;            // the instance could not be reopened; the next job tries again
    int32_t max_cached_ = 0;
    int32_t threads_ = 0;  // the decoder's threads as opened; reopen() keeps them
    int32_t lookahead_s_ = 2;
    bool fresh_ = false;  // opened and nothing decoded or sought since
    // Best-effort timestamps never decrease from the oldest cached frame to the newest, so lookups may
    // bisect; cleared by an out-of-order frame until the cache is emptied.
    bool ordered_ = true;
    AVPacket* pkt_ = nullptr;  // the jobs' scratch packet, kept between jobs; owned
};

// A new empty FFmpeg frame under a shared reference (null when out of memory).
AVFramePtr make_shared_frame();

}  // namespace ff
