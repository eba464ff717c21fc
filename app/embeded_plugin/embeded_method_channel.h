#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "embedder/method_call.h"
#include "embedder/method_channel.h"
#include "embedder/task.h"
#include "embedder/value.h"
#include "embeded_plugin/host_call_arguments.h"
#include "embeded_plugin/log_level.h"

namespace embedder {
class Messenger;
}

namespace cutloom {

class RecordListener;

// The UI's end of the host-service channel "KivoEmbeded": one coroutine per host method, each sending exactly
// one call named as the method and answering the host's answer once it arrives on the calling thread's loop.
// Several calls of one thread may be outstanding together; the host handles one caller's calls in order.
//
// Answers are checked when they arrive. An error answer, a method the host does not know and an answer of
// another kind than the method's raise HostError (with the host's code, message and details); nothing is
// turned into a default value here, the wrappers decide. Where the host may answer null the result is
// optional; "nothing" answers are not read at all.
//
// One client per thread that talks to the host (EmbededPlatform hands out the calling thread's). It is used
// on that thread only. A call in flight survives the client: the answer still resumes its awaiter.
class EmbededMethodChannel {
  public:
    static constexpr const char* kChannelName = "KivoEmbeded";

    // The messenger must outlive the client.
    explicit EmbededMethodChannel(const embedder::Messenger& messenger);
    ~EmbededMethodChannel();
    EmbededMethodChannel(const EmbededMethodChannel&) = delete;
    EmbededMethodChannel& operator=(const EmbededMethodChannel&) = delete;

    // --- log, devices, desktop ---
    embedder::Task<void> writeLog(LogLevel level, std::string content) const;
    embedder::Task<void> startAudioDeviceEnumerator() const;
    // Null when there is no ffmpeg program: a failure of the call.
    embedder::Task<std::string> ffmpegPath() const;
    embedder::Task<void> saveFileBookmark(std::string path) const;
    embedder::Task<void> showFileInExplorer(std::string path) const;

    // --- media information, decoders ---
    embedder::Task<std::optional<embedder::Value::Map>> parseMediaInfo(std::string path) const;
    embedder::Task<std::optional<embedder::Value::Map>> readThumbnail(std::string path) const;
    // The decoders this client makes from now on read forward only (an export's): they are asked for with
    // "forward" beside the handle, and the host's decoders keep fewer decoded frames and answer the same.
    // Call before the client's first decoder.
    void setForwardReads(bool forward) { forwardReads_ = forward; }
    embedder::Task<std::optional<std::int64_t>> createVideoDecoder(std::int64_t mediaHandle) const;
    embedder::Task<std::optional<std::int64_t>> createAudioDecoder(std::int64_t mediaHandle) const;
    embedder::Task<void> destroyDecoder(std::int64_t handle) const;
    // pts in ms; format 1 RGBA, 3 NV12, anything else YUV420P.
    embedder::Task<std::optional<embedder::Value::Map>> readVideoFrame(std::int64_t handle, std::int64_t pts,
                                                                       std::int64_t format) const;
    // pts and duration in ms.
    embedder::Task<std::optional<embedder::Bytes>> readAudioSamples(std::int64_t handle, std::int64_t pts,
                                                                    std::int64_t duration) const;
    embedder::Task<std::optional<std::int64_t>> createLottieDecoder(std::string path) const;
    embedder::Task<void> destroyLottieDecoder(std::int64_t handle) const;
    embedder::Task<std::optional<embedder::Value::Map>> readLottieSize(std::int64_t handle) const;
    embedder::Task<std::optional<std::int64_t>> readLottieDuration(std::int64_t handle) const;
    // pos from 0 to 1.
    embedder::Task<std::optional<embedder::Value::Map>> readLottieFrame(std::int64_t handle,
                                                                        double pos) const;

    // --- encoders and writer ---
    embedder::Task<std::optional<std::int64_t>> createVideoEncoder(const VideoEncodeSettings& settings) const;
    embedder::Task<void> destroyVideoEncoder(std::int64_t handle) const;
    embedder::Task<std::optional<embedder::Bytes>> videoEncoderGetSps(std::int64_t handle) const;
    embedder::Task<std::optional<embedder::Bytes>> videoEncoderGetPps(std::int64_t handle) const;
    embedder::Task<void> videoEncoderSetWriter(std::int64_t handle, std::int64_t writer) const;
    embedder::Task<void> videoEncoderFlush(std::int64_t handle) const;
    // The call is sent before this returns; the planes must stay unchanged until the answer has arrived.
    embedder::Task<std::optional<std::int64_t>> videoEncoderSendNV12Frame(std::int64_t handle,
                                                                          const Nv12Planes& planes) const;
    // type 1 AAC, 2 16-bit linear PCM; 44,100 Hz, 2 channels, 128,000 bit/s.
    embedder::Task<std::optional<std::int64_t>> createAudioEncoder(std::int64_t type) const;
    embedder::Task<void> destroyAudioEncoder(std::int64_t handle) const;
    embedder::Task<std::optional<embedder::Bytes>> audioEncoderGetExtraData(std::int64_t handle) const;
    embedder::Task<void> audioEncoderSetWriter(std::int64_t handle, std::int64_t writer) const;
    // pts: the index of the block's first sample frame.
    embedder::Task<std::optional<std::int64_t>> audioEncoderSendS16Samples(std::int64_t handle,
                                                                           embedder::Bytes data,
                                                                           std::int64_t pts) const;
    embedder::Task<void> audioEncoderFlush(std::int64_t handle) const;
    embedder::Task<std::optional<std::int64_t>> createMediaWriter(const MediaWriterSettings& settings) const;
    embedder::Task<void> destroyMediaWriter(std::int64_t handle) const;
    // "destroyMediaWriter" with {"handle", "discard": true}: the host removes the file instead of finishing
    // it.
    embedder::Task<void> discardMediaWriter(std::int64_t handle) const;
    static embedder::Value discardMediaWriterArgument(std::int64_t handle);

    // --- player and recorder ---
    embedder::Task<std::optional<std::int64_t>> createAudioPlayer() const;
    embedder::Task<void> destroyAudioPlayer(std::int64_t handle) const;
    embedder::Task<std::optional<bool>> audioPlayerStart(std::int64_t handle) const;
    embedder::Task<void> audioPlayerStop(std::int64_t handle) const;
    embedder::Task<void> audioPlayerWriteBuffer(std::int64_t handle, embedder::Bytes buffer) const;
    embedder::Task<std::optional<std::int64_t>> audioPlayerGetProgress(std::int64_t handle) const;
    embedder::Task<std::optional<std::int64_t>> audioPlayerGetBufferSamples(std::int64_t handle) const;
    embedder::Task<std::optional<std::int64_t>> createAudioRecorder() const;
    embedder::Task<void> destroyAudioRecorder(std::int64_t handle) const;
    // `at`: the moment of the user's press the recording starts from or ends at, in milliseconds of the
    // steady clock (the system's monotonic clock); none: the moment the host handles the call.
    embedder::Task<std::optional<bool>> audioRecorderStart(
        std::int64_t handle, std::string device, std::string path,
        std::optional<std::int64_t> at = std::nullopt) const;
    embedder::Task<void> audioRecorderStop(std::int64_t handle,
                                           std::optional<std::int64_t> at = std::nullopt) const;
    embedder::Task<std::optional<std::int64_t>> audioRecorderGetProgress(std::int64_t handle) const;

    // Sends a call without waiting for its answer, which is dropped (the wrappers' destructors close their
    // host objects this way; the log is written this way).
    void post(std::string method, embedder::Value argument) const;

    // 0 at once; no call.
    std::int64_t getChannelId() const { return 0; }

    // Recorders listed between a successful start and their stop. A listener removes itself before it goes.
    void addRecordListener(RecordListener* listener);
    // Removes the first occurrence; nothing when absent.
    void removeRecordListener(const RecordListener* listener);

    // UI thread, once at start-up: installs the handler of the events the host sends (device list, default
    // devices, a stopped recording). It reaches this thread's device enumerator and record listeners.
    void ensureInitialized();
    // Handles one host event; answers null. A known event whose argument has the wrong shape throws and
    // changes nothing (the channel then answers an error, which the host ignores).
    embedder::Value handleHostEvent(const embedder::MethodCall& call);

  private:
    // The decoder's argument: the MediaInfo handle, in a map beside "forward" for forward reads.
    embedder::Value decoderArgument(std::int64_t mediaHandle) const;

    embedder::MethodChannel channel_;
    bool forwardReads_ = false;
    std::vector<RecordListener*> recordListeners_;
    bool handlesEvents_ = false;
};

}  // namespace cutloom
