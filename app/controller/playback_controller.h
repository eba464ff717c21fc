#pragma once

#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>

#include "controller/pcm_output.h"
#include "controller/slice_recorder.h"
#include "drawable/project_preview_controller.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"

class QTimer;

namespace cutloom {

class EditProject;
class EditProjectPlayer;

// Why playback could not go on; the user is told.
enum class PlaybackFailure {
    NoSoundOutput,    // the sound output could not be made or started (no sound server answers)
    SoundOutputLost,  // the sound output failed while playing (the sound server went away)
};

// What a project's playback controller is made with; the defaults are the editor's own.
struct PlaybackOptions {
    // The sound output of each playback: the host's PCM player.
    PcmOutputFactory makeOutput = makeHostPcmOutput;
    // The recorder of each voice recording.
    SliceRecorderFactory makeRecorder = makeVoiceRecorder;
    // Whether the system reports any input device now: the GUI thread's device enumerator.
    std::function<bool()> hasInputDevices;
    // Tells the user why playback did not start or stopped by itself (the editor shows a message); empty:
    // only the log says so. Called on the GUI thread, after the controller is idle again.
    std::function<void(PlaybackFailure failure)> reportFailure;
};

// Starts and stops playback and voice recording of one project and runs the 30 ms playback clock. Playing
// means a player is held, recording that a recorder is held. A start in progress makes the controller busy:
// starts and stops asked for meanwhile are ignored. The project notifies its listeners (EditProject::changed)
// after every start and stop; the play cursor moves through EditProject::setPreviewPts, which notifies the
// track notifier and the project's listeners.
//
// The controller also keeps the preview thread drawing while pictures come in: every tick of the clock pokes
// it, and every refresh of the project that put new pictures on the scene has them drawn at once (a cursor
// moved by the clock, the ruler, a key or a drag shows its frame as soon as the decoders have answered, not
// at a later tick or the next idle draw).
//
// A playback whose sound output cannot start, or fails while playing, ends with the controller idle and the
// failure reported (PlaybackOptions::reportFailure); the next start makes a new output.
//
// GUI thread only; the clock is a QTimer of that thread. Made by the project (see playbackControllerFactory)
// and destroyed first thing when the project goes: a player or recorder still finishing a step then touches
// nothing of either.
class PlaybackController final : public ProjectPreviewController {
  public:
    PlaybackController(EditProject& project, PlaybackOptions options);
    ~PlaybackController() override;
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    embedder::Task<void> startPlayer() override;
    // KeepCursor (the ruler and timeline, when the user presses to move the cursor) stops following first,
    // so the cursor stays where the user puts it; TakePlayedPosition places it once more at the played time.
    embedder::Task<void> stop(StopCursor cursor) override;
    embedder::Task<void> restartPlayer() override;
    embedder::Task<bool> startRecord(std::string deviceId, std::shared_ptr<EditRecordSlice> slice) override;
    void setRecordStarting(bool starting) override { recordStarting_ = starting; }
    bool isPlaying() const override { return player_ != nullptr; }
    bool isRecording() const override { return recorder_ != nullptr; }

    bool isBusy() const override { return busy_; }
    bool recordStarting() const { return recordStarting_; }
    bool clockRunning() const { return timer_ != nullptr; }
    // The player of the running playback, or null.
    const std::shared_ptr<EditProjectPlayer>& player() const { return player_; }

    // (Re)starts the 30 ms clock: each tick updates the player (not awaited) and the recorder, and while
    // recording without any input device the project notifies, so the UI can say so.
    void startTimer();

  private:
    void tick();
    // The player's end: a stop 100 ms later, of that playback only.
    void onPlayerEnd(const std::weak_ptr<EditProjectPlayer>& player);
    // That playback's output failed: a stop, then the report.
    embedder::Task<void> onOutputLost(std::weak_ptr<EditProjectPlayer> player);
    void report(PlaybackFailure failure) const;
    void notifyProject();

    EditProject& project_;
    PlaybackOptions options_;
    bool busy_ = false;
    bool recordStarting_ = false;
    std::shared_ptr<EditProjectPlayer> player_;
    std::shared_ptr<SliceRecorder> recorder_;
    std::unique_ptr<QTimer> timer_;
    QMetaObject::Connection framesShown_;  // the project's new pictures poke the preview thread
    embedder::Lifetime lifetime_;          // checked after every wait; the players' steps check it too
};

// The factory the editor gives its project.
PreviewControllerFactory playbackControllerFactory(PlaybackOptions options = {});

}  // namespace cutloom
