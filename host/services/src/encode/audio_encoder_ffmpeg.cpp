/*
 * Encodes interleaved 16-bit sound as AAC, MP3 or PCM and hands each packet to handler_ or,
 * without one, to writer_. A successful Open comes first; between calls a null context_ means that
 * nothing is open. SendS16Samples compares the block's index with the expected one, then the
 * samples pass through AppendS16 and convert into the FIFO, from which encodeFifo cuts codec
 * frames. A block far ahead moves packetTime_ forward, whereas AppendSilence fills time with
 * encoded silence. The inner steps return false with their reason in error_, which SendS16Samples
 * and Flush print.
 */
#include "encode/audio_encoder_ffmpeg.h"

#include <algorithm>
#include <limits>

#include "encode/av_error_text.h"
#include "encode/packet_sink.h"
#include "host/console_line.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace host {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxSampleRate = 768000;
constexpr int kSilenceChunk = 4096;
constexpr int kBytesPerSample = 2;

// libmp3lame is an external library that an FFmpeg build may lack, so the lookup by this name can
// fail; Open then reports the name.
const char* codecName(AudioEncoderFFmpeg::Codec codec) {
    switch (codec) {
        case AudioEncoderFFmpeg::Codec::Aac:
            return "aac";
        case AudioEncoderFFmpeg::Codec::Mp3:
            return "libmp3lame";
        case AudioEncoderFFmpeg::Codec::Pcm16:
            return "pcm_s16le";
    }
    return "aac";
}

// Checked before the casts to int, which would otherwise change a large value unnoticed:
// 4,294,967,297 would arrive as 1.
bool fitsInt(std::int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

AudioEncoderFFmpeg::AudioEncoderFFmpeg() = default;

AudioEncoderFFmpeg::~AudioEncoderFFmpeg() {
    Close();
}

// Type 2 is MP3 and any other value is AAC. A value that does not fit also closes the encoder that
// was open, as the other overload does at its start, so nothing is open after a false return.
bool AudioEncoderFFmpeg::Open(const AudioEncodeOption& option) {
    // Every field is read as a 32-bit integer.
    if (!fitsInt(option.type) || !fitsInt(option.sampleRate) || !fitsInt(option.channelNum) ||
        !fitsInt(option.bitrate)) {
        Close();
        printConsoleLine("AudioEncoderFFmpeg open failed: an option does not fit 32 bits");
        return false;
    }
    Settings settings;
    settings.codec = option.type == 2 ? Codec::Mp3 : Codec::Aac;
    settings.sampleRate = static_cast<int>(option.sampleRate);
    settings.channels = static_cast<int>(option.channelNum);
    settings.bitRate = option.bitrate;
    std::string error;
    if (!Open(settings, &error)) {
        printConsoleLine("AudioEncoderFFmpeg open failed: " + error);
        return false;
    }
    return true;
}

// Each failing step after the first allocation calls Close again, so a half-built encoder is not
// left behind and context_ is null after a failure.
bool AudioEncoderFFmpeg::Open(const Settings& settings, std::string* error) {
    Close();
    // An input rate or channel count of 0 or less means the same as the codec's. A bad value taken
    // over that way is caught by the check of the codec's own settings, so the input values need
    // only their upper limits below.
    const int inputRate = settings.inputRate > 0 ? settings.inputRate : settings.sampleRate;
    const int inputChannels = settings.inputChannels > 0 ? settings.inputChannels : settings.channels;
    if (settings.sampleRate <= 0 || settings.sampleRate > kMaxSampleRate || settings.channels < 1 ||
        settings.channels > kMaxChannels || inputRate > kMaxSampleRate || inputChannels > kMaxChannels) {
        *error = "unsupported sample rate or channel count";
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName(settings.codec));
    if (codec == nullptr) {
        *error = std::string(codecName(settings.codec)) + " is not available";
        return false;
    }
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        *error = "out of memory";
        Close();
        return false;
    }
    context_->sample_rate = settings.sampleRate;
    av_channel_layout_default(&context_->ch_layout, settings.channels);
    // pcm_s16le takes interleaved integers, the AAC and MP3 encoders planar float. The resampler
    // and the FIFO are set up from this field, so it must be settled before them.
    context_->sample_fmt = settings.codec == Codec::Pcm16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    context_->time_base = AVRational{1, settings.sampleRate};
    if (settings.bitRate > 0) context_->bit_rate = settings.bitRate;
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the header stays out of the packets
    const int rc = avcodec_open2(context_, codec, nullptr);
    if (rc < 0) {
        *error = "the audio codec does not open: " + avErrorText(rc);
        Close();
        return false;
    }
    // avcodec_open2 fills in the header, so it can be copied only from here on.
    if (context_->extradata != nullptr && context_->extradata_size > 0)
        extradata_.assign(context_->extradata, context_->extradata + context_->extradata_size);
    // A second of sound at least; the FIFO grows when a longer block arrives.
    fifo_ = av_audio_fifo_alloc(context_->sample_fmt, context_->ch_layout.nb_channels,
                                std::max(context_->sample_rate, 4096));
    if (fifo_ == nullptr) {
        *error = "out of memory";
        Close();
        return false;
    }
    // PCM reports a frame_size of 0, meaning any length will do; 1,024 samples per channel then
    // make one packet.
    chunk_ = context_->frame_size > 0 ? context_->frame_size : 1024;
    inputRate_ = inputRate;
    inputChannels_ = inputChannels;
    return true;
}

// Frees everything without encoding what is still inside, so Flush has to come first when the end
// of the sound matters. It also runs on a partly built encoder, where some of the pointers are
// null. writer_ and handler_ stay for the next Open.
void AudioEncoderFFmpeg::Close() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&resampler_);
    if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    avcodec_free_context(&context_);
    extradata_.clear();
    packetTime_ = 0;
    expectedIndex_ = -1;
    finished_ = false;
}

// Sound still waiting in the FIFO or the codec goes to the new writer, as the choice is made when
// a packet comes out.
void AudioEncoderFFmpeg::SetWriter(std::shared_ptr<PacketSink> writer) {
    writer_ = std::move(writer);
}

// A block that is early, overlaps or is at most 100 ms late is joined directly to the previous
// one. expectedIndex_ then follows pts, so small delays do not add up to a jump.
int AudioEncoderFFmpeg::SendS16Samples(const std::uint8_t* data, std::size_t size, std::int64_t pts) {
    if (context_ == nullptr || (data == nullptr && size > 0)) return -1;
    // At 44,100 Hz with index 44,100 expected, a block at 48,510 is still joined on, while one at
    // 48,511 is a jump. The first block after Open is no jump, because expectedIndex_ is -1.
    const bool jump = expectedIndex_ >= 0 && pts > expectedIndex_ + inputRate_ / 10;
    if (jump || resampler_ == nullptr) {
        // A jump needs a fresh resampler, since the old one may hold sound from before the gap
        // that would come out after it.
        if (!makeResampler()) {
            printConsoleLine("AudioEncoderFFmpeg: " + error_);
            return -1;
        }
        // What waits in the FIFO is dropped for the same reason: it would be stamped with the time
        // after the gap.
        if (jump) {
            // pts counts input sample frames; the packet time counts the codec's.
            av_audio_fifo_reset(fifo_);
            // With input at 44,100 Hz and a codec at 48,000 Hz, pts 88,200 becomes 96,000, two
            // seconds in either count.
            packetTime_ = av_rescale(pts, context_->sample_rate, inputRate_);
        }
    }
    // Only whole frames count: 10 bytes of stereo make 2 frames, and the last 2 bytes are ignored.
    const auto frames =
        static_cast<std::int64_t>(size / kBytesPerSample / static_cast<std::size_t>(inputChannels_));
    if (frames > std::numeric_limits<int>::max() || !AppendS16(data, static_cast<int>(frames))) {
        printConsoleLine("AudioEncoderFFmpeg: " + (error_.empty() ? std::string("block too large") : error_));
        return -1;
    }
    expectedIndex_ = pts + frames;
    return 0;
}

// Afterwards the encoder refuses samples until the next Open, because Finish marks it finished.
void AudioEncoderFFmpeg::Flush() {
    if (context_ != nullptr && !Finish()) printConsoleLine("AudioEncoderFFmpeg flush failed: " + error_);
}

// Replaces the resampler together with any sound it holds. After a failure resampler_ is null, so
// the next block tries again.
bool AudioEncoderFFmpeg::makeResampler() {
    swr_free(&resampler_);
    AVChannelLayout input{};
    av_channel_layout_default(&input, inputChannels_);
    int rc = swr_alloc_set_opts2(&resampler_, &context_->ch_layout, context_->sample_fmt,
                                 context_->sample_rate, &input, AV_SAMPLE_FMT_S16, inputRate_, 0, nullptr);
    if (rc >= 0) rc = swr_init(resampler_);
    av_channel_layout_uninit(&input);
    if (rc < 0) {
        swr_free(&resampler_);
        return failWith("the resampler does not open: " + avErrorText(rc));
    }
    return true;
}

// Empty input must return before convert, where null samples mean draining the resampler.
bool AudioEncoderFFmpeg::AppendS16(const std::uint8_t* samples, int frames) {
    if (context_ == nullptr || finished_) return failWith("the encoder is not open");
    if (samples == nullptr || frames <= 0) return true;
    return convert(samples, frames);
}

// Null samples with 0 frames bring out what the resampler holds back. The FIFO receives the
// codec's format and rate, so its size counts codec samples and not input frames.
bool AudioEncoderFFmpeg::convert(const std::uint8_t* samples, int frames) {
    if (resampler_ == nullptr && !makeResampler()) return false;
    // An upper limit for this call, including sound held from earlier ones; only the number in
    // made is valid afterwards.
    const int room = swr_get_out_samples(resampler_, frames);
    if (room > 0) {
        AVFrame* converted = av_frame_alloc();
        bool ok = converted != nullptr;
        if (ok) {
            converted->format = context_->sample_fmt;
            converted->nb_samples = room;
            ok = av_channel_layout_copy(&converted->ch_layout, &context_->ch_layout) >= 0 &&
                 av_frame_get_buffer(converted, 0) >= 0;
        }
        if (ok) {
            const std::uint8_t* input[] = {samples};
            const int made =
                swr_convert(resampler_, converted->data, room, samples != nullptr ? input : nullptr, frames);
            ok = made >= 0 &&
                 av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), made) == made;
        }
        av_frame_free(&converted);
        if (!ok) return failWith("cannot convert the samples");
    }
    return encodeFifo(false);
}

// inputFrames counts at the input rate. At equal rates 10,000 frames are written as 4,096, 4,096
// and 1,808 from the same silent buffer, which works because the FIFO copies. The silence is
// encoded like sound, so packetTime_ moves on by its length.
bool AudioEncoderFFmpeg::AppendSilence(std::int64_t inputFrames) {
    if (context_ == nullptr || finished_) return failWith("the encoder is not open");
    // Silence in the codec's own format goes straight into the FIFO, a chunk at a time.
    const std::int64_t outFrames = av_rescale(inputFrames, context_->sample_rate, inputRate_);
    std::uint8_t** planes = nullptr;
    const int channels = context_->ch_layout.nb_channels;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, channels, kSilenceChunk, context_->sample_fmt,
                                           0) < 0)
        return failWith("no memory for silence");
    av_samples_set_silence(planes, 0, kSilenceChunk, channels, context_->sample_fmt);
    bool ok = true;
    for (std::int64_t left = outFrames; ok && left > 0; left -= kSilenceChunk) {
        const int count = static_cast<int>(std::min<std::int64_t>(left, kSilenceChunk));
        if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), count) != count)
            ok = failWith("cannot fill a gap with silence");
        else
            ok = encodeFifo(false);
    }
    // planes[0] is the start of the one block that holds all channels, and the array of pointers
    // is an allocation of its own, so the block has to go first.
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok;
}

// A codec can be drained only once and refuses another null frame, hence the early return on a
// second call. Without a resampler no samples were converted, so there is no delay to bring out.
bool AudioEncoderFFmpeg::Finish() {
    if (context_ == nullptr) return failWith("the encoder is not open");
    if (finished_) return true;
    // The resampler's own delay (only when it changes the rate), then the FIFO's rest as a short last frame,
    // then what the codec still holds.
    const bool delayed = resampler_ == nullptr || convert(nullptr, 0);
    finished_ = true;
    return delayed && encodeFifo(true) && sendFrame(nullptr);
}

// With a chunk_ of 1,152 and 3,000 samples waiting, two frames are encoded and 696 samples stay;
// with all set they leave as a short frame, which only the end of a stream may have.
bool AudioEncoderFFmpeg::encodeFifo(bool all) {
    while (av_audio_fifo_size(fifo_) >= chunk_ || (all && av_audio_fifo_size(fifo_) > 0)) {
        const int count = std::min(chunk_, av_audio_fifo_size(fifo_));
        // This also resets the frame's fields, so they are filled in anew each time. The codec may
        // still refer to the previous buffer, so each frame gets its own.
        av_frame_unref(frame_);
        frame_->format = context_->sample_fmt;
        frame_->sample_rate = context_->sample_rate;
        frame_->nb_samples = count;
        if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 ||
            av_frame_get_buffer(frame_, 0) < 0 ||
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), count) != count)
            return failWith("no memory for an audio frame");
        // The time base is one codec sample, so adding the count gives the next frame's stamp
        // without rounding.
        frame_->pts = packetTime_;
        packetTime_ += count;
        if (!sendFrame(frame_)) return false;
    }
    return true;
}

// A null frame starts the codec's drain, which ends with EOF; after an ordinary frame the loop
// ends with EAGAIN, when the codec wants more input.
bool AudioEncoderFFmpeg::sendFrame(const AVFrame* frame) {
    int rc = 0;
    // Sending and receiving cannot both answer EAGAIN in the same state, so a receive that fails
    // here is a real error and the loop cannot spin.
    while ((rc = avcodec_send_frame(context_, frame)) == AVERROR(EAGAIN)) {
        // Refused until a packet is taken out.
        const int received = avcodec_receive_packet(context_, packet_);
        if (received < 0) return failWith("the audio codec failed: " + avErrorText(received));
        deliver(*packet_);
    }
    if (rc < 0) return failWith("the audio codec refused a frame: " + avErrorText(rc));
    while ((rc = avcodec_receive_packet(context_, packet_)) >= 0)
        deliver(*packet_);
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
        return failWith("the audio codec failed: " + avErrorText(rc));
    return true;
}

// handler_ goes before writer_, and with neither the packet is dropped. The encoder releases its
// hold on the packet right after the call, so the writer gets the bytes only on loan.
void AudioEncoderFFmpeg::deliver(AVPacket& packet) {
    if (handler_) {
        handler_(packet);
    } else if (writer_) {
        writer_->WriteAudioPacket(packet.data, static_cast<std::size_t>(packet.size), packet.pts);
    }
    av_packet_unref(&packet);
}

bool AudioEncoderFFmpeg::failWith(std::string why) {
    error_ = std::move(why);
    return false;
}

}  // namespace host
