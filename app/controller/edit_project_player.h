#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/pcm_output.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "embedder/value.h"
#include "nimbic/blocking_audio_mixer.h"

namespace cutloom {

class EditProject;

// One playback of a project from one start position: mixes the project's sound in 100 ms blocks with a
// media core mixer, feeds them to a PCM output, and on every clock tick turns the frames heard into the
// play cursor and pokes the preview render thread. An output that fails to answer while playing (its sound
// server went away) is reported once.
//
// The feed keeps the output's queue at kRefillBelowFrames or more: a tick that finds it lower mixes block
// after block until it is full again (a late tick catches up instead of adding one block), each block's
// slices read at once and its write not waited for. On a busy machine the GUI thread, the platform thread or
// a decoder may be held up for a second; the sound plays on from the queue meanwhile. Stopping drops the
// whole queue at once, so a pause or a seek is no later for it.
//
// UI thread only. Held shared: the controller drops it at a stop while a last progress update may still be
// in flight, and that update keeps the player, its mixer, its mix buffer and its output alive until it ends.
// The project may go first: every step that resumes after a wait checks the project's token before it
// touches the project.
class EditProjectPlayer : public std::enable_shared_from_this<EditProjectPlayer> {
  public:
    // One 100 ms block: 4,410 frames of interleaved signed 16-bit stereo at 44,100 Hz.
    static constexpr std::int64_t kAudioSamplePackageSize = 17640;
    static constexpr std::int64_t kSampleRate = 44100;
    static constexpr std::int64_t kBlockMs = 100;
    // Blocks queued before the output starts (two seconds).
    static constexpr int kPrimeBlocks = 20;
    // Fewer queued frames than this (a second and a half, beside what the sound server holds) ask for
    // blocks until there are as many again.
    static constexpr std::int64_t kRefillBelowFrames = 66150;

    // The start position and the next mix position are the project's play cursor now. onEnd runs on every
    // progress update that finds the cursor at the project's end; projectAlive expires with the project.
    EditProjectPlayer(EditProject& project, embedder::LifetimeToken projectAlive, std::function<void()> onEnd,
                      PcmOutputFactory makeOutput = makeHostPcmOutput);
    EditProjectPlayer(const EditProjectPlayer&) = delete;
    EditProjectPlayer& operator=(const EditProjectPlayer&) = delete;

    // Makes the output, gives every slice of the video, music and audio tracks a new mixer channel, queues
    // two seconds of sound and starts the output. False when the output is not valid or did not start; a
    // failure while preparing the sound is logged and answers false. The output is held only on success.
    embedder::Task<bool> start();
    // One clock tick: the output's counts to the cursor, a poke of the preview, and, when the output runs
    // low and no block is being mixed, blocks until its queue is full again. Not awaited by the clock; never
    // raises.
    embedder::Task<void> updateProgress();
    // Stops the output, when one is held. Errors are raised.
    embedder::Task<void> stop();

    // The block at a project time: every sounding slice's window, right-aligned in a silent block, pushed
    // at its volume (a muted slice at 0), then mixed. A slice that fails is logged and left out.
    embedder::Task<embedder::Bytes> mix(std::int64_t position);
    // The counts of one tick: whether a block is wanted, the snapped cursor, and the end callback.
    void onAudioPlayProgress(std::int64_t played, std::int64_t buffered);

    // Called once, on the clock's tick, when the output raised instead of answering its counts while playing
    // (not after stop()), with the reason; the playback cannot follow its sound any more.
    void setOnOutputLost(std::function<void(const std::string& reason)> onLost) {
        onOutputLost_ = std::move(onLost);
    }

    // Cleared when the user takes over the cursor; the cursor is then left alone.
    bool updateCursor() const { return updateCursor_; }
    void setUpdateCursor(bool update) { updateCursor_ = update; }
    bool needMore() const { return needMore_; }
    bool mixing() const { return mixing_; }
    std::int64_t startPosition() const { return startPosition_; }
    std::int64_t nextMixPosition() const { return nextMixPosition_; }

    // The cursor for a played time t (ms): within its 100 ms, on the 30 fps grid (0, 33, 66), 99 going on to
    // the next 100.
    static std::int64_t snapToFrame(std::int64_t time);

  private:
    // Mixes and queues blocks while the output's queue, as last counted plus what was queued since, is below
    // kRefillBelowFrames and the playback goes on.
    embedder::Task<void> refill(std::shared_ptr<PcmOutput> output);
    // Hands one block to the output without waiting for its answer (the output takes its blocks in order);
    // a refusal is logged.
    static embedder::Task<void> write(std::shared_ptr<PcmOutput> output, embedder::Bytes block);

    EditProject& project_;
    embedder::LifetimeToken projectAlive_;
    std::function<void()> onEnd_;
    std::function<void(const std::string& reason)> onOutputLost_;
    PcmOutputFactory makeOutput_;
    std::shared_ptr<PcmOutput> output_;  // held after a successful start
    nimbic::BlockingAudioMixer mixer_;
    std::vector<std::uint8_t> mixBuffer_;  // kAudioSamplePackageSize bytes, the mixer's output
    std::int64_t startPosition_;
    std::int64_t nextMixPosition_;
    bool needMore_ = false;
    bool mixing_ = false;
    std::int64_t queuedFrames_ = 0;   // frames handed to the output by writeBuffer calls so far
    std::int64_t countedQueue_ = 0;   // the output's queued frames in its last answer
    std::int64_t queuedAtCount_ = 0;  // queuedFrames_ when that answer was asked for
    bool updateCursor_ = true;
    bool stopped_ = false;
    bool lost_ = false;
};

}  // namespace cutloom
