#include "encode/audio_session.h"

#include <algorithm>

#include "encode/output_file.h"
#include "host/console_line.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace host {

namespace {

constexpr int kBytesPerInputFrame = AudioSession::kInputChannels * 2;
// A later block more than 100 ms after the previous one's end leaves a gap that is filled with silence, so
// sound stays with its pictures; at most a minute of it per block, which bounds the work of a wild stamp.
constexpr std::int64_t kGapTolerance = AudioSession::kInputRate / 10;
constexpr std::int64_t kMaxGapFill = std::int64_t{AudioSession::kInputRate} * 60;

}  // namespace

std::shared_ptr<AudioSession> AudioSession::open(const AudioEncodeOption& option, std::string* error) {
    if (option.type != 1 && option.type != 2) {
        *error = "unknown audio type " + std::to_string(option.type);
        return nullptr;
    }
    if (option.sampleRate < 8000 || option.sampleRate > 192000 || option.channelNum < 1 ||
        option.channelNum > 8) {
        *error = "unsupported sample rate or channel count";
        return nullptr;
    }
    const bool aac = option.type == 1;
    AudioEncoderFFmpeg::Settings settings;
    settings.codec = aac ? AudioEncoderFFmpeg::Codec::Aac : AudioEncoderFFmpeg::Codec::Pcm16;
    settings.sampleRate = static_cast<int>(option.sampleRate);
    settings.channels = static_cast<int>(option.channelNum);
    settings.bitRate = aac ? std::min<std::int64_t>(option.bitrate, 1 << 24) : 0;
    settings.inputRate = kInputRate;
    settings.inputChannels = kInputChannels;
    std::shared_ptr<AudioSession> session(new AudioSession());
    if (!session->encoder_.Open(settings, error)) return nullptr;
    return session;
}

AudioSession::~AudioSession() {
    if (file_ && stream_ >= 0 && !finished_) file_->endStream(stream_);
}

bool AudioSession::attach(const std::shared_ptr<OutputFile>& file) {
    if (running_ || finished_) return running_;
    if (file) {
        // The file asks for the end of the stream when it is closed first (platform thread).
        const int stream = file->addStream(*encoder_.context(), [weak = weak_from_this()] {
            if (std::shared_ptr<AudioSession> session = weak.lock()) session->finish();
        });
        if (stream >= 0) {
            file_ = file;
            stream_ = stream;
            running_ = true;
            const AVRational timeBase = encoder_.context()->time_base;
            // A failed write fails the file, which the next send sees.
            encoder_.SetPacketHandler(
                [this, timeBase](AVPacket& packet) { file_->writePacket(stream_, packet, timeBase); });
        }
    }
    return running_;
}

std::int64_t AudioSession::send(const embedder::Bytes& data, std::int64_t pts) {
    const std::int64_t frames = static_cast<std::int64_t>(data.size()) / kBytesPerInputFrame;
    if (!running_ || finished_ || failed_ || frames == 0 || !file_->isWriting()) return 0;
    const std::int64_t expected = expectedIndex_.value_or(0);
    if (pts > expected + kGapTolerance) {
        const std::int64_t gap = std::min(pts - expected, kMaxGapFill);
        if (!encoder_.AppendSilence(gap)) {
            fail(encoder_.lastError());
            return 0;
        }
        expectedIndex_ = expected + gap;
    }
    if (!encoder_.AppendS16(data.data(), static_cast<int>(frames))) {
        fail(encoder_.lastError());
        return 0;
    }
    expectedIndex_ = expectedIndex_.value_or(0) + frames;
    return file_->isWriting() ? static_cast<std::int64_t>(data.size()) : 0;
}

void AudioSession::finish() {
    if (finished_) return;
    finished_ = true;
    if (running_ && !failed_ && !encoder_.Finish())
        fail("the audio encoder failed to finish the stream: " + encoder_.lastError());
    if (file_ && stream_ >= 0) file_->endStream(stream_);
}

void AudioSession::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    printConsoleLine("AudioEncoder failed: " + why);
    // A file missing sound must not look complete.
    if (file_) file_->fail("the audio encoder failed: " + why);
}

}  // namespace host
