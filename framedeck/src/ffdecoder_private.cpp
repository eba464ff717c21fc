/*
 * Does the work behind one decoder's requests: it fetches decoded frames from the stream's worker
 * pool, runs them through the optional filter set and turns them into pictures or sample records.
 * A picture is shared, recoded or scaled from one frame. An audio run aligns its first frame with
 * the target; frames then go straight to the resampler or, with a filter, through a FIFO at the
 * stream's rate, and the answer is cut from an output FIFO. Counters, leftovers and resampler
 * state carry over between requests, so callers hold the decoder mutex.
 */
#include "ffdecoder_private.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "av_filter_mgr.h"
#include "ff_tools.h"
#include "ffdec_task.h"
#include "movie_ctx.h"
#include "utils/func_tracer.h"
#include "utils/logger.h"
#include "yuv_colour.h"
#include "zx_frame_pool.h"

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ff {

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};
constexpr int kMaxPlanes = 8;
// In samples: 1048576, about 21.8 s at 48 kHz. Bounds the memory that a late first frame can claim
// in start_run.
constexpr int64_t kMaxSilence = 1 << 20;
// Bytes behind a converted picture's lines that sws_scale may write into (see convert_to_dst_frame).
constexpr int kScaleSlack = 64;

// For v = 426 and multiple = 16: (426 + 15) / 16 * 16 = 432. Expects v not negative and multiple
// above 0.
int round_up(int v, int multiple) {
    return (v + multiple - 1) / multiple * multiple;
}

// Whether frame's planes are lines in memory that a picture may point into as they stand: not hardware
// or a bitstream, no palette, every plane there with a positive line size.
bool plain_planes(const AVFrame& frame) {
    const auto fmt = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
    if (desc == nullptr ||
        (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) != 0)
        return false;
    const int planes = av_pix_fmt_count_planes(fmt);
    if (planes <= 0 || planes > 4) return false;
    // A negative line size means lines stored bottom-up; such a frame is scaled into a new picture
    // instead of being shared.
    for (int i = 0; i < planes; ++i) {
        if (frame.data[i] == nullptr || frame.linesize[i] <= 0) return false;
    }
    return true;
}

// The 4:2:0 planes of a picture in fmt (planar YUV or NV12).
Yuv420Planes yuv420_planes(uint8_t* const* data, const int* linesize, int fmt) {
    Yuv420Planes planes;
    planes.y = data[0];
    planes.y_stride = linesize[0];
    planes.u = data[1];
    planes.c_stride = linesize[1];
    // NV12 interleaves the chroma samples in its second plane: V starts one byte after U, and both
    // advance by two bytes.
    if (fmt == AV_PIX_FMT_NV12) {
        planes.v = planes.u + 1;
        planes.c_step = 2;
    } else {
        planes.v = data[2];
    }
    return planes;
}

}  // namespace

std::atomic<uint32_t> FFDecoderPrivate::s_count{0};

// The counter is atomic and raised before use, so decoders made on different threads get different
// ids, and the first is named "dec_1".
FFDecoderPrivate::FFDecoderPrivate() : id(++s_count) {
    std::snprintf(name, sizeof(name), "dec_%u", id);
}

FFDecoderPrivate::~FFDecoderPrivate() {
    std::lock_guard<std::mutex> lock(mutex);
    release_locked();
}

FrameScheduler* FFDecoderPrivate::pool() {
    // The pool is looked up again once the decoder stands on another stream record; until then the
    // kept pointer saves a lookup per frame.
    if (stream != pool_stream_) {
        pool_ = g_decoder_mgr.lookup(stream);
        pool_stream_ = stream;
    }
    return pool_;
}

AVFramePtr FFDecoderPrivate::get_frame(int64_t t, std::atomic<bool>* cancel) {
    FrameScheduler* pool = this->pool();
    if (pool == nullptr) return nullptr;
    AVFramePtr f = pool->do_working(t, cancel, false, id, name);
    // get_next_frame continues from this position; a failed request leaves it where it was.
    if (f) last_pts = f->pts;
    return f;
}

AVFramePtr FFDecoderPrivate::get_next_frame(std::atomic<bool>* cancel, bool keep_last) {
    FrameScheduler* pool = this->pool();
    if (pool == nullptr) return nullptr;
    // The flag is the rounding: true asks for the first frame after last_pts, while get_frame
    // passes false for the last frame at or before t.
    AVFramePtr f = pool->do_working(last_pts, cancel, true, id, name);
    if (!f) return nullptr;
    // The same timestamp again means there was no progress. With keep_last off this counts as the
    // end, which keeps the audio loops from feeding one frame twice.
    if (f->pts == last_pts && !keep_last) return nullptr;
    last_pts = f->pts;
    return f;
}

// Describes the stream's recorded format, not that of a decoded frame, to the filter set and opens
// it with desc. Expects the decoder mutex, because a request uses the same filter pointer.
bool FFDecoderPrivate::open_filter(const char* desc) {
    TOLK_TRACE("open_filter", nullptr);
    if (stream == nullptr) return false;
    CodecContext c;
    c.type = stream->type;
    c.time_base_num = static_cast<int32_t>(stream->time_base.num);
    c.time_base_den = static_cast<int32_t>(stream->time_base.den);
    if (stream->type == kStreamAudio) {
        c.sample_fmt = stream->sample_fmt;
        c.channel_layout = stream->channel_layout;
        c.channels = stream->channels;
        c.sample_rate = stream->sample_rate;
    } else if (stream->type == kStreamVideo) {
        c.pix_fmt = stream->pix_fmt;
        c.width = stream->width;
        c.height = stream->height;
        c.sample_aspect_num = static_cast<int32_t>(stream->sample_aspect.num);
        c.sample_aspect_den = static_cast<int32_t>(stream->sample_aspect.den);
    } else {
        TOLK_LOG("zx", tolk::TOLK_ERROR, "\"no support for stream->type='%d'\"\n",
                 static_cast<int>(stream->type));
        return false;
    }
    if (filter == nullptr) filter = new AVFilterMgr();
    // On failure the whole set goes, an earlier working one included, and later requests run
    // unfiltered.
    if (filter->init_filters(&c, desc) != 0) {
        delete filter;
        filter = nullptr;
        return false;
    }
    // The kept still picture was made with the previous filters and would otherwise be served
    // again.
    still_frame.reset();
    return true;
}

void FFDecoderPrivate::close_filter() {
    delete filter;
    filter = nullptr;
    still_frame.reset();
}

// Resampler and output FIFO go together: samples waiting in ofifo have the old output format and
// must not mix with those of a new one. ensure_resampler builds both again at the next conversion.
void FFDecoderPrivate::reset_output() {
    swr_free(&swr);
    out_scratch.release();
    std::memset(swr_params, 0, sizeof(swr_params));
    if (ofifo != nullptr) {
        av_audio_fifo_free(ofifo);
        ofifo = nullptr;
    }
}

// Drops the input side too, whose layout belongs to the stream. pri_getAudioFrame allocates fifo
// again when it is missing.
void FFDecoderPrivate::reset_resampler_fifo() {
    if (fifo != nullptr) {
        av_audio_fifo_free(fifo);
        fifo = nullptr;
    }
    in_scratch.release();
    reset_output();
}

// Expects the mutex. Freed pointers are set to null so that a second call finds nothing to free:
// destroying a decoder runs this from pri_close and again from the destructor here.
void FFDecoderPrivate::release_locked() {
    sws_freeContext(sws);
    sws = nullptr;
    reset_resampler_fifo();
    still_frame.reset();
    disc_count = 0;
    run_samples = 0;
    out_run_samples = 0;
    pending_skip = 0;
    run_base = Rational{};
    last_range = Range{};
    delete filter;
    filter = nullptr;
}

// Takes the cheapest of three roads: share the decoded planes, recode the colour in one pass, or
// scale and then recode where needed. The output size comes from the stream record, not from the
// frame, so a frame of another size is scaled to it.
std::shared_ptr<VFrameCtx> FFDecoderPrivate::convert_to_dst_frame(const AVFramePtr& frame,
                                                                  const RequireVideoFrame& req) {
    const int dst_fmt = pixfmt_to_avpixfmt(req.fmt);
    if (dst_fmt < 0) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"unsupported pixel format: %d\"\n", static_cast<int>(req.fmt));
        return nullptr;
    }
    int width = stream->width;
    int height = stream->height;
    // For 1280x720 and divider 3, the width 426 becomes 432 and the height stays 240. A divider
    // below 2 keeps the stream's size unrounded.
    if (req.divider >= 2) {
        width = round_up(width / req.divider, 16);
        height = round_up(height / req.divider, 2);
    }
    if (width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"bad picture size: stream %dx%d, frame %dx%d\"\n", stream->width,
                 stream->height, frame->width, frame->height);
        return nullptr;
    }
    auto pic = std::make_shared<VFrameCtx>();
    pic->width = width;
    pic->height = height;
    pic->format = dst_fmt;
    pic->src_width = stream->width;
    pic->src_height = stream->height;
    pic->divider = req.divider;
    // The same timestamp as the workers' cache lookups use; pts stands in when there is none. In a
    // 1/90000 time base, 180000 becomes 2000000 microseconds.
    const int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    pic->pts = av_rescale_q(ts, rational_convert(stream->time_base), kMicroseconds);
    // YUV pictures leave in studio BT.709 whatever the source's colour; RGB ones are converted from it.
    const std::optional<YuvColour> colour = frame_colour(*frame);
    const bool yuv_out = dst_fmt == AV_PIX_FMT_YUV420P || dst_fmt == AV_PIX_FMT_NV12;
    // A frame whose colour is not known is left as it is.
    const bool recode = colour && yuv_out && *colour != studio_bt709();
    const bool same_size = frame->width == width && frame->height == height;
    // Already in the asked format, size and colour: the decoded picture itself, shared with the worker's
    // cache (whose frames are never written again), so no copy of it is made and none is held.
    if (!recode && frame->format == dst_fmt && same_size && plain_planes(*frame)) {
        for (int i = 0; i < 4; ++i) {
            pic->data[i] = frame->data[i];
            pic->linesize[i] = frame->linesize[i];
        }
        // The picture holds a reference to the frame, because the plane pointers copied above are
        // valid only while the frame lives.
        pic->decoded = frame;
        return pic;
    }
    if (!alloc_picture(*pic)) return nullptr;
    const int src_fmt = plain_yuv_format(frame->format);
    if (recode && src_fmt == dst_fmt && same_size && plain_planes(*frame)) {
        // Only the colour differs: one pass from the decoded planes into the picture's.
        YuvRecoder(*colour).run(yuv420_planes(frame->data, frame->linesize, dst_fmt),
                                yuv420_planes(pic->data, pic->linesize, dst_fmt), width, height);
        return pic;
    }
    // Keeps the context while sizes and formats stay the same, otherwise frees it and makes
    // another. The old pointer may be gone after the call, so the result goes back into sws even
    // when it is null.
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(src_fmt), width,
                               height, static_cast<AVPixelFormat>(dst_fmt), SWS_FAST_BILINEAR, nullptr,
                               nullptr, nullptr);
    if (sws == nullptr) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"no scaler for %dx%d fmt %d -> %dx%d fmt %d\"\n", frame->width,
                 frame->height, frame->format, width, height, dst_fmt);
        return nullptr;
    }
    if (colour && !yuv_out) {
        // Set on every picture: a context the cache made anew starts from its defaults.
        const int* table = sws_getCoefficients(colour->colorspace);
        // The source's matrix and range go in, full range comes out. Brightness 0 with contrast
        // and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, changes nothing else.
        sws_setColorspaceDetails(sws, table, colour->full_range ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
    }
    const int r = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, pic->data, pic->linesize);
    // The scaler returns the number of lines it wrote, so 0 counts as a failure too.
    if (r <= 0) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"sws error: %s\"\n", ffmpeg_error(r));
        return nullptr;
    }
    // The scaler was given no colour details for YUV output, so the samples still carry the
    // source's colour. They are recoded in place, at the output's size.
    if (recode) {
        const Yuv420Planes planes = yuv420_planes(pic->data, pic->linesize, dst_fmt);
        YuvRecoder(*colour).run(planes, planes, width, height);
    }
    return pic;
}

bool FFDecoderPrivate::alloc_picture(VFrameCtx& pic) {
    const auto fmt = static_cast<AVPixelFormat>(pic.format);
    // The line alignment of 32 has to match the one given to av_image_fill_arrays below, or the
    // planes would not fit the size computed here.
    const int size = av_image_get_buffer_size(fmt, pic.width, pic.height, 32);
    if (size <= 0) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"bad picture buffer size: %s\"\n", ffmpeg_error(size));
        return false;
    }
    // sws_scale's vector stores run past the end of a narrow picture's last line (16 bytes past a 2 x 2
    // RGBA picture): the buffer gets two lines and kScaleSlack bytes behind the picture, never part of it.
    const int line = av_image_get_linesize(fmt, pic.width, 0);
    // For 2 x 2 RGBA the size is 64 (two lines of 8 bytes, each padded to 32) and line is 8, so 64
    // + 16 + 64 = 144 bytes are allocated. The sum is made in 64 bits so that the limit test sees
    // values beyond int32.
    const int64_t padded = int64_t{size} + 2 * int64_t{line} + kScaleSlack;
    if (line <= 0 || padded > std::numeric_limits<int32_t>::max()) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"bad picture line size: %dx%d fmt %d\"\n", pic.width, pic.height,
                 pic.format);
        return false;
    }
    pic.buffer = static_cast<uint8_t*>(zx::mempool::malloc(static_cast<uint32_t>(padded), 16));
    if (pic.buffer == nullptr) return false;
    // The slack is not counted, so a reader of buffer_size bytes gets the picture alone.
    pic.buffer_size = size;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, pic.buffer, fmt, pic.width, pic.height, 32);
    for (int i = 0; i < 4; ++i) {
        pic.data[i] = planes[i];
        pic.linesize[i] = strides[i];
    }
    return true;
}

// The FIFO, the scratch buffers and the resampler's input are laid out for the stream's recorded
// format. A frame that differs in sample format, channel count or rate is logged and left out of
// the run.
bool FFDecoderPrivate::fits_stream(const AVFrame& f) {
    if (f.format == stream->sample_fmt && f.ch_layout.nb_channels == stream->channels &&
        f.sample_rate == stream->sample_rate)
        return true;
    // Taking it would read planes or bytes the frame does not have.
    TOLK_LOG(name, tolk::TOLK_ERROR,
             "\"audio frame skipped: fmt=%d, channels=%d, rate=%d (expected %d, %d, %d)\"\n", f.format,
             f.ch_layout.nb_channels, f.sample_rate, stream->sample_fmt, stream->channels,
             stream->sample_rate);
    return false;
}

bool FFDecoderPrivate::write_to_fifo(const AVFramePtr& f) {
    if (!fits_stream(*f)) return false;
    // The FIFO grows by itself when it is full, so a short or negative count means a real failure,
    // not a lack of room.
    const int n = av_audio_fifo_write(fifo, reinterpret_cast<void**>(f->extended_data), f->nb_samples);
    if (n < f->nb_samples) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"audio io write failed: %s\"\n", ffmpeg_error(n < 0 ? n : 0));
        return false;
    }
    return true;
}

// Fetches the frame at target and works out how its first sample lies to it: samples to drain when
// the frame starts earlier, a silence frame when it starts later. With no frame the result stays
// empty, and callers read no further frames for this request.
FFDecoderPrivate::RunStart FFDecoderPrivate::start_run(int64_t target, std::atomic<bool>* cancel) {
    RunStart start;
    start.frame = get_frame(target, cancel);
    if (!start.frame) return start;
    const AVFrame* f = start.frame.get();
    // In a 1/1000 time base at 48 kHz, target 1000 and a frame at 990 give a drain of 480 samples.
    // A frame at 1020 gives -960, so 960 samples of silence are owed.
    start.drain =
        av_rescale_q(target - f->pts, rational_convert(stream->time_base), {1, stream->sample_rate});
    if (start.drain < 0) {
        // The frame starts after the target (audio that starts late): the time owed is silence.
        int64_t silence = -start.drain;
        TOLK_LOG(name, tolk::TOLK_ERROR,
                 "\"***Warnning***: first packet lost, fill silence; target=%lld, f->pts=%lld, "
                 "nb_silence=%lld\"\n",
                 static_cast<long long>(target), static_cast<long long>(f->pts),
                 static_cast<long long>(silence));
        if (silence > kMaxSilence) {
            TOLK_LOG(name, tolk::TOLK_ERROR, "\"***Warnning***: nb_drain=%d is too bigger, limit to %d\"\n",
                     static_cast<int>(silence), static_cast<int>(kMaxSilence));
            silence = kMaxSilence;
        }
        start.silence = create_avframe_with(stream->channels, stream->sample_rate, stream->sample_fmt,
                                            static_cast<int>(silence));
        // The silence stands for the time before the frame, so nothing of the frame itself is
        // dropped.
        start.drain = 0;
    } else if (start.drain > 0) {
        TOLK_LOG(name, tolk::TOLK_DEBUG, "\"seek: target=%lld, f->pts=%lld, nb_drain=%lld\"\n",
                 static_cast<long long>(target), static_cast<long long>(f->pts),
                 static_cast<long long>(start.drain));
    }
    return start;
}

// Feeds one frame to the resampler after taking its part of pending_skip. With 1500 samples
// pending and frames of 1024, the first frame is dropped whole and leaves 476; the second then
// gives its last 548 samples.
bool FFDecoderPrivate::feed_frame(const AVFrame& f, const RequireAudioFrame& req) {
    const int skip = static_cast<int>(std::min<int64_t>(pending_skip, std::max(f.nb_samples, 0)));
    pending_skip -= skip;  // a frame that does not fit takes its share of the skip with it
    const int count = f.nb_samples - skip;
    // A misfit or wholly skipped frame counts as success, so the run goes on with the next one.
    if (!fits_stream(f) || count <= 0) return true;
    if (skip == 0) return resample_samples(f.extended_data, count, req);
    // Start each plane `skip` samples in.
    const auto fmt = static_cast<AVSampleFormat>(f.format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const int planes = planar ? stream->channels : 1;
    // Planar formats hold one channel per plane, packed ones all channels in a single plane.
    // Skipping 100 samples of 16-bit stereo moves 200 bytes in each plane when planar, 400 bytes
    // when packed.
    const size_t offset =
        static_cast<size_t>(skip) * av_get_bytes_per_sample(fmt) * (planar ? 1 : stream->channels);
    std::vector<uint8_t*> shifted(static_cast<size_t>(planes));
    for (int i = 0; i < planes; ++i)
        shifted[i] = f.extended_data[i] + offset;
    return resample_samples(shifted.data(), count, req);
}

// Serves a range without a filter: input is resampled until ofifo holds out_needed samples at the
// requested rate. What is left over there opens the next range: with 1470 wanted and 2048 ready,
// 578 wait for the next call.
std::shared_ptr<AFrameCtx> FFDecoderPrivate::deliver_resampled(const RequireAudioFrame& req,
                                                               const Range& range,
                                                               std::optional<int64_t> run_start,
                                                               int64_t out_needed,
                                                               std::atomic<bool>* cancel) {
    bool more = true;
    if (run_start) {
        RunStart start = start_run(*run_start, cancel);
        more = start.frame != nullptr;
        // Silence comes before the first frame in the run, so it is fed first. pending_skip is
        // still 0 here, cleared when the run broke, so none of the silence is skipped.
        if (start.silence && !feed_frame(*start.silence, req)) return nullptr;
        // What the first frame cannot cover stays pending for the frames after it, if need be into
        // the next request.
        pending_skip = start.drain;
        if (start.frame && !feed_frame(*start.frame, req)) return nullptr;
    }
    // Exactly out_needed samples: the resampler holds back its filter delay, so it is topped up with the
    // following input (consumed in order, so the run stays gapless).
    while (more && out_needed > 0 && (ofifo == nullptr || av_audio_fifo_size(ofifo) < out_needed)) {
        // Samples a filtered request decoded but did not take come first.
        const int left = av_audio_fifo_size(fifo);
        if (left > 0) {
            const int n = read_fifo_to_scratch(left);
            // These samples were checked by fits_stream on their way into the FIFO and the run's
            // skip is already drained, so they bypass feed_frame.
            if (n <= 0 || !resample_samples(in_scratch.planes(), n, req)) return nullptr;
            continue;
        }
        AVFramePtr f = get_next_frame(cancel, false);
        if (!f) {
            // The end of the stream: the resampler's tail is the last of the run.
            resample_into_output(nullptr, req);
            break;
        }
        if (!feed_frame(*f, req)) return nullptr;
    }
    // At the end of the stream ofifo may hold fewer than out_needed samples; the answer is then
    // shorter, or empty when there are none.
    return take_output(req, out_needed, range);
}

std::shared_ptr<AFrameCtx> FFDecoderPrivate::deliver_filtered(const RequireAudioFrame& req,
                                                              const Range& range,
                                                              std::optional<int64_t> run_start,
                                                              int64_t needed, std::atomic<bool>* cancel) {
    // The filter takes this range's samples at the stream's rate, so they are cut from a FIFO. Fill it: a
    // broken run starts with the frame at its target (even for an empty range, so that the run's next range
    // continues from the right place), then frame after frame.
    int64_t drain = pending_skip;
    // The skip becomes a drain on the FIFO below. Left set, feed_frame would apply it a second
    // time once the filter is taken off.
    pending_skip = 0;
    bool more = true;
    if (run_start) {
        RunStart start = start_run(*run_start, cancel);
        more = start.frame != nullptr;
        if (start.silence) write_to_fifo(start.silence);
        // A first frame that cannot be written takes its drain with it.
        if (start.frame) drain = write_to_fifo(start.frame) ? start.drain : 0;
    }
    // With drain 480, needed 1600 and frames of 1024, reading stops at 3072 samples, the first
    // count to reach 2080. Draining leaves 2592, the read below takes 1600, and 992 stay for the
    // next range.
    while (more && av_audio_fifo_size(fifo) < drain + needed) {
        AVFramePtr f = get_next_frame(cancel, false);
        if (!f) break;
        write_to_fifo(f);
    }
    // At the end of the stream the FIFO may hold less than the drain, hence the smaller of the
    // two.
    av_audio_fifo_drain(fifo, static_cast<int>(std::min<int64_t>(drain, av_audio_fifo_size(fifo))));
    if (needed > 0) {
        // The filter keeps a reference to what it is fed, so this frame must be its own; the FIFO writes
        // every sample it hands over.
        AVFramePtr in = create_avframe_unfilled(stream->channels, stream->sample_rate, stream->sample_fmt,
                                                static_cast<int>(needed));
        if (!in) return nullptr;
        const int n =
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(in->extended_data), static_cast<int>(needed));
        if (n < 0) {
            TOLK_LOG(name, tolk::TOLK_ERROR, "\"audio io read failed: %s\"\n", ffmpeg_error(n));
            return nullptr;
        }
        // Near the end of the stream the read comes up short. The frame is cut to what it really
        // holds, and an empty one reaches neither the filter nor the resampler.
        in->nb_samples = n;
        if (n > 0) {
            const int r = excute_filting(filter, in);
            if (r < 0) {
                TOLK_LOG(name, tolk::TOLK_ERROR, "\"excute filter failed: %s\"\n", ffmpeg_error(r));
                return nullptr;
            }
        }
        // in is now the filter's output, whose format, rate and channels the filter may have
        // changed. The resampler is therefore set up from the frame, not from the stream record.
        if (in->nb_samples > 0 && !resample_into_output(in.get(), req)) return nullptr;
    }
    // A tempo filter changes the number of samples, so no count is derived from the range:
    // everything that is ready is handed over.
    return take_output(req, INT64_MAX, range);
}

// Keeps the resampler while all six parameters match, because it holds back samples of the running
// stream between calls. Any change starts a new one and drops output not yet delivered.
bool FFDecoderPrivate::ensure_resampler(const RequireAudioFrame& req, int in_channels, int in_rate,
                                        int in_format) {
    const int32_t params[6] = {req.channels, req.sample_rate, req.fmt, in_channels, in_rate, in_format};
    if (swr != nullptr && std::equal(params, params + 6, swr_params)) return true;
    reset_output();
    AVChannelLayout out_layout;
    AVChannelLayout in_layout;
    av_channel_layout_default(&out_layout, req.channels);
    av_channel_layout_default(&in_layout, in_channels);
    const auto out_fmt = static_cast<AVSampleFormat>(samplefmt_to_avsamplefmt(req.fmt));
    int r = swr_alloc_set_opts2(&swr, &out_layout, out_fmt, req.sample_rate, &in_layout,
                                static_cast<AVSampleFormat>(in_format), in_rate, 0, nullptr);
    if (r >= 0) r = swr_init(swr);
    if (r >= 0) {
        ofifo = av_audio_fifo_alloc(out_fmt, req.channels, 1024);
        if (ofifo == nullptr) r = AVERROR(ENOMEM);
    }
    // The resampler has its own copies of the layouts, so these are released on success and
    // failure alike.
    av_channel_layout_uninit(&out_layout);
    av_channel_layout_uninit(&in_layout);
    if (r < 0) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"--> swr init failed: %s\"\n", ffmpeg_error(r));
        // swr and ofifo exist together or not at all; convert_into_output tests swr alone before
        // it writes to ofifo.
        reset_output();
        return false;
    }
    std::copy(params, params + 6, swr_params);
    return true;
}

// A null frame flushes: the resampler is used as it stands and gives out the samples it held back.
// Otherwise it is set up from the frame's own format, as filtered frames need.
bool FFDecoderPrivate::resample_into_output(const AVFrame* frame, const RequireAudioFrame& req) {
    if (frame != nullptr &&
        !ensure_resampler(req, frame->ch_layout.nb_channels, frame->sample_rate, frame->format))
        return false;
    return convert_into_output(frame != nullptr ? frame->extended_data : nullptr,
                               frame != nullptr ? frame->nb_samples : 0, req);
}

// For samples in the stream's recorded format, which callers have checked with fits_stream.
bool FFDecoderPrivate::resample_samples(uint8_t* const* data, int count, const RequireAudioFrame& req) {
    if (data != nullptr && !ensure_resampler(req, stream->channels, stream->sample_rate, stream->sample_fmt))
        return false;
    return convert_into_output(data, count, req);
}

bool FFDecoderPrivate::convert_into_output(uint8_t* const* data, int count, const RequireAudioFrame& req) {
    // A flush ends here when nothing has been resampled since the last reset.
    if (swr == nullptr) return false;
    const int in_count = data != nullptr ? count : 0;
    // An upper bound that counts the samples still held inside the resampler, so one conversion
    // has room for all of them.
    const int capacity = swr_get_out_samples(swr, in_count);
    if (capacity <= 0) return true;
    const int out_fmt = samplefmt_to_avsamplefmt(req.fmt);
    int r = out_scratch.reserve(req.channels, out_fmt, capacity) ? 0 : AVERROR(ENOMEM);
    if (r >= 0) {
        uint8_t** out = out_scratch.planes();
        // Null data with a count of 0 is the library's sign to flush.
        r = swr_convert(swr, out, capacity, const_cast<const uint8_t**>(data), in_count);
        if (r > 0 && av_audio_fifo_write(ofifo, reinterpret_cast<void**>(out), r) < r) r = AVERROR(ENOMEM);
    }
    if (r < 0) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"--> swr convert failed: %s\"\n", ffmpeg_error(r));
        return false;
    }
    return true;
}

// Copies up to count samples out of the FIFO and returns how many, or a negative error. The
// scratch buffer is laid out like the FIFO, in the stream's format and channels.
int FFDecoderPrivate::read_fifo_to_scratch(int count) {
    if (count <= 0) return 0;
    if (!in_scratch.reserve(stream->channels, stream->sample_fmt, count)) return AVERROR(ENOMEM);
    return av_audio_fifo_read(fifo, reinterpret_cast<void**>(in_scratch.planes()), count);
}

std::shared_ptr<AFrameCtx> FFDecoderPrivate::take_output(const RequireAudioFrame& req, int64_t count,
                                                         const Range& range) {
    if (ofifo == nullptr) return nullptr;
    // Taking the smaller value first keeps the cast to int in range, also for the INT64_MAX that
    // the filtered road passes.
    const int n = static_cast<int>(std::min<int64_t>(count, av_audio_fifo_size(ofifo)));
    if (n <= 0) return nullptr;
    // Every byte of the record is read from ofifo below, so it needs no zero fill first.
    std::shared_ptr<AFrameCtx> out = create_audioframe_ctx_unfilled(req, n);
    if (!out) return nullptr;
    const int r = av_audio_fifo_read(ofifo, reinterpret_cast<void**>(out->data), n);
    if (r < n) {
        TOLK_LOG(name, tolk::TOLK_ERROR, "\"audio io read failed: %s\"\n", ffmpeg_error(r < 0 ? r : 0));
        return nullptr;
    }
    // In microseconds. The range already has the file's origin added, and a playback speed
    // applied, so this is a source time.
    out->pts = time_to_timestamp(range.start, Rational{1, 1000000});
    return out;
}

// Feeds one frame and replaces it by one frame of the filter's output. After a negative result,
// frame may be a new frame without data or null, so callers must drop it.
int excute_filting(AVFilterMgr* filter, AVFramePtr& frame) {
    // The graph takes a reference of its own, so a picture that also sits in a worker's cache
    // stays intact there.
    int r = filter->buffersrc_add_frame_flags(frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (r < 0) {
        TOLK_LOG("zx", tolk::TOLK_ERROR, "\"Error while feeding the filtergraph: err=%s\"\n",
                 ffmpeg_error(r));
        return r;
    }
    // A new frame takes the output; the old one merely loses this reference.
    frame = make_shared_frame();
    if (!frame) return AVERROR(ENOMEM);
    r = filter->buffersink_get_frame(frame.get());
    // The filter wants more input before it can give a frame. That is normal for some filters, so
    // it is returned without an error line from here.
    if (r == AVERROR(EAGAIN)) return r;
    if (r < 0) {
        TOLK_LOG("zx", tolk::TOLK_ERROR, "\"[filter] buffersink error: %s\"\n", ffmpeg_error(r));
        return r;
    }
    return 0;
}

namespace {

// kNone saves the clearing where the caller overwrites all the samples at once.
enum class Fill { kZeros, kNone };

AVFramePtr make_sample_frame(int channels, int rate, int format, int count, Fill fill) {
    AVFramePtr f = make_shared_frame();
    if (!f) return nullptr;
    av_channel_layout_default(&f->ch_layout, channels);
    f->sample_rate = rate;
    f->format = format;
    f->nb_samples = count;
    // A count below 1 gives a frame with its format set but without a buffer.
    if (count >= 1) {
        if (av_frame_get_buffer(f.get(), 1) < 0) return nullptr;
        // Silence is not zero in each format: unsigned 8-bit samples rest at 0x80, which the
        // library call takes care of.
        if (fill == Fill::kZeros)
            av_samples_set_silence(f->extended_data, 0, count, channels, static_cast<AVSampleFormat>(format));
    }
    return f;
}

// Allocates one block for all channels and points the record's planes into it. An unsupported
// format, a channel count or sample count below 1, or a failed allocation gives an empty pointer.
std::shared_ptr<AFrameCtx> make_audio_record(const RequireAudioFrame& req, int count, Fill fill) {
    const int fmt = samplefmt_to_avsamplefmt(req.fmt);
    if (fmt < 0 || req.channels <= 0 || count <= 0) return nullptr;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(fmt)) != 0;
    // Planar samples need one plane pointer per channel; packed ones use a single plane whatever
    // the channel count, so the limit does not touch them.
    if (planar && req.channels > kMaxPlanes) return nullptr;
    // Alignment 1 leaves no gaps, here and in av_samples_fill_arrays below: 1470 samples of packed
    // 16-bit stereo take 5880 bytes.
    const int size =
        av_samples_get_buffer_size(nullptr, req.channels, count, static_cast<AVSampleFormat>(fmt), 1);
    if (size <= 0) return nullptr;
    auto out = std::make_shared<AFrameCtx>();
    out->buffer = static_cast<uint8_t*>(zx::mempool::malloc(static_cast<uint32_t>(size), 16));
    if (out->buffer == nullptr) return nullptr;
    if (fill == Fill::kZeros) std::memset(out->buffer, 0, static_cast<size_t>(size));
    out->buffer_size = size;
    out->channels = req.channels;
    out->sample_rate = req.sample_rate;
    out->format = fmt;
    out->planar = planar;
    out->nb_samples = count;
    int linesize = 0;
    uint8_t* planes[kMaxPlanes] = {};
    av_samples_fill_arrays(planes, &linesize, out->buffer, req.channels, count,
                           static_cast<AVSampleFormat>(fmt), 1);
    for (int i = 0; i < (planar ? req.channels : 1); ++i) {
        out->data[i] = planes[i];
        out->linesize[i] = linesize;
    }
    return out;
}

}  // namespace

AVFramePtr create_avframe_with(int channels, int rate, int format, int count) {
    return make_sample_frame(channels, rate, format, count, Fill::kZeros);
}

// The caller must write the samples before anything reads them, or cut nb_samples to what it
// wrote.
AVFramePtr create_avframe_unfilled(int channels, int rate, int format, int count) {
    return make_sample_frame(channels, rate, format, count, Fill::kNone);
}

std::shared_ptr<AFrameCtx> create_audioframe_ctx(const RequireAudioFrame& req, int count) {
    return make_audio_record(req, count, Fill::kZeros);
}

std::shared_ptr<AFrameCtx> create_audioframe_ctx_unfilled(const RequireAudioFrame& req, int count) {
    return make_audio_record(req, count, Fill::kNone);
}

// More than a test: on a break it clears the old run's state, so it is called once per request. A
// range continues the run only if it starts exactly where the last one ended: after 1 to 2 s, the
// range 2 to 3 s continues, while 2.5 to 3 s or 1 to 2 s again starts a new run.
bool is_audio_ts_discontinuous(FFDecoderPrivate* d, const Range& range) {
    if (range.start == d->last_range.end) return false;
    ++d->disc_count;
    d->run_samples = 0;
    d->out_run_samples = 0;
    d->pending_skip = 0;
    // Lengths are differences of totals counted from here, so rounding does not add up: two ranges
    // of 1/24 s at 44100 Hz, 1837.5 samples each, give 3675 together.
    d->run_base = range.start;
    // The input FIFO is emptied but kept, since its format belongs to the stream and not to the
    // request.
    if (d->fifo != nullptr) av_audio_fifo_reset(d->fifo);
    // The resampler's delay and undelivered output belong to the old run.
    d->reset_output();
    return true;
}

}  // namespace ff
