#include "controller/edit_project_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include "embedder/exception_text.h"

#include <QtGlobal>

#include "drawable/edit_audio_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_time.h"
#include "drawable/edit_track.h"
#include "drawable/edit_video_slice.h"
#include "embeded_plugin/logger.h"
#include "nimbic/blocking_audio_mixer_ffi.h"
#include "render/render_manager.h"

namespace cutloom {

namespace {

using embedder::Bytes;
using embedder::Task;

constexpr std::size_t kBlockBytes = EditProjectPlayer::kAudioSamplePackageSize;

bool carriesSoundTrack(EditTrackType type) {
    return type == EditTrackType::video || type == EditTrackType::music || type == EditTrackType::audio;
}

// A slice that plays sound, with its level; null for the other kinds.
struct SoundSlice {
    std::shared_ptr<EditSlice> slice;
    bool mute = false;
    int volume = 0;
};

std::optional<SoundSlice> soundOf(const std::shared_ptr<EditSlice>& slice) {
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(slice.get()))
        return SoundSlice{slice, video->mute(), video->volume()};
    if (const auto* audio = dynamic_cast<const EditAudioSlice*>(slice.get()))
        return SoundSlice{slice, audio->mute(), audio->volume()};
    return std::nullopt;
}

// The slices of the tracks that carry sound, taken now: the tracks may change while a block is mixed.
std::vector<std::shared_ptr<EditSlice>> slicesOfSoundTracks(const EditProject& project) {
    std::vector<std::shared_ptr<EditSlice>> slices;
    for (const std::shared_ptr<EditTrack>& track : project.tracks()) {
        if (!carriesSoundTrack(track->type())) continue;
        slices.insert(slices.end(), track->slices().begin(), track->slices().end());
    }
    return slices;
}

// 0 for a muted slice, else the nearest whole percent of volume / 128.
int volumePercent(const SoundSlice& sound) {
    if (sound.mute) return 0;
    return static_cast<int>(std::lround(sound.volume * 100.0 / EditAudioSlice::kMaxVolume));
}

using embedder::exceptionText;

}  // namespace

EditProjectPlayer::EditProjectPlayer(EditProject& project, embedder::LifetimeToken projectAlive,
                                     std::function<void()> onEnd, PcmOutputFactory makeOutput)
    : project_(project),
      projectAlive_(std::move(projectAlive)),
      onEnd_(std::move(onEnd)),
      makeOutput_(std::move(makeOutput)),
      mixer_(nimbic::BlockingAudioMixer::create()),
      mixBuffer_(kBlockBytes, 0),
      startPosition_(project.previewPts()),
      nextMixPosition_(project.previewPts()) {}

std::int64_t EditProjectPlayer::snapToFrame(std::int64_t time) {
    return cutloom::snapToFrame(time);  // the model's one mapping of times to frames
}

Task<bool> EditProjectPlayer::start() {
    const std::shared_ptr<EditProjectPlayer> self = shared_from_this();
    const std::shared_ptr<PcmOutput> output = co_await makeOutput_();
    if (!output || !output->valid() || !projectAlive_) co_return false;
    std::exception_ptr failure;
    try {
        for (const std::shared_ptr<EditSlice>& slice : slicesOfSoundTracks(project_)) {
            // Ids count up from 1 for the whole process, so they fit the slice's field for any real run.
            const std::int64_t id =
                nimbic::BlockingAudioMixerFFI::blockingAudioMixerAddChannel(mixer_.handle());
            if (id > std::numeric_limits<std::int32_t>::max()) throw std::range_error("mixer channel id");
            slice->setAudioChannel(static_cast<std::int32_t>(id));
        }
        for (int block = 0; block < kPrimeBlocks; ++block) {
            Bytes mixed = co_await mix(nextMixPosition_);
            if (!projectAlive_) co_return false;
            nextMixPosition_ += kBlockMs;
            queuedFrames_ += kBlockBytes / 4;
            co_await output->writeBuffer(std::move(mixed));
        }
        const bool started = co_await output->start();
        if (!started) co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Logger::loge("player prepare audio buffer error: " + exceptionText(failure));
        co_return false;
    }
    output_ = output;
    co_return true;
}

Task<Bytes> EditProjectPlayer::mix(std::int64_t position) {
    const std::shared_ptr<EditProjectPlayer> self = shared_from_this();
    if (!projectAlive_) co_return Bytes(kBlockBytes, 0);
    // Every slice's window is asked for at once (each slice reads through its own decoder), so a block
    // costs the slowest read rather than the sum of them.
    std::vector<std::shared_ptr<EditSlice>> sounding;
    std::vector<Task<std::optional<AudioSamples>>> reads;
    for (const std::shared_ptr<EditSlice>& slice : slicesOfSoundTracks(project_)) {
        if (!soundOf(slice)) continue;
        sounding.push_back(slice);
        reads.push_back(slice->readAudioSamples(position, kBlockMs));
    }
    for (std::size_t i = 0; i < sounding.size(); ++i) {
        const std::shared_ptr<EditSlice>& slice = sounding[i];
        std::exception_ptr failure;
        try {
            const std::optional<AudioSamples> samples = co_await std::move(reads[i]);
            if (!projectAlive_) co_return Bytes(kBlockBytes, 0);
            if (!samples) continue;
            // Read the level now: the user may have changed it while the samples were read.
            const std::optional<SoundSlice> sound = soundOf(slice);
            // A shorter answer leaves silence in front: a slice that starts inside the window sounds from
            // its start. Whole frames only, so the channels stay in place.
            Bytes block(kBlockBytes, 0);
            const std::size_t bytes = std::min(samples->size(), kBlockBytes) / 4 * 4;
            std::memcpy(block.data() + (kBlockBytes - bytes), samples->data(), bytes);
            nimbic::BlockingAudioMixerFFI::blockingAudioMixerPushSample(
                mixer_.handle(), slice->audioChannel(), block.data(), static_cast<std::uint32_t>(kBlockBytes),
                volumePercent(*sound));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) Logger::loge("audio mixer push sample error: " + exceptionText(failure));
    }
    mixer_.mix(mixBuffer_.data(), static_cast<std::uint32_t>(kBlockBytes));
    co_return Bytes(mixBuffer_.begin(), mixBuffer_.end());
}

void EditProjectPlayer::onAudioPlayProgress(std::int64_t played, std::int64_t buffered) {
    needMore_ = buffered < kRefillBelowFrames;
    const std::int64_t duration = project_.duration();
    const std::int64_t reached = std::min(duration, startPosition_ + played * 1000 / kSampleRate);
    const std::int64_t cursor = snapToFrame(reached);
    if (cursor != project_.previewPts() && updateCursor_) project_.setPreviewPts(cursor);
    // The snapped cursor of a project whose end is off the 30 fps grid can stay short of it (an end at
    // 2,990 snaps to 2,966), so reaching the end unsnapped counts too.
    if (cursor >= duration || reached >= duration) onEnd_();
}

Task<void> EditProjectPlayer::updateProgress() {
    // Keeps the player, its mixer, buffer and output alive for this tick, also after the clock dropped it.
    const std::shared_ptr<EditProjectPlayer> self = shared_from_this();
    const std::shared_ptr<PcmOutput> output = output_;
    if (!output) co_return;
    std::int64_t played = 0;
    std::int64_t buffered = 0;
    std::exception_ptr failure;
    std::int64_t queuedWhenAsked = 0;
    try {
        played = co_await output->progress();
        // The output takes its calls in order: its answer counts every block handed to it before.
        queuedWhenAsked = queuedFrames_;
        buffered = co_await output->bufferSamples();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string reason = exceptionText(failure);
        qWarning("playback progress: %s", reason.c_str());
        // The last update after a stop may find the output closed; only a playing one is lost.
        if (!stopped_ && !lost_ && projectAlive_) {
            lost_ = true;
            if (onOutputLost_) onOutputLost_(reason);
        }
        co_return;
    }
    if (!projectAlive_) co_return;
    countedQueue_ = buffered;
    queuedAtCount_ = queuedWhenAsked;
    onAudioPlayProgress(played, buffered);
    RenderManager::instance().notifyRealTimePreview();
    // A stopped output is fed no more: the last update after a stop only places the cursor.
    if (!needMore_ || mixing_ || stopped_) co_return;
    mixing_ = true;
    co_await refill(output);
    mixing_ = false;
}

Task<void> EditProjectPlayer::refill(std::shared_ptr<PcmOutput> output) {
    const std::shared_ptr<EditProjectPlayer> self = shared_from_this();
    // The queue as the output last counted it, with the blocks handed to it since (what it played since is
    // not subtracted: the next tick's count has it).
    while (!stopped_ && projectAlive_ &&
           countedQueue_ + (queuedFrames_ - queuedAtCount_) < kRefillBelowFrames) {
        std::exception_ptr failure;
        try {
            Bytes mixed = co_await mix(nextMixPosition_);
            if (stopped_ || !projectAlive_) co_return;
            nextMixPosition_ += kBlockMs;
            queuedFrames_ += kBlockBytes / 4;
            write(output, std::move(mixed)).detach();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            Logger::loge("audio mixer push sample error: " + exceptionText(failure));
            co_return;
        }
    }
}

Task<void> EditProjectPlayer::write(std::shared_ptr<PcmOutput> output, Bytes block) {
    std::exception_ptr failure;
    try {
        co_await output->writeBuffer(std::move(block));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) Logger::loge("audio mixer push sample error: " + exceptionText(failure));
}

Task<void> EditProjectPlayer::stop() {
    const std::shared_ptr<EditProjectPlayer> self = shared_from_this();
    stopped_ = true;
    if (output_) co_await output_->stop();
}

}  // namespace cutloom
