#include "ui/widget/app_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

#include "app_config/local_path.h"
#include "controller/auto_save_registry.h"
#include "controller/output_controller.h"
#include "controller/playback_controller.h"
#include "controller/timed_save_controller.h"
#include "controller/works_controller.h"
#include "controller/works_dialog_prompts.h"
#include "drawable/edit_project.h"
#include "embedder/app_entry.h"
#include "embedder/method_channel.h"
#include "embedder/value.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/qt/extract_wav_singleton.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "l10n.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/render_manager.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/project_media.h"
#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/edit/edit_panels.h"
#include "ui/widget/edit/media_crop_widget.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/menubar/menubar_widget.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/timer_source.h"
#include "ui/widget/preview/preview_widget.h"
#include "ui/widget/resource/last_picked_directory.h"
#include "ui/widget/resource/resource_mime_data.h"
#include "ui/widget/resource/resource_widget.h"
#include "ui/widget/toolbar/toolbar_widget.h"
#include "ui/widget/track/canvas/track_widget.h"
#include "ui/widget/track/input/timeline_canvas_input.h"
#include "ui/widget/track/painter/edit_slice_painter.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"
#include "works/works_writer.h"

namespace cutloom {
namespace {

// "writeLog" on the host-service channel, not awaited; the host writes the line into its log.
ShellServices::Log hostLog(const embedder::Messenger& messenger) {
    return
        [channel = embedder::MethodChannel(messenger, "KivoEmbeded")](UiLogLevel level, const QString& text) {
            channel.invokeMethod("writeLog", embedder::Value::Map{{"level", static_cast<int>(level)},
                                                                  {"content", text.toStdString()}});
        };
}

// Where an untitled project's auto-save copy goes: a folder that survives a restart (the temporary folder is
// emptied at boot, which would lose the copy the restore offer needs after a crash).
QString autoSaveFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(state))
                             ? QString::fromLocal8Bit(state)
                             : QDir::home().filePath(QStringLiteral(".local/state"));
    const QString folder = QDir(base).filePath(QStringLiteral("Cutloom/autosave"));
    if (QDir().mkpath(folder)) return folder;
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

// The record of older projects converted to the current format, in the editor's state folder.
QString legacyRecordFile() {
    const QString state = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    const QString base =
        QDir::isAbsolutePath(state) ? state : QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("Cutloom/converted.ini"));
}

// Where an older project from a read-only folder is converted to.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The project-file commands of the open editor (one controller for its life, made on first use), the
// process-wide auto-save clock and this editor's part of the auto-save registry. GUI thread only.
class WorksCommands {
  public:
    explicit WorksCommands(ShellServices::Log log)
        : log_(std::move(log)), timer_(TimerSource::qt()), registry_(autoSaveFolder()) {}

    WorksController& of(EditorContext& editor) {
        if (editor_ != &editor) {
            controller_.reset();
            prompts_ = std::make_unique<WorksDialogPrompts>(editor.window(), editor.config());
            WorksController::Models models{editor.appModel(), editor.config(),   editor.resources(),
                                           editor.project(),  editor.viewport(), *prompts_};
            models.timer = &timer_;
            models.texts = &editor.window();
            models.log = [log = log_](WorksController::LogLevel level, const QString& line) {
                if (log)
                    log(level == WorksController::LogLevel::error ? UiLogLevel::Error : UiLogLevel::Info,
                        line);
            };
            models.autoSaves = &registry_;
            models.tempFolder = registry_.folder();
            models.documentsFolder = documentsFolder();
            models.legacyRecord = legacyRecordFile();
            controller_ = std::make_unique<WorksController>(std::move(models));
            editor_ = &editor;
        }
        return *controller_;
    }
    TimedSaveController& timer() { return timer_; }
    AutoSaveRegistry& registry() { return registry_; }

  private:
    ShellServices::Log log_;
    TimedSaveController timer_;
    AutoSaveRegistry registry_;
    EditorContext* editor_ = nullptr;
    std::unique_ptr<WorksDialogPrompts> prompts_;
    std::unique_ptr<WorksController> controller_;
};

}  // namespace

OutputSink makeExportSink(EditorContext& editor, const embedder::Messenger& messenger) {
    return [&editor, &messenger](const OutputOption& option) {
        // The flow outlives the editor when the App ends during an export: from then on it touches nothing
        // of the editor, starts no thread and opens nothing; it only stops the export thread.
        const QPointer<EditProject> alive(&editor.project());
        OutputController::Services s;
        s.writeProject = [&editor] {
            return WorksWriter(editor.project(), &editor.resources()).writeToString();
        };
        s.baseParam = [&editor, &messenger, alive] {
            ExportParam param;
            param.token = messenger.backgroundToken();
            if (alive) param.projectPath = editor.appModel().worksPath();
            return param;
        };
        s.stopPreview = [] { return RenderManager::instance().stopPreview(); };
        s.startOutput = [alive](ExportParam param) -> embedder::Task<bool> {
            if (!alive) co_return false;
            const bool started = co_await RenderManager::instance().startOutput(std::move(param));
            co_return started;
        };
        s.stopOutput = [] { return RenderManager::instance().stopOutput(); };
        s.outputFailure = [] { return RenderManager::instance().outputFailure(); };
        s.startPreview = [alive] {
            if (alive) RenderManager::instance().startPreview();
        };
        s.openDialog = [&editor, alive](const OutputOption& shown, std::function<void()> done) {
            if (!alive) {
                done();  // nobody is left to press "Done"
                return std::function<void()>();
            }
            QMainWindow* window = &editor.window();
            ExportProgressDialog::Callbacks callbacks{done, [window] { window->showMinimized(); }};
            auto* box = new ExportProgressDialog(
                std::move(callbacks), shown.duration, shown.frameRate, shown.speed,
                [] { return RenderManager::instance().outputProgress(); }, window);
            // The editor going (the App ends) ends the wait as "Done" would.
            QObject::connect(alive.data(), &QObject::destroyed, box, [done] { done(); });
            box->open();
            const QPointer<ExportProgressDialog> guard(box);
            return std::function<void()>([guard] {
                if (!guard) return;
                guard->hide();
                guard->deleteLater();
            });
        };
        s.reveal = [alive](const QString& path) {
            if (alive) EmbededPlatform::instance().showFileInExplorer(path.toStdString()).detach();
        };
        s.showError = [&editor, alive](const QString& reason) {
            if (!alive) return;
            const intl::S& text = intl::S::of(&editor.window());
            auto* box = new MessageDialog(
                MessageDialog::Options{QSize(360, 160), text.error(), reason, {{text.confirm(), 1}}},
                &editor.window());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
        s.missingMedia = [&editor, alive] {
            return alive ? missingSliceMedia(editor.project()) : QStringList();
        };
        // The box of a project opened with missing media, with the choice to export all the same.
        s.confirmMissing = [&editor, alive](QStringList missing) -> embedder::Task<bool> {
            if (!alive) co_return false;
            const intl::S& text = intl::S::of(&editor.window());
            const WorksController::MissingBox made = WorksController::missingMaterialsBox(
                missing, [&text](qsizetype n, const QString& list) { return text.materialNoExist(n, list); });
            const WorksBox box{
                QSize(made.width, made.height), made.text, {{text.exportAnyway(), 1}, {text.cancel(), 0}}};
            const auto prompts = std::make_shared<WorksDialogPrompts>(editor.window(), editor.config());
            const std::optional<int> answer = co_await prompts->ask(box);
            co_return answer == 1;
        };
        s.outputCancelled = [] { return RenderManager::instance().outputCancelled(); };
        s.showCancelled = [&editor, alive] {
            if (!alive) return;
            const intl::S& text = intl::S::of(&editor.window());
            auto* box = new MessageDialog(
                MessageDialog::Options{
                    QSize(360, 160), text.hint(), text.exportCancelled(), {{text.confirm(), 1}}},
                &editor.window());
            box->setObjectName(QStringLiteral("exportCancelledBox"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
        std::make_shared<OutputController>(std::move(s))->exportVideo(option).detach();
    };
}

UiApplication::Options makeApplicationOptions(const embedder::AppContext& context) {
    UiApplication::Options options;
    options.window = context.window;
    options.messenger = context.messenger;
    for (int i = 1; i < context.argc; ++i)
        options.arguments.append(pathFromLocalBytes(context.argv[i]));  // a file name's bytes, as they are
    options.services.log = hostLog(*context.messenger);
    // The GUI thread's host-service client with its handler of host events, and the device reports it asks
    // for once the UI has started (the recorder and the device list need both).
    options.services.initHostClient = [messenger = context.messenger] {
        EmbededPlatform::install(*messenger).ensureInitialized();
    };
    options.services.endHostClient = [] { EmbededPlatform::uninstall(); };
    options.services.startAudioDevices = [] { AudioDeviceEnumerator::instance().start(); };
    // The GUI thread's render manager: its mark, and the preview render thread the shell starts and stops.
    // Marking the GUI thread also installs its text painter, which draws subtitles for the model there and,
    // through the proxy, for export threads. It stays installed for the life of the program.
    options.services.markUiThread = [] {
        RenderManager::instance().markUiThread();
        static auto* painter = new LocalTextPainter;
        // Volatile: a pointer never read would be dropped by the optimiser, and the scope reported leaked.
        static TextRasterizer::Scope* volatile installed = new TextRasterizer::Scope(*painter);
        static_cast<void>(installed);
    };
    options.services.deleteOldWaveforms = [] { ExtractWavSingleton::instance().checkAndDeleteOldFiles(); };
    options.services.clearTimelineCaches = [] {
        VideoThumbnailManager::imageCache().clear();
        EditSlicePainter::clearPictureCaches();
        WaveformExtractionSingleton::instance().clear();
    };
    options.services.startPreview = [] { RenderManager::instance().startPreview(); };
    options.services.stopPreview = [] { return RenderManager::instance().stopPreview(); };
    options.services.dropPreview = [] { RenderManager::instance().shutdownPreview(); };
    // The window stays open from an export's start until its thread has ended (the file is finished).
    options.services.exportBusy = [] {
        return OutputController::isBusy() || RenderManager::instance().isOutputBusy();
    };
    // The menu bar's and the toolbar's Export hand the dialog's choice to the export flow of that editor.
    options.services.startExport = [messenger = context.messenger](EditorContext& editor,
                                                                   const OutputOption& option) {
        makeExportSink(editor, *messenger)(option);
    };
    // The playback clock: each project makes its own controller; the shortcuts reach the open one. A playback
    // without a sound output says so over the window.
    PlaybackOptions playback;
    playback.reportFailure = [window = QPointer<QMainWindow>(context.window)](PlaybackFailure failure) {
        if (!window) return;
        const intl::S& text = intl::S::of(window);
        const QString reason = failure == PlaybackFailure::NoSoundOutput ? text.soundOutputUnavailable()
                                                                         : text.soundOutputLost();
        auto* box = new MessageDialog(
            MessageDialog::Options{QSize(360, 160), text.error(), reason, {{text.confirm(), 1}}}, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    options.services.makePreviewController = playbackControllerFactory(std::move(playback));
    options.services.playback.isPlaying = [](EditorContext& editor) {
        const ProjectPreviewController* controller = editor.project().previewController();
        return controller && controller->isPlaying();
    };
    options.services.playback.isRecording = [](EditorContext& editor) {
        const ProjectPreviewController* controller = editor.project().previewController();
        return controller && controller->isRecording();
    };
    options.services.playback.startPlayer = [](EditorContext& editor) {
        if (ProjectPreviewController* controller = editor.project().previewController())
            controller->startPlayer().detach();
    };
    options.services.playback.restartPlayer = [](EditorContext& editor) {
        if (ProjectPreviewController* controller = editor.project().previewController())
            controller->restartPlayer().detach();
    };
    options.services.playback.stop = [](EditorContext& editor) -> embedder::Task<void> {
        ProjectPreviewController* controller = editor.project().previewController();
        if (controller) co_await controller->stop(StopCursor::TakePlayedPosition);
    };
    // Project files: open, save and auto-save for the shell, the shortcuts and the close sequence.
    auto works = std::make_shared<WorksCommands>(options.services.log);
    options.services.loadWorks = [works](EditorContext& editor, const QString& path) {
        return works->of(editor).loadWorks(path);
    };
    options.services.saveWorks = [works](EditorContext& editor) { return works->of(editor).saveWorks(); };
    options.services.newWorks = [works](EditorContext& editor) { return works->of(editor).createWorks(); };
    options.services.archiveWorks = [works](EditorContext& editor) {
        return works->of(editor).archiveWorks();
    };
    options.services.autoSaveWorks = [works](EditorContext& editor) -> embedder::Task<void> {
        works->of(editor).autoSaveWorks();
        co_return;
    };
    options.services.takeOrphanedAutoSaves = [works](const QString& olderCopy) {
        return works->registry().takeOrphans(olderCopy);
    };
    options.services.restoreAutoSave = [works](EditorContext& editor, AutoSaveCopy copy) {
        return works->of(editor).restoreAutoSave(std::move(copy));
    };
    options.services.discardAutoSave = [works](const AutoSaveCopy& copy) { works->registry().discard(copy); };
    options.services.dropOwnAutoSave = [works](EditorContext& editor) {
        works->of(editor).discardAutoSave();
    };
    options.services.worksBusy = [works](EditorContext& editor) { return works->of(editor).isBusy(); };
    options.services.stopWorks = [works](EditorContext& editor) { return works->of(editor).stopCommand(); };
    options.services.setAutoSaveCallback = [works](std::function<void()> callback) {
        const bool arm = static_cast<bool>(callback);
        works->timer().setCallback(std::move(callback));
        if (arm)
            works->timer().start();
        else
            works->timer().stop();
    };
    // The track area: ruler, heads and timeline canvas over the project, with the process's waveforms and
    // thumbnails; the canvas's input (gestures, drops, keys, menu) is its child.
    options.regions.trackArea = [](EditorContext& editor, QWidget* parent) -> QWidget* {
        auto* area = new TrackWidget(editor.project(), editor.viewport(), TrackWidget::Options{}, parent);
        TimelineCanvasInput::Options input;
        // Drops from the resource pane: the resource and the point of its drag image the pointer holds.
        input.resourceOf = [](const QMimeData* data) {
            const auto* payload = qobject_cast<const ResourceMimeData*>(data);
            return payload ? DraggedResource{payload->resource(), payload->grabOffset()} : DraggedResource{};
        };
        new TimelineCanvasInput(area->canvas(), std::move(input));
        return area;
    };
    options.loader = SettingsLoader::defaultOptions();
    options.initMediaCore = [] {
        nimbic::NimbicCore::ensureInitialized();
        static_cast<void>(nimbic::GsDevice::createGsDevice());
    };
    options.exitApplication = [](int status) { QCoreApplication::exit(status); };
    // The preview canvas: its own client of the texture channel, the host's textures, quick redraws of the
    // preview thread, and the playback entry points as filled in above (copied: keep this after them).
    options.regions.preview = [messenger = context.messenger, textures = context.textures,
                               playback = options.services.playback](EditorContext& editor, QWidget* parent) {
        PreviewWidget::Services services;
        services.textures = std::make_shared<nimbic::MethodChannelNimbic>(*messenger);
        services.registrar = textures;
        services.playback = playback;
        services.notifyRealTime = [] { RenderManager::instance().notifyRealTimePreview(); };
        return static_cast<QWidget*>(new PreviewWidget(editor, std::move(services), parent));
    };
    // The resource pane opens projects through the project files' loadWorks, once that is set above.
    options.regions.resourcePane = [loadWorks = options.services.loadWorks](EditorContext& editor,
                                                                            QWidget* parent) -> QWidget* {
        ResourceServices services;
        services.loadWorks = loadWorks;
        return new ResourceWidget(editor, services, parent);
    };
    // The property panels of the left pane; their fit buttons ask the preview thread for quick redraws. The
    // crop tab is a client of the texture channel of its own, shown from the host's textures.
    options.regions.editPanel = [messenger = context.messenger, textures = context.textures](
                                    EditorContext& editor, LeftPane pane, QWidget* parent) {
        MediaPanel::Services services;
        services.notifyRealTime = [] { RenderManager::instance().notifyRealTimePreview(); };
        services.makeCropPage = [messenger, textures](EditorContext& page, QWidget* box) -> QWidget* {
            MediaCropWidget::Services crop;
            crop.textures = std::make_shared<nimbic::MethodChannelNimbic>(*messenger);
            crop.registrar = textures;
            crop.notifyRealTime = [] { RenderManager::instance().notifyRealTimePreview(); };
            return new MediaCropWidget(page, std::move(crop), box);
        };
        return makeEditPanel(editor, pane, services, parent);
    };
    // The menu bar and the edit toolbar reach the project files and the export controller through the
    // services as filled in above (copied: keep this last).
    options.regions.menuBar = [services = options.services](EditorContext& editor, QWidget* parent) {
        MenubarWidget::Services menu;
        menu.newWorks = services.newWorks;
        menu.loadWorks = services.loadWorks;
        menu.saveWorks = services.saveWorks;
        menu.archiveWorks = services.archiveWorks;
        menu.startExport = services.startExport;
        menu.lastPickedDirectory = [] { return LastPickedDirectory::get(); };
        menu.setLastPickedDirectory = [](const QString& folder) { LastPickedDirectory::set(folder); };
        return static_cast<QWidget*>(new MenubarWidget(editor, std::move(menu), parent));
    };
    options.regions.editToolbar = [startExport = options.services.startExport](EditorContext& editor,
                                                                               QWidget* parent) {
        ToolbarWidget::Services toolbar;
        toolbar.startExport = startExport;
        return static_cast<QWidget*>(new ToolbarWidget(editor, std::move(toolbar), parent));
    };
    return options;
}

}  // namespace cutloom
