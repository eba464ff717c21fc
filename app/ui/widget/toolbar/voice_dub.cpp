/*
 * Runs the start of a voice recording as one coroutine, with small helpers that work out the
 * folder, file, track and device. What the start needs is gathered before its single wait on the
 * preview controller, and the timeline is changed only after that wait has succeeded, so a refusal
 * leaves no timeline change to undo. The project can be destroyed during the wait, so it is held
 * weakly and tested before it is used again.
 */
#include "ui/widget/toolbar/voice_dub.h"

#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <exception>
#include <utility>

#include "app_config/app_config.h"
#include "drawable/edit_project.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_time.h"
#include "drawable/edit_track.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/logger.h"
#include "l10n.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/toolbar/toolbar_message.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace cutloom::voice_dub {
namespace {

constexpr std::int64_t kFirstDuration = 1;  // ms: the recorder grows it from the first tick on

}  // namespace

QString recordingFolder() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("Cutloom"));
}

QString newRecordingPath(const QString& folder) {
    return QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
}

std::shared_ptr<EditTrack> targetTrack(const EditProject& project, std::int64_t cursor) {
    for (const std::shared_ptr<EditTrack>& track : project.tracks()) {
        if (track->type() != EditTrackType::audio) continue;
        // Ending exactly at the cursor counts as free: a slice from 1000 ms lasting 500 ms leaves
        // the track free at 1500 but not at 1499. A track without slices is free at once.
        bool free = true;
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            free = free && slice->start() + slice->duration() <= cursor;
        if (free) return track;
    }
    return nullptr;
}

std::string chooseDevice(const QString& saved, const AudioDeviceEnumerator& devices) {
    const std::string wanted = saved.toStdString();
    for (const AudioDeviceInfo& device : devices.inputDevices())
        if (!wanted.empty() && device.id() == wanted) return wanted;
    if (devices.defaultInputDeviceId()) return *devices.defaultInputDeviceId();
    return "default";
}

embedder::Task<void> start(EditorContext& editor, const AudioDeviceEnumerator& devices) {
    // The editor and its window outlive the start; the project is checked after the wait.
    const QPointer<EditProject> project = &editor.project();
    const QPointer<QMainWindow> window = &editor.window();
    ProjectPreviewController* controller = project->previewController();
    if (controller == nullptr) co_return;
    controller->setRecordStarting(true);

    const QString folder = recordingFolder();
    // The recording starts on the frame the cursor shows, a time a project file holds.
    const std::int64_t cursor = gridFloor(project->previewPts());
    const std::shared_ptr<EditTrack> target = targetTrack(*project, cursor);
    std::shared_ptr<EditRecordSlice> slice;
    std::string device;
    bool started = false;
    if (QDir().mkpath(folder)) {
        slice = std::make_shared<EditRecordSlice>(kFirstDuration, newRecordingPath(folder), cursor);
        device = chooseDevice(editor.config().inputDevice(), devices);
        try {
            // The controller is handed this second pointer, so `slice` still holds the recording
            // for the timeline after the wait.
            std::shared_ptr<EditRecordSlice> recorded = slice;
            started = co_await controller->startRecord(device, recorded);
        } catch (const std::exception& error) {
            // The error ends here with `started` still false, so a throwing start takes the same
            // path as a refused one.
            Logger::loge(std::string("voice recording start error ") + error.what());
        }
    } else {
        Logger::loge("cannot make the recording folder " + folder.toStdString());
    }
    // This test must come before any use of the project or of the raw controller pointer obtained
    // from it.
    if (!project) co_return;

    if (started) {
        // The stack is disabled by the recording; a group is pushed all the same.
        ChangeStack::Changes changes;
        std::shared_ptr<EditTrack> track = target;
        if (!track) {
            std::unique_ptr<AddTrackChange> added = project->addTrack(EditTrackType::audio);
            // The track is read before the move empties `added`. Its change goes into the group
            // ahead of the slice's, since the slice needs the track to exist.
            track = added->track();
            changes.push_back(std::move(added));
        }
        changes.push_back(std::make_unique<AddSliceChange>(*project, track, slice));
        ChangeStack::instance().addGroup(std::move(changes));
        slice->setRecording(true);
        co_return;
    }
    // Refused because another start is on its way: that start decides.
    if (controller->isBusy()) co_return;
    controller->setRecordStarting(false);
    if (window) toolbar_message::showError(window, intl::S::of(window).openAudioDeviceFailed());
}

}  // namespace cutloom::voice_dub
