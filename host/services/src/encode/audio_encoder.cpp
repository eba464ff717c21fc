/*
 * Turns interleaved 16-bit sound into AAC or PCM packets for one stream of an OutputFile. open
 * builds the codec, the resampler and a FIFO, and attach must then bind them to a file before send
 * takes anything. Each block goes through the resampler into the FIFO, from which encodeFifo cuts
 * frames of the codec's size. Time is kept by counting: expectedIndex_ counts input frames,
 * encodedFrames_ the codec's, and a gap is filled with silence so that both stay in step. finish
 * empties the stages in the order the sound passes them, and a failure after attaching also fails
 * the file.
 */
#include "encode/audio_encoder.h"

#include <algorithm>

#include "encode/av_error_text.h"
#include "encode/output_file.h"
#include "host/console_line.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace host {

namespace {

constexpr int kBytesPerInputFrame = AudioEncoder::kInputChannels * 2;
// A later block more than 100 ms after the previous one's end leaves a gap that is filled with silence, so
// sound stays with its pictures; at most a minute of it per block, which bounds the work of a wild stamp.
constexpr std::int64_t kGapTolerance = AudioEncoder::kInputRate / 10;
constexpr std::int64_t kMaxGapFill = std::int64_t{AudioEncoder::kInputRate} * 60;
constexpr int kSilenceChunk = 4096;

}  // namespace

// Every failure frees what was built so far and leaves its reason in error. On success the encoder
// owns the context, the FIFO and the resampler; a shared_ptr holds it from the start because
// attach calls weak_from_this.
std::shared_ptr<AudioEncoder> AudioEncoder::open(const AudioEncodeOptions& options, std::string* error) {
    if (options.type != 1 && options.type != 2) {
        *error = "unknown audio type " + std::to_string(options.type);
        return nullptr;
    }
    if (options.sampleRate < 8000 || options.sampleRate > 192000 || options.channels < 1 ||
        options.channels > 8) {
        *error = "unsupported sample rate or channel count";
        return nullptr;
    }
    const bool aac = options.type == 1;
    const AVCodec* codec = avcodec_find_encoder_by_name(aac ? "aac" : "pcm_s16le");
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr) {
        *error = "no audio codec";
        return nullptr;
    }
    context->sample_rate = static_cast<int>(options.sampleRate);
    av_channel_layout_default(&context->ch_layout, static_cast<int>(options.channels));
    // The aac encoder takes planar float, pcm_s16le interleaved integers. The resampler and the
    // FIFO below use the same format, so their frames go to the codec as they are.
    context->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    context->time_base = AVRational{1, context->sample_rate};
    // Held to 16,777,216 bits per second; at 0 or less the codec keeps its own default.
    if (aac && options.bitrate > 0) context->bit_rate = std::min<std::int64_t>(options.bitrate, 1 << 24);
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(context, codec, nullptr);
    if (rc < 0) {
        *error = "the audio codec does not open: " + avErrorText(rc);
        avcodec_free_context(&context);
        return nullptr;
    }

    AVChannelLayout input{};
    av_channel_layout_default(&input, kInputChannels);
    SwrContext* resampler = nullptr;
    rc = swr_alloc_set_opts2(&resampler, &context->ch_layout, context->sample_fmt, context->sample_rate,
                             &input, AV_SAMPLE_FMT_S16, kInputRate, 0, nullptr);
    if (rc >= 0) rc = swr_init(resampler);
    AVAudioFifo* fifo = av_audio_fifo_alloc(context->sample_fmt, context->ch_layout.nb_channels,
                                            std::max(context->sample_rate, 4096));
    if (rc < 0 || fifo == nullptr) {
        *error = "the resampler does not open: " + avErrorText(rc);
        swr_free(&resampler);
        if (fifo != nullptr) av_audio_fifo_free(fifo);
        avcodec_free_context(&context);
        return nullptr;
    }
    return std::shared_ptr<AudioEncoder>(new AudioEncoder(context, fifo, resampler));
}

// chunk_ is the number of samples per channel in one codec frame. PCM reports a frame_size of 0,
// meaning any length will do, and gets 1,024.
AudioEncoder::AudioEncoder(AVCodecContext* context, AVAudioFifo* fifo, SwrContext* resampler)
    : context_(context),
      fifo_(fifo),
      resampler_(resampler),
      frame_(av_frame_alloc()),
      packet_(av_packet_alloc()),
      chunk_(context->frame_size > 0 ? context->frame_size : 1024) {}

// Sound still inside is dropped here; only finish encodes it. The stream is ended here just when
// finish has not already done so.
AudioEncoder::~AudioEncoder() {
    if (file_ && stream_ >= 0 && !finished_) file_->endStream(stream_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&resampler_);
    av_audio_fifo_free(fifo_);
    avcodec_free_context(&context_);
}

// Binds the encoder to one file for good; a later call leaves that binding alone. running_ is set
// together with file_ and stream_, so send may use file_ once running_ holds. When the file gives
// no stream, attaching can be tried again.
bool AudioEncoder::attach(const std::shared_ptr<OutputFile>& file) {
    if (running_ || finished_) return running_;
    if (file) {
        // The file asks for the end of the stream when it is closed first (platform thread).
        const int stream = file->addStream(*context_, [weak = weak_from_this()] {
            // The encoder holds the file, so a strong pointer in this callback would let the two
            // keep each other alive.
            if (std::shared_ptr<AudioEncoder> encoder = weak.lock()) encoder->finish();
        });
        if (stream >= 0) {
            file_ = file;
            stream_ = stream;
            running_ = true;
        }
    }
    return running_;
}

// pts counts input frames from the start of the stream. Small delays add up, because
// expectedIndex_ advances by the frames taken and does not follow pts: when every block starts 40
// ms after the previous one's end, the fourth is 120 ms behind and gets 120 ms of silence before
// it. An early or overlapping block is simply appended.
std::int64_t AudioEncoder::send(const embedder::Bytes& data, std::int64_t pts) {
    const std::int64_t frames = static_cast<std::int64_t>(data.size()) / kBytesPerInputFrame;
    if (!running_ || finished_ || failed_ || frames == 0 || !file_->isWriting()) return 0;
    const std::int64_t expected = expectedIndex_.value_or(0);
    if (pts > expected + kGapTolerance) {
        // A stamp 150 s ahead puts 60 s of silence before this block; the two blocks that follow
        // on from it get 60 s and 30 s, and then the count has caught up.
        const std::int64_t gap = std::min(pts - expected, kMaxGapFill);
        if (!fillSilence(gap)) return 0;
        expectedIndex_ = expected + gap;
    }
    if (!convertIntoFifo(data.data(), static_cast<int>(frames)) || !encodeFifo(false)) return 0;
    expectedIndex_ = expectedIndex_.value_or(0) + frames;
    // sendFrame does not check its packet writes, so the file's own state decides the result.
    return file_->isWriting() ? static_cast<std::int64_t>(data.size()) : 0;
}

// Runs once, whether the caller or the closing file asks first. After a failure the flush is
// skipped, but the stream is still ended.
void AudioEncoder::finish() {
    if (finished_) return;
    finished_ = true;
    if (running_ && !failed_) {
        // The resampler's own delay (only when it changes the rate), then the FIFO's rest as a short last
        // frame, then what the codec still holds.
        const bool flushed = convertIntoFifo(nullptr, 0) && encodeFifo(true) && sendFrame(nullptr);
        if (!flushed) fail("the audio encoder failed to finish the stream");
    }
    if (file_ && stream_ >= 0) file_->endStream(stream_);
}

bool AudioEncoder::convertIntoFifo(const std::uint8_t* samples, int frames) {
    // An upper limit that includes sound held back from earlier calls; swr_convert says how many
    // frames it really made.
    const int room = swr_get_out_samples(resampler_, frames);
    if (room <= 0) return true;
    AVFrame* converted = av_frame_alloc();
    bool ok = converted != nullptr;
    if (ok) {
        converted->format = context_->sample_fmt;
        converted->nb_samples = room;
        ok = av_channel_layout_copy(&converted->ch_layout, &context_->ch_layout) >= 0 &&
             av_frame_get_buffer(converted, 0) >= 0;
    }
    int made = 0;
    if (ok) {
        const std::uint8_t* input[] = {samples};
        made = swr_convert(resampler_, converted->data, room, samples != nullptr ? input : nullptr, frames);
        ok = made >= 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), made) == made;
    }
    av_frame_free(&converted);
    if (!ok) fail("cannot convert the samples");
    return ok;
}

// frames counts at the input rate, the FIFO at the codec's: with a codec at half the input rate,
// 10,000 frames become 5,000, written as 4,096 and 904. Encoding after each write keeps a long gap
// from piling up in the FIFO.
bool AudioEncoder::fillSilence(std::int64_t frames) {
    // Silence in the codec's own format goes straight into the FIFO, a chunk at a time.
    const std::int64_t outFrames = av_rescale(frames, context_->sample_rate, kInputRate);
    std::uint8_t** planes = nullptr;
    const int channels = context_->ch_layout.nb_channels;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, channels, kSilenceChunk, context_->sample_fmt,
                                           0) < 0) {
        fail("no memory for silence");
        return false;
    }
    av_samples_set_silence(planes, 0, kSilenceChunk, channels, context_->sample_fmt);
    bool ok = true;
    for (std::int64_t left = outFrames; ok && left > 0; left -= kSilenceChunk) {
        const int count = static_cast<int>(std::min<std::int64_t>(left, kSilenceChunk));
        ok =
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), count) == count && encodeFifo(false);
    }
    av_freep(&planes[0]);
    av_freep(&planes);
    if (!ok) fail("cannot fill a gap with silence");
    return ok;
}

// With a chunk_ of 1,024 and 2,500 frames waiting, two full frames are encoded and 452 samples
// wait for the next block; with all set they leave as a short third frame. Codecs with a fixed
// frame size accept a short frame only as the last one, so all belongs to finish.
bool AudioEncoder::encodeFifo(bool all) {
    while (av_audio_fifo_size(fifo_) >= chunk_ || (all && av_audio_fifo_size(fifo_) > 0)) {
        const int count = std::min(chunk_, av_audio_fifo_size(fifo_));
        av_frame_unref(frame_);
        frame_->format = context_->sample_fmt;
        frame_->sample_rate = context_->sample_rate;
        frame_->nb_samples = count;
        if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 ||
            av_frame_get_buffer(frame_, 0) < 0 ||
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), count) != count) {
            fail("no memory for an audio frame");
            return false;
        }
        frame_->pts = encodedFrames_;
        encodedFrames_ += count;
        if (!sendFrame(frame_)) return false;
    }
    return true;
}

// A null frame starts the codec's drain. Packets are taken out until it has none left, so the next
// send is not refused for a full output. EAGAIN then means it wants more input, EOF that the drain
// is complete.
bool AudioEncoder::sendFrame(const AVFrame* frame) {
    int rc = avcodec_send_frame(context_, frame);
    if (rc < 0) {
        fail("the audio codec refused a frame: " + avErrorText(rc));
        return false;
    }
    while ((rc = avcodec_receive_packet(context_, packet_)) >= 0)
        file_->writePacket(stream_, *packet_, context_->time_base);  // a failed write fails the file
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
        fail("the audio codec failed: " + avErrorText(rc));
        return false;
    }
    return true;
}

// The first reason is the one kept; later ones are neither printed nor passed on. From here on
// send returns 0.
void AudioEncoder::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    printConsoleLine("AudioEncoder failed: " + why);
    // A file missing sound must not look complete.
    if (file_) file_->fail("the audio encoder failed: " + why);
}

}  // namespace host
