#include "ffdec_instance.h"

#include <string>
#include <utility>

#include "audio_slabs.h"
#include "ff_tools.h"
#include "hw/hw_decoder.h"
#include "local_input.h"
#include "picture_blocks.h"
#include "utils/func_tracer.h"
#include "utils/logger.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace ff {

namespace {

constexpr const char* kTag = "zx";

const char* kind_of(const AVCodecContext* ctx) {
    return ctx != nullptr && ctx->codec_type == AVMEDIA_TYPE_AUDIO ? "Audio" : "Video";
}

}  // namespace

Instance::Instance() : jitter_(new FrameJitter) {}

Instance::~Instance() {
    close();
    delete jitter_;
}

bool Instance::open(const char* url, int stream_index, int threads) {
    threads_ = threads;
    close();
    int r = open_local_input(&format_ctx_, url, nullptr);
    if (r < 0) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to open: %s, %s\"\n", url ? url : "", ffmpeg_error(r));
        return false;
    }
    r = avformat_find_stream_info(format_ctx_, nullptr);
    if (r < 0) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to find stream info: %s\"\n", ffmpeg_error(r));
        return false;
    }
    return open_decoder(url, stream_index, threads);
}

bool Instance::open_on(AVFormatContext* probed, int stream_index, int threads) {
    threads_ = threads;
    close();
    if (probed == nullptr) return false;
    format_ctx_ = probed;
    owns_format_ = false;
    return open_decoder(probed->url != nullptr ? probed->url : "", stream_index, threads);
}

bool Instance::open_decoder(const char* url, int stream_index, int threads) {
    // An index outside the file has no decoder either.
    const AVCodec* codec = nullptr;
    int codec_id = AV_CODEC_ID_NONE;
    if (stream_index >= 0 && static_cast<unsigned>(stream_index) < format_ctx_->nb_streams) {
        stream_ = format_ctx_->streams[stream_index];
        codec_id = stream_->codecpar->codec_id;
        codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    }
    if (codec == nullptr) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to find decoder for: %s, [%d], %d\"\n", url, stream_index,
                 codec_id);
        return false;
    }
    codec_ctx_ = HWDecoder::instance()->hw_codec_alloc_context3(codec);
    if (codec_ctx_ == nullptr) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to alloc codec context\"\n");
        return false;
    }
    if (avcodec_parameters_to_context(codec_ctx_, stream_->codecpar) < 0) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to copy parameters\"\n");
        return false;
    }
    codec_ctx_->pkt_timebase = stream_->time_base;
    const std::string thread_count = threads > 0 ? std::to_string(threads) : "auto";
    if (av_dict_set(&options_, "threads", thread_count.c_str(), 0) < 0) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to set codec options\"\n");
    }
    const int r = avcodec_open2(codec_ctx_, codec, &options_);
    if (r < 0) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"failed to open codec: %d, err=%d, %s\"\n", codec_id, r,
                 ffmpeg_error(r));
        return false;
    }
    // Installed once the decoder is open: it is used by the decoding calls only, and open would take a
    // replaced allocator for one that frame threads cannot share.
    if (codec_ctx_->codec_type == AVMEDIA_TYPE_AUDIO && (codec->capabilities & AV_CODEC_CAP_DR1) != 0 &&
        (codec_ctx_->active_thread_type & FF_THREAD_FRAME) == 0) {
        audio_slabs_ = new AudioSlabs();
        codec_ctx_->opaque = audio_slabs_;
        codec_ctx_->get_buffer2 = AudioSlabs::get_buffer2;
    }
    // Large pictures of a decoder without frame threads (where get_buffer2 runs on the decoding thread only)
    // come from the library's pool in large pages.
    if (codec_ctx_->codec_type == AVMEDIA_TYPE_VIDEO && (codec->capabilities & AV_CODEC_CAP_DR1) != 0 &&
        (codec_ctx_->active_thread_type & FF_THREAD_FRAME) == 0) {
        codec_ctx_->get_buffer2 = PictureBlocks::get_buffer2;
    }
    // The demuxer skips the other streams' packets instead of reading and parsing them for nothing.
    for (unsigned i = 0; i < format_ctx_->nb_streams; ++i) {
        if (format_ctx_->streams[i] != stream_) format_ctx_->streams[i]->discard = AVDISCARD_ALL;
    }
    jitter_->set_name(avcodec_get_name(stream_->codecpar->codec_id));
    return true;
}

void Instance::close() {
    av_packet_free(&pending_);
    has_pending_ = false;
    av_dict_free(&options_);
    HWDecoder::hw_codec_free_context(&codec_ctx_);
    // After the decoder: it may take buffers until it is freed. Frames still held elsewhere keep their
    // slabs alive.
    delete audio_slabs_;
    audio_slabs_ = nullptr;
    if (owns_format_) avformat_close_input(&format_ctx_);
    format_ctx_ = nullptr;
    owns_format_ = true;
    stream_ = nullptr;
    jitter_->clear();
    sought_ = false;
    read_any_ = false;
    frame_out_ = false;
    first_dts_ = AV_NOPTS_VALUE;
    first_ts_ = AV_NOPTS_VALUE;
    skip_before_ = AV_NOPTS_VALUE;
}

int Instance::read_stream_packet(AVPacket* pkt) {
    for (;;) {
        av_packet_unref(pkt);
        const int r = av_read_frame(format_ctx_, pkt);
        if (r < 0) return r;
        if (pkt->stream_index != stream_->index) continue;
        // Ended before the packet is sent: a packet at or after the bound is never skipped.
        if (skip_before_ != AV_NOPTS_VALUE && (pkt->pts == AV_NOPTS_VALUE || pkt->pts >= skip_before_))
            skip_unreferenced_before(AV_NOPTS_VALUE);
        if (!read_any_ && !sought_) first_dts_ = pkt->dts;
        read_any_ = true;
        return 0;
    }
}

bool Instance::skip_unreferenced_before(int64_t from) {
    if (codec_ctx_ == nullptr || codec_ctx_->codec_id != AV_CODEC_ID_H264) from = AV_NOPTS_VALUE;
    skip_before_ = from;
    // Read by the decoder when it takes a packet (a frame thread copies it then), so a change holds for
    // the packets sent after it.
    if (codec_ctx_ != nullptr) codec_ctx_->skip_frame = skipping() ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    return skipping();
}

int Instance::get_frame(AVPacket* pkt, AVFrame* frame) {
    const int r = receive_next(pkt, frame);
    if (r == 0 && !frame_out_) {
        frame_out_ = true;
        if (!sought_)
            first_ts_ =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    }
    return r;
}

int Instance::receive_next(AVPacket* pkt, AVFrame* frame) {
    if (codec_ctx_ == nullptr || format_ctx_ == nullptr) return AVERROR_EXIT;
    av_frame_unref(frame);
    if (jitter_->take_oldest(frame)) return 0;

    HWDecoder* hw = HWDecoder::instance();
    bool draining = false;
    bool refused = false;  // the last send was refused and nothing was received since
    for (;;) {
        int r = hw->hw_codec_receive_frame(codec_ctx_, frame);
        if (r == 0) {
            refused = false;
            if (jitter_->put(frame) != nullptr) return 0;
            // The jitter kept the frame: receive until the decoder has nothing more before sending again,
            // so that no packet is refused and lost.
            continue;
        }
        // Frames that never got a timestamp go out at the end of the stream instead of being lost.
        if (r == AVERROR_EOF && jitter_->take_oldest(frame)) return 0;
        if (r != AVERROR(EAGAIN) || draining) return r;
        if (has_pending_) {
            av_packet_unref(pkt);
            av_packet_move_ref(pkt, pending_);
            has_pending_ = false;
        } else {
            r = read_stream_packet(pkt);
            if (r == AVERROR_EOF) {
                avcodec_send_packet(codec_ctx_, nullptr);  // starts draining; its result does not matter
                draining = true;
                continue;
            }
            if (r < 0) {
                TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"read packet failed: %s\"\n", ffmpeg_error(r));
                return r;
            }
        }
        r = avcodec_send_packet(codec_ctx_, pkt);
        if (r == AVERROR(EAGAIN) && !refused) {
            // The decoder wants its frames taken first: keep the packet (also across calls) and resend it.
            if (pending_ == nullptr) pending_ = av_packet_alloc();
            if (pending_ != nullptr) {
                av_packet_move_ref(pending_, pkt);
                has_pending_ = true;
                refused = true;
                continue;
            }
        }
        av_packet_unref(pkt);
        if (r < 0) return r;
    }
}

int Instance::get_packet(AVPacket* pkt) {
    if (format_ctx_ == nullptr || stream_ == nullptr) return AVERROR_EXIT;
    return read_stream_packet(pkt);
}

int Instance::get_subtitle(AVPacket* pkt, AVSubtitle* sub) {
    if (codec_ctx_ == nullptr) return AVERROR_EXIT;
    int r = get_packet(pkt);
    if (r < 0) return r;
    int got = 0;
    r = avcodec_decode_subtitle2(codec_ctx_, sub, &got, pkt);
    return got ? r : -1;
}

const uint8_t* Instance::get_subtitle_header() {
    return codec_ctx_ ? codec_ctx_->subtitle_header : nullptr;
}

bool Instance::seek(int64_t ts, bool flush) {
    TOLK_TRACE("seek", nullptr);
    if (codec_ctx_ == nullptr || format_ctx_ == nullptr) return false;
    jitter_->clear();
    if (pending_ != nullptr) av_packet_unref(pending_);
    has_pending_ = false;
    if (flush) avcodec_flush_buffers(codec_ctx_);
    const int64_t start = stream_->start_time;
    int64_t target = ts;
    if (start != AV_NOPTS_VALUE && start > target) target = start;
    const bool to_start = start != AV_NOPTS_VALUE && target == start;
    // Demuxers that seek by decoding timestamp (MPEG-TS, MPEG-PS) land on the last packet at or before the
    // target, key frame or not. With B-frames the first key frame is decoded before the first picture is
    // shown, so a seek to the first presentation timestamp lands after it and nothing decodes until the
    // next key frame: the stream starts at its first decoding timestamp.
    int64_t position = target;
    if (to_start && first_dts_ != AV_NOPTS_VALUE && first_dts_ < target) position = first_dts_;
    sought_ = true;
    const int r = av_seek_frame(format_ctx_, stream_->index, position, AVSEEK_FLAG_BACKWARD);
    if (r >= 0) return true;

    const char* kind = kind_of(codec_ctx_);
    TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"---> seek '%s' failed (%d): %s\"\n", kind, r, ffmpeg_error(r));
    if (!to_start) return false;
    TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"seek '%s' start_time=%lld, seek again ...\"\n", kind,
             static_cast<long long>(target));
    const std::string url = format_ctx_->url ? format_ctx_->url : "";
    Instance fresh;
    if (!fresh.open(url.c_str(), stream_->index, threads_)) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Seek Start failed, Reopen failed: %s\"\n", url.c_str());
        return false;
    }
    TOLK_LOG(kTag, tolk::TOLK_DEBUG, "\"Seek Start failed, Reopen Success !!\"\n");
    swap(&fresh);
    return true;
}

void Instance::swap(Instance* other) {
    std::swap(format_ctx_, other->format_ctx_);
    std::swap(owns_format_, other->owns_format_);
    std::swap(codec_ctx_, other->codec_ctx_);
    std::swap(audio_slabs_, other->audio_slabs_);
    std::swap(stream_, other->stream_);
    std::swap(options_, other->options_);
    std::swap(threads_, other->threads_);
    std::swap(jitter_, other->jitter_);
    std::swap(pending_, other->pending_);
    std::swap(has_pending_, other->has_pending_);
    std::swap(sought_, other->sought_);
    std::swap(read_any_, other->read_any_);
    std::swap(frame_out_, other->frame_out_);
    std::swap(first_dts_, other->first_dts_);
    std::swap(first_ts_, other->first_ts_);
    std::swap(skip_before_, other->skip_before_);
}

}  // namespace ff
