#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "embedder/value.h"
#include "encode/audio_encoder.h"
#include "encode/audio_encoder_ffmpeg.h"

namespace host {

class OutputFile;

// One audio encoder made by "createAudioEncoder": AAC (type 1) or 16-bit PCM (type 2) fed the channel's
// interleaved 16-bit stereo blocks at 44.1 kHz, whatever rate and channel count the codec was opened with;
// the libavcodec work (conversion, regrouping into codec frames, packets) is AudioEncoderFFmpeg's. Blocks are
// stamped by their first sample frame's index, so the stream keeps sample accuracy; a block that starts well
// after the previous one's end has the gap filled with silence, and the blocks are otherwise taken as
// contiguous. Platform thread only: a 20 ms block encodes in a small fraction of a millisecond.
class AudioSession : public std::enable_shared_from_this<AudioSession> {
  public:
    static constexpr int kInputRate = 44100;
    static constexpr int kInputChannels = 2;

    // Null, with the reason in *error, when the codec does not open with the option.
    static std::shared_ptr<AudioSession> open(const AudioEncodeOption& option, std::string* error);
    // A stream that was not finished ends where it is (the encoder was replaced without being closed).
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // Adds the encoder's stream to the file unless it runs already; answers whether it runs.
    bool attach(const std::shared_ptr<OutputFile>& file);
    bool isRunning() const { return running_; }

    // Encodes one block; pts: the index of its first sample frame. Answers the byte count when the samples
    // were taken (a trailing partial frame included), 0 when nothing was appended: not running, finished, an
    // empty block, or the file or the encoder failed.
    std::int64_t send(const embedder::Bytes& data, std::int64_t pts);

    // Encodes what the resampler and the FIFO still hold, drains the codec and ends the stream.
    void finish();

  private:
    AudioSession() = default;
    void fail(const std::string& why);

    AudioEncoderFFmpeg encoder_;

    std::shared_ptr<OutputFile> file_;
    int stream_ = -1;
    bool running_ = false;
    bool finished_ = false;
    bool failed_ = false;
    std::optional<std::int64_t> expectedIndex_;  // input sample frame the next block should start at
};

}  // namespace host
