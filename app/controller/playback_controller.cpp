#include "controller/playback_controller.h"

#include <QTimer>

#include <chrono>
#include <exception>
#include <utility>

#include "controller/edit_project_player.h"
#include "drawable/edit_project.h"
#include "embedder/exception_text.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/logger.h"
#include "render/render_manager.h"

namespace cutloom {

namespace {

using embedder::Task;
using namespace std::chrono_literals;

constexpr auto kClockInterval = 30ms;
constexpr auto kStopAfterEnd = 100ms;

using embedder::exceptionText;

}  // namespace

PlaybackController::PlaybackController(EditProject& project, PlaybackOptions options)
    : project_(project), options_(std::move(options)) {
    if (!options_.hasInputDevices)
        options_.hasInputDevices = [] { return !AudioDeviceEnumerator::instance().inputDevices().empty(); };
    // The pictures of a cursor time arrive after the cursor moved (the clock's poke or the user's gesture
    // came first): the preview thread draws them at once, as they come, instead of at a later tick.
    framesShown_ = QObject::connect(&project_, &EditProject::framesShown,
                                    [] { RenderManager::instance().notifyFramesShown(); });
}

// A player still held lets its output go with its last holder, which closes the host's player.
PlaybackController::~PlaybackController() {
    QObject::disconnect(framesShown_);
}

void PlaybackController::notifyProject() {
    emit project_.changed();
}

Task<void> PlaybackController::startPlayer() {
    if (busy_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    if (isPlaying() || isRecording()) {
        co_await stop(StopCursor::TakePlayedPosition);
        if (!alive) co_return;
        // Another start may have begun while this one waited for the stop.
        if (busy_) co_return;
    }
    busy_ = true;
    // The end callback names its own player, which exists only once it is made.
    auto self = std::make_shared<std::weak_ptr<EditProjectPlayer>>();
    auto player = std::make_shared<EditProjectPlayer>(
        project_, alive, lifetime_.guard([this, self] { onPlayerEnd(*self); }), options_.makeOutput);
    player->setOnOutputLost(
        lifetime_.guard([this, self](const std::string&) { onOutputLost(*self).detach(); }));
    *self = player;
    bool started = false;
    std::exception_ptr failure;
    try {
        started = co_await player->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) Logger::loge("player start error: " + exceptionText(failure));
    if (!alive) co_return;
    busy_ = false;
    if (started) {
        player_ = player;
        if (recordStarting_) {
            recordStarting_ = false;
            stop(StopCursor::TakePlayedPosition).detach();
            co_return;
        }
        startTimer();
    }
    notifyProject();
    if (!started) report(PlaybackFailure::NoSoundOutput);
}

Task<void> PlaybackController::onOutputLost(std::weak_ptr<EditProjectPlayer> player) {
    const std::shared_ptr<EditProjectPlayer> lost = player.lock();
    // A playback stopped or replaced meanwhile is not this one's to end.
    if (!lost || lost != player_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    co_await stop(StopCursor::TakePlayedPosition);
    if (!alive) co_return;
    report(PlaybackFailure::SoundOutputLost);
}

void PlaybackController::report(PlaybackFailure failure) const {
    Logger::loge(failure == PlaybackFailure::NoSoundOutput ? "playback did not start: no sound output"
                                                           : "playback stopped: the sound output was lost");
    if (options_.reportFailure) options_.reportFailure(failure);
}

Task<void> PlaybackController::stop(StopCursor cursor) {
    if (busy_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    const std::shared_ptr<EditProjectPlayer> player = player_;
    const std::shared_ptr<SliceRecorder> recorder = recorder_;
    if (cursor == StopCursor::KeepCursor) {
        if (player) player->setUpdateCursor(false);
        if (recorder) recorder->setFollowCursor(false);
    }
    timer_.reset();
    // Stopping goes on whatever the host says: a failing player still lets the recorder stop, and both are
    // let go below.
    try {
        if (player) co_await player->stop();
    } catch (...) {
    }
    try {
        if (recorder) co_await recorder->stop();
    } catch (...) {
    }
    if (!alive) co_return;
    if (cursor == StopCursor::TakePlayedPosition) {
        try {
            // Not awaited: the player lives on in this update until it has placed the cursor.
            if (player) player->updateProgress().detach();
            if (recorder) recorder->updateProgress().detach();
        } catch (...) {
        }
    }
    // A playback or recording started while this stop waited is not this one's to drop.
    if (player_ == player) player_.reset();
    if (recorder_ == recorder) recorder_.reset();
    notifyProject();
}

Task<void> PlaybackController::restartPlayer() {
    if (busy_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    if (isPlaying() || isRecording()) {
        co_await stop(StopCursor::TakePlayedPosition);
        if (!alive) co_return;
    }
    project_.setPreviewPts(0);
    co_await startPlayer();
}

Task<bool> PlaybackController::startRecord(std::string deviceId, std::shared_ptr<EditRecordSlice> slice) {
    if (busy_) co_return false;
    const embedder::LifetimeToken alive = lifetime_.token();
    recordStarting_ = true;
    if (isPlaying() || isRecording()) {
        co_await stop(StopCursor::TakePlayedPosition);
        if (!alive) co_return false;
        if (busy_) co_return false;
    }
    busy_ = true;
    bool started = false;
    std::shared_ptr<SliceRecorder> recorder;
    std::exception_ptr failure;
    try {
        recorder = options_.makeRecorder(project_, std::move(slice));
        started = co_await recorder->start(std::move(deviceId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) Logger::loge("recorder start error " + exceptionText(failure));
    if (!alive) co_return false;
    busy_ = false;
    if (started) {
        recorder_ = recorder;
        startTimer();
    }
    recordStarting_ = false;
    notifyProject();
    co_return started;
}

void PlaybackController::startTimer() {
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kClockInterval);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
}

void PlaybackController::tick() {
    if (player_) player_->updateProgress().detach();
    if (recorder_) {
        recorder_->updateProgress().detach();
        if (!options_.hasInputDevices()) notifyProject();
    }
}

void PlaybackController::onPlayerEnd(const std::weak_ptr<EditProjectPlayer>& player) {
    QTimer::singleShot(kStopAfterEnd, lifetime_.guard([this, player] {
        // Later ends of the same playback, and the last update after a stop, find nothing to stop; a
        // playback started since is another one's.
        const std::shared_ptr<EditProjectPlayer> ended = player.lock();
        if (!ended || ended != player_) return;
        stop(StopCursor::TakePlayedPosition).detach();
    }));
}

PreviewControllerFactory playbackControllerFactory(PlaybackOptions options) {
    return [options = std::move(options)](EditProject& project) -> std::unique_ptr<ProjectPreviewController> {
        return std::make_unique<PlaybackController>(project, options);
    };
}

}  // namespace cutloom
