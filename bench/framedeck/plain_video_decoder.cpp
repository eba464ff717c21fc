/*
 * Decodes a file's video stream with libavformat and libavcodec and turns frames into RGBA in one
 * reused picture buffer. A successful open() comes first; decode_all() then runs forward from the
 * current position, while frame_at() seeks before it decodes. Both pull frames through
 * receivePlainFrame() and share the packet, the frame and the draining flag, and hand results to
 * convert(), whose picture last_checksum() reads.
 */
#include "plain_video_decoder.h"

#include "plain_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace fdbench {

PlainVideoDecoder::~PlainVideoDecoder() {
    close();
}

bool PlainVideoDecoder::open(const std::string& path) {
    close();
    if (!openPlainStream(path, AVMEDIA_TYPE_VIDEO, &format_, &stream_, &codec_)) return false;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return packet_ && frame_;
}

void PlainVideoDecoder::close() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_freep(&picture_);
    picture_size_ = 0;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    stream_ = nullptr;
    draining_ = false;
}

bool PlainVideoDecoder::convert(const AVFrame* frame) {
    const int w = frame->width, h = frame->height;
    // Keeps the context while size and pixel format stay the same and replaces it when they
    // change, so a change in mid-stream needs no extra handling.
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                                SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    const int size = av_image_get_buffer_size(AV_PIX_FMT_RGBA, w, h, 32);
    if (size != picture_size_) {
        av_freep(&picture_);
        picture_ = static_cast<uint8_t*>(av_malloc(size));
        picture_size_ = picture_ ? size : 0;
        if (!picture_) return false;
    }
    av_image_fill_arrays(planes_, linesize_, picture_, AV_PIX_FMT_RGBA, w, h, 32);
    return sws_scale(sws_, frame->data, frame->linesize, 0, h, planes_, linesize_) == h;
}

int PlainVideoDecoder::decode_all() {
    if (!codec_) return 0;
    int frames = 0;
    while (receivePlainFrame(format_, stream_, codec_, packet_, frame_, &draining_) == 0) {
        if (convert(frame_)) ++frames;
        av_frame_unref(frame_);
    }
    return frames;
}

int64_t PlainVideoDecoder::frame_at(int index, int fps) {
    if (!codec_) return -1;
    const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    // Frame 45 at 30 fps is 1.5 s, so a 1/15360 time base gives start + 23040.
    const int64_t target = start + av_rescale_q(index, AVRational{1, fps}, stream_->time_base);
    if (av_seek_frame(format_, stream_->index, target, AVSEEK_FLAG_BACKWARD) < 0) return -1;
    // Frames buffered before the seek would otherwise come out first, and a decoder already
    // drained would take no more packets.
    avcodec_flush_buffers(codec_);
    draining_ = false;
    AVFrame* kept = av_frame_alloc();
    int64_t answer = -1;
    // The frame shown at target: the last one at or before it.
    while (receivePlainFrame(format_, stream_, codec_, packet_, frame_, &draining_) == 0) {
        const int64_t ts = frame_->best_effort_timestamp;
        // A frame past the target ends the search only if an earlier one is held; otherwise it is
        // kept itself.
        if (ts > target && kept->buf[0]) break;
        av_frame_unref(kept);
        av_frame_move_ref(kept, frame_);
        if (ts >= target) break;
    }
    if (kept->buf[0] && convert(kept))
        answer = av_rescale_q(kept->best_effort_timestamp, stream_->time_base, AVRational{1, 1000000});
    av_frame_free(&kept);
    av_frame_unref(frame_);
    return answer;
}

uint32_t PlainVideoDecoder::last_checksum() const {
    uint32_t sum = 0;
    for (int i = 0; picture_ && i < linesize_[0]; ++i)
        sum = sum * 31 + picture_[i];
    return sum;
}

}  // namespace fdbench
