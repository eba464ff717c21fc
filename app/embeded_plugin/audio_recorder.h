#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "embeded_plugin/host_handle.h"
#include "embeded_plugin/record_listener.h"

namespace cutloom {

// Records the microphone into a WAV file for a voice-over, through the host's one recorder. This host
// answers handle 0 for every recorder, and 0 is sent like any other handle. While it records (from a
// successful start to stop) it is listed as a record listener of the thread's client, which calls the stop
// callback when the host reports the recording stopped. The host recorder is closed by the destructor,
// without waiting (there is no destroy operation). Not movable: the client's list refers to it. UI thread.
class AudioRecorder final : public RecordListener {
  public:
    using StopCallback = std::function<void()>;
    using Moment = std::chrono::steady_clock::time_point;

    // A null answer gives handle 0 (always so here); an error answer is raised (HostError).
    static embedder::Task<std::unique_ptr<AudioRecorder>> create(StopCallback onStop);
    AudioRecorder(std::int64_t handle, StopCallback onStop);
    ~AudioRecorder() override;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    std::int64_t handle() const { return handle_.value(); }

    // Starts recording the input device (its id text) into the WAV file at path, from the moment given (the
    // user's press; none: when the host gets round to it). True: the recording runs and the recorder is
    // listed. A null answer counts as false; an error answer (the recording cannot start, bad arguments) is
    // raised, and the recorder stays unlisted either way.
    embedder::Task<bool> start(std::string deviceId, std::string path,
                               std::optional<Moment> from = std::nullopt);
    // Unlists the recorder first, then sends "audioRecorderStop", the recording ending at the moment given
    // (none: when the host gets round to it), and waits; an error answer is raised.
    embedder::Task<void> stop(std::optional<Moment> until = std::nullopt);
    // Milliseconds recorded so far; -1 when nothing records (the host's -1, or a null answer).
    embedder::Task<std::int64_t> progress() const;

    std::int64_t recordHandle() const override { return handle(); }
    void onRecordStopped() override;

  private:
    void unlist();

    static constexpr HostCloseMethod kClose{"destroyAudioRecorder",
                                            &EmbededMethodChannel::destroyAudioRecorder};
    HostHandle handle_;
    StopCallback onStop_;
    EmbededMethodChannel* listedOn_ = nullptr;  // the client whose record listeners hold this recorder
    embedder::Lifetime lifetime_;               // last: its tokens die first
};

}  // namespace cutloom
