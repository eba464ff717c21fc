/*
 * Drives one libx264 context: pictures go in as NV12 planes or ready frames, and compressed
 * packets come out through a handler or a writer. The two Open forms meet in the one taking
 * Settings, which builds the context, a reusable frame and a reusable packet, then copies the
 * parameter sets out of the codec header. SendNV12Frame and Flush both go through SendFrame, which
 * passes on each packet that is ready before it returns, so delivery happens on the caller's
 * thread. After Flush the encoder must be opened again before it takes another picture.
 */
#include "encode/video_encoder_ffmpeg.h"

#include <algorithm>
#include <limits>

#include "encode/av_error_text.h"
#include "encode/h264_nalu.h"
#include "encode/packet_sink.h"
#include "host/console_line.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace host {

namespace {

// The limits are held as 64-bit values so that an option is compared before it is narrowed.
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

bool fitsInt(std::int64_t value) {
    return value >= kIntMin && value <= kIntMax;
}

// Untagged leaves the context's colour fields at their defaults. The tags must be set before the
// codec opens to be written into the stream's headers.
void tag(AVCodecContext& context, VideoEncoderFFmpeg::Colour colour) {
    if (colour != VideoEncoderFFmpeg::Colour::Bt709Limited) return;
    context.color_range = AVCOL_RANGE_MPEG;
    context.color_primaries = AVCOL_PRI_BT709;
    context.color_trc = AVCOL_TRC_BT709;
    context.colorspace = AVCOL_SPC_BT709;
}

void tag(AVFrame& frame, VideoEncoderFFmpeg::Colour colour) {
    if (colour != VideoEncoderFFmpeg::Colour::Bt709Limited) return;
    frame.color_range = AVCOL_RANGE_MPEG;
    frame.color_primaries = AVCOL_PRI_BT709;
    frame.color_trc = AVCOL_TRC_BT709;
    frame.colorspace = AVCOL_SPC_BT709;
}

}  // namespace

VideoEncoderFFmpeg::VideoEncoderFFmpeg() = default;

VideoEncoderFFmpeg::~VideoEncoderFFmpeg() {
    Close();
}

bool VideoEncoderFFmpeg::Open(const VideoEncodeOption& option) {
    // Every field is read as a 32-bit integer.
    if (!fitsInt(option.width) || !fitsInt(option.height) || !fitsInt(option.fps) ||
        !fitsInt(option.bitrate) || !fitsInt(option.keyFrameInterval)) {
        // The other Open closes the encoder itself; this early return has to do so too, so that a
        // refused option never leaves the previous encoder open.
        Close();
        printConsoleLine("VideoEncoderFFmpeg open failed: an option does not fit 32 bits");
        return false;
    }
    Settings settings;
    settings.width = static_cast<int>(option.width);
    settings.height = static_cast<int>(option.height);
    settings.bitRate = option.bitrate;
    // Both factors fit 32 bits, so the 64-bit product cannot overflow before it is clamped. 2
    // seconds at 30 fps gives 60 pictures; a negative product becomes 0.
    settings.gopSize =
        static_cast<int>(std::clamp<std::int64_t>(option.keyFrameInterval * option.fps, 0, kIntMax));
    // A negative rate becomes 0, which means that no rate is given, so the settings check below
    // does not refuse it.
    settings.fps = static_cast<int>(std::max<std::int64_t>(option.fps, 0));
    std::string error;
    if (!Open(settings, &error)) {
        printConsoleLine("VideoEncoderFFmpeg open failed: " + error);
        return false;
    }
    return true;
}

bool VideoEncoderFFmpeg::Open(const Settings& settings, std::string* error) {
    Close();
    if (settings.width <= 0 || settings.height <= 0 || settings.fps < 0 || settings.ptsPerSecond <= 0) {
        *error = "size and frame rate must be positive";
        return false;
    }
    // Refused here rather than by libx264, whose failed open leaks its settings.
    if (settings.width % 2 != 0 || settings.height % 2 != 0) {
        *error = "4:2:0 pictures need an even width and height";
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        *error = "libx264 is not available";
        return false;
    }
    // All three are allocated before the check, because Close frees whichever succeeded and
    // accepts the null ones.
    context_ = avcodec_alloc_context3(codec);
    wrapper_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || wrapper_ == nullptr || packet_ == nullptr) {
        *error = "out of memory";
        Close();
        return false;
    }
    context_->width = settings.width;
    context_->height = settings.height;
    context_->pix_fmt = AV_PIX_FMT_NV12;
    // One tick is 1/ptsPerSecond of a second: at 1,000,000, a pts of 40,000 is 40 ms.
    context_->time_base = AVRational{1, settings.ptsPerSecond};
    // The rate control budgets bits per picture from the frame rate; derived from the time base it would
    // take every picture for one tick of it.
    if (settings.fps > 0) context_->framerate = AVRational{settings.fps, 1};
    context_->bit_rate = settings.bitRate;
    context_->gop_size = settings.gopSize;
    // Without B-frames, packets leave in the order the pictures were sent.
    context_->max_b_frames = 0;
    context_->thread_count = settings.threads;
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the parameter sets stay out of the pictures' packets
    colour_ = settings.colour;
    tag(*context_, colour_);
    av_opt_set(context_->priv_data, "preset", "veryfast", 0);
    av_opt_set(context_->priv_data, "tune", "ssim", 0);
    const int rc = avcodec_open2(context_, codec, nullptr);
    if (rc < 0) {
        *error = "libx264 does not open: " + avErrorText(rc);
        Close();
        return false;
    }
    // The codec fills extradata while it opens, so the sets can be read only from here on.
    keepParameterSets();
    return true;
}

// Walks the NAL units of the codec's header and sorts them by type: 7 is a sequence parameter set,
// 8 a picture parameter set. Other types are skipped. It appends, and relies on Close having
// emptied both vectors.
void VideoEncoderFFmpeg::keepParameterSets() {
    const std::uint8_t* header = context_->extradata;
    const auto size = static_cast<std::size_t>(std::max(context_->extradata_size, 0));
    for (const H264::NaluIndex& unit : H264::FindNaluIndices(header, size)) {
        // The type is read from the first payload byte, so an empty unit has to be passed over.
        if (unit.payloadSize == 0) continue;
        const std::uint8_t* payload = header + unit.payloadStartOffset;
        const int type = H264::ParseNaluType(payload[0]);
        if (type == 7) sps_.insert(sps_.end(), payload, payload + unit.payloadSize);
        if (type == 8) pps_.insert(pps_.end(), payload, payload + unit.payloadSize);
    }
}

// Can be called repeatedly: the free functions set the pointers to null. Packets still inside the
// encoder are lost unless Flush came first. The writer and handler stay set, so a reopened encoder
// delivers to the same place.
void VideoEncoderFFmpeg::Close() {
    avcodec_free_context(&context_);
    av_frame_free(&wrapper_);
    av_packet_free(&packet_);
    sps_.clear();
    pps_.clear();
}

bool VideoEncoderFFmpeg::hasSize(std::int64_t width, std::int64_t height) const {
    return context_ != nullptr && width == context_->width && height == context_->height;
}

void VideoEncoderFFmpeg::SetWriter(std::shared_ptr<PacketSink> writer) {
    writer_ = std::move(writer);
}

int VideoEncoderFFmpeg::SendNV12Frame(const std::uint8_t* dataY, int linesizeY, const std::uint8_t* dataUV,
                                      int linesizeUV, int width, int height, std::int64_t pts) {
    if (context_ == nullptr) return AVERROR(EINVAL);
    // Rows of `width` bytes are read from both planes: luma at full height, interleaved chroma at half.
    if (dataY == nullptr || dataUV == nullptr || width != context_->width || height != context_->height ||
        linesizeY < width || linesizeUV < width)
        return AVERROR(EINVAL);
    wrapper_->format = AV_PIX_FMT_NV12;
    wrapper_->width = width;
    wrapper_->height = height;
    wrapper_->data[0] = const_cast<std::uint8_t*>(dataY);
    wrapper_->data[1] = const_cast<std::uint8_t*>(dataUV);
    wrapper_->linesize[0] = linesizeY;
    wrapper_->linesize[1] = linesizeUV;
    wrapper_->pts = pts;
    tag(*wrapper_, colour_);
    // Not reference-counted: libavcodec copies the planes before the send returns.
    const int rc = SendFrame(wrapper_);
    // The planes belong to the caller and may be gone after this call, so the reused frame must
    // not keep pointing at them.
    wrapper_->data[0] = wrapper_->data[1] = nullptr;
    return rc;
}

// A null frame starts the draining, and SendFrame then collects packets until the end of the
// stream. A second Flush gets AVERROR_EOF, which is not reported as a failure.
void VideoEncoderFFmpeg::Flush() {
    const int rc = SendFrame(nullptr);
    if (rc < 0 && rc != AVERROR_EOF) printConsoleLine("VideoEncoderFFmpeg flush failed: " + avErrorText(rc));
}

int VideoEncoderFFmpeg::SendFrame(const AVFrame* frame) {
    if (context_ == nullptr) return AVERROR(EINVAL);
    int rc = 0;
    while ((rc = avcodec_send_frame(context_, frame)) == AVERROR(EAGAIN)) {
        // Refused until a packet is taken out.
        const int received = avcodec_receive_packet(context_, packet_);
        // Any error ends the loop, AVERROR(EAGAIN) included; otherwise an encoder that neither
        // takes a picture nor gives a packet would spin here forever.
        if (received < 0) return received;
        deliver(*packet_);
    }
    if (rc < 0) return rc;
    return receiveAll();
}

int VideoEncoderFFmpeg::receiveAll() {
    while (true) {
        const int rc = avcodec_receive_packet(context_, packet_);
        // EAGAIN means the encoder wants another picture first, EOF that it is fully drained; both
        // are normal ends of the collection.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        deliver(*packet_);
    }
}

// The handler takes precedence over the writer, and with neither set the packet is dropped.
void VideoEncoderFFmpeg::deliver(AVPacket& packet) {
    if (handler_) {
        handler_(packet);
    } else if (writer_) {
        writer_->WriteVideoPacket(packet.data, static_cast<std::size_t>(packet.size), packet.pts);
    }
    // Releases the data so packet_ can be filled again; harmless when the handler has already
    // moved the reference out and left the packet blank.
    av_packet_unref(&packet);
}

}  // namespace host
