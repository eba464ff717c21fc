#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "controller/auto_save_copy.h"
#include "controller/output_option.h"
#include "drawable/project_preview_controller.h"
#include "embedder/task.h"

namespace cutloom {

class EditorContext;

// The UI's log levels as the host's "writeLog" takes them.
enum class UiLogLevel { Fatal = 1, Error = 2, Info = 4 };

// What start-up, the editor shell and its close sequence need of the layers around them: the host-service
// client, the preview render thread, the playback clock, the project files, the export controller and the
// timeline's caches. app_wiring.cpp fills in what exists; an empty member means that layer is not there yet,
// and the step that needs it does nothing (a save that cannot run counts as failed). Every function runs on
// the GUI thread; those that take the context act for the open editor (its window, models and project).
struct ShellServices {
    // One log line through the host (not awaited).
    using Log = std::function<void(UiLogLevel level, const QString& text)>;
    Log log;

    // Start-up. The host-service client installs its handler of host events; the render manager marks the
    // GUI thread as the UI thread; the audio-device enumerator asks the host for device events. The client
    // ends last, when the App shuts down.
    std::function<void()> initHostClient;
    std::function<void()> endHostClient;
    std::function<void()> markUiThread;
    std::function<void()> startAudioDevices;

    // The preview render thread: started by the shell, not waited for; stopPreview completes once the thread
    // has ended, so the scene and the views it draws may go; dropPreview (shutdown only) destroys the
    // thread's handle at once, which ends the thread before it returns.
    std::function<void()> startPreview;
    std::function<embedder::Task<void>()> stopPreview;
    std::function<void()> dropPreview;

    // The playback clock of the open project: whether it plays or records, start at the cursor, start from
    // 0, and stop (taking over the played position), completing once stopped.
    struct Playback {
        std::function<bool(EditorContext& editor)> isPlaying;
        std::function<bool(EditorContext& editor)> isRecording;
        std::function<void(EditorContext& editor)> startPlayer;
        std::function<void(EditorContext& editor)> restartPlayer;
        std::function<embedder::Task<void>(EditorContext& editor)> stop;
    } playback;
    // Made by the project for itself (the play and record controller); none until the playback layer exists.
    PreviewControllerFactory makePreviewController;

    // Project files. loadWorks opens a project (asking and reporting itself); saveWorks answers whether the
    // project was saved; autoSaveWorks writes the auto-save copy when there are unsaved changes. The
    // auto-save timer calls the callback it is given every 30 s; an empty callback disarms it.
    std::function<embedder::Task<void>(EditorContext& editor, const QString& path)> loadWorks;
    std::function<embedder::Task<bool>(EditorContext& editor)> saveWorks;
    std::function<embedder::Task<void>(EditorContext& editor)> autoSaveWorks;
    // The menu bar's New and archive: newWorks stops the player, asks with the new-project dialog and builds
    // the project; archiveWorks copies the project with its media into a folder the user picks. Both ask and
    // report themselves.
    std::function<embedder::Task<void>(EditorContext& editor)> newWorks;
    std::function<embedder::Task<void>(EditorContext& editor)> archiveWorks;
    std::function<void(std::function<void()> callback)> setAutoSaveCallback;
    // Auto-save copies of editors that no longer run (crashed or killed), newest first, each held for this
    // editor until it is answered, so no other editor offers it meanwhile; olderCopy is the one the settings
    // file names (an older editor's), offered only when it is one of the editor's copies.
    // restoreAutoSave restores one (WorksController::restoreAutoSave: onto its project file, or opened
    // with the edits unsaved; asking and reporting itself) and answers whether it did; discardAutoSave
    // deletes one.
    std::function<std::vector<AutoSaveCopy>(const QString& olderCopy)> takeOrphanedAutoSaves;
    std::function<embedder::Task<bool>(EditorContext& editor, AutoSaveCopy copy)> restoreAutoSave;
    std::function<void(const AutoSaveCopy& copy)> discardAutoSave;
    // Deletes the open editor's own auto-save copy (its changes are not kept, or there are none).
    std::function<void(EditorContext& editor)> dropOwnAutoSave;
    // Whether a project-file command runs; stopWorks stops it (an opening ends at its next step, leaving
    // the project as it was) and completes once none runs.
    std::function<bool(EditorContext& editor)> worksBusy;
    std::function<embedder::Task<void>(EditorContext& editor)> stopWorks;

    // The export controller: true from the start of an export until its thread has ended.
    std::function<bool()> exportBusy;
    // Starts an export of the open project as the user confirmed it in the export dialog (not awaited): the
    // controller shows its progress, runs the export thread and reports the outcome itself.
    std::function<void(EditorContext& editor, const OutputOption& option)> startExport;

    // Caches: cached waveform files more than ten whole days old are deleted when the editor starts; the
    // timeline's thumbnail and waveform caches are emptied when the editor ends.
    std::function<void()> deleteOldWaveforms;
    std::function<void()> clearTimelineCaches;
};

}  // namespace cutloom
