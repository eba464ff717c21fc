#include "ui/widget/app_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QStandardPaths>

#include <memory>

#include "controller/playback_controller.h"
#include "controller/timed_save_controller.h"
#include "controller/works_controller.h"
#include "controller/works_dialog_prompts.h"
#include "drawable/edit_project.h"
#include "embedder/app_entry.h"
#include "embedder/method_channel.h"
#include "embedder/value.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/render_manager.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/timer_source.h"
#include "ui/widget/preview/preview_widget.h"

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

// The project-file commands of the open editor (one controller for its life, made on first use) and the
// process-wide auto-save clock. GUI thread only.
class WorksCommands {
  public:
    explicit WorksCommands(ShellServices::Log log) : log_(std::move(log)), timer_(TimerSource::qt()) {}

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
            models.tempFolder = autoSaveFolder();
            controller_ = std::make_unique<WorksController>(std::move(models));
            editor_ = &editor;
        }
        return *controller_;
    }
    TimedSaveController& timer() { return timer_; }

  private:
    ShellServices::Log log_;
    TimedSaveController timer_;
    EditorContext* editor_ = nullptr;
    std::unique_ptr<WorksDialogPrompts> prompts_;
    std::unique_ptr<WorksController> controller_;
};

}  // namespace

UiApplication::Options makeApplicationOptions(const embedder::AppContext& context) {
    UiApplication::Options options;
    options.window = context.window;
    options.messenger = context.messenger;
    for (int i = 1; i < context.argc; ++i)
        options.arguments.append(QString::fromLocal8Bit(context.argv[i]));
    options.services.log = hostLog(*context.messenger);
    // The GUI thread's render manager: its mark, and the preview render thread the shell starts and stops.
    options.services.markUiThread = [] { RenderManager::instance().markUiThread(); };
    options.services.startPreview = [] { RenderManager::instance().startPreview(); };
    options.services.stopPreview = [] { return RenderManager::instance().stopPreview(); };
    options.services.dropPreview = [] { RenderManager::instance().shutdownPreview(); };
    // The playback clock: each project makes its own controller; the shortcuts reach the open one.
    options.services.makePreviewController = playbackControllerFactory();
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
    options.services.autoSaveWorks = [works](EditorContext& editor) -> embedder::Task<void> {
        works->of(editor).autoSaveWorks();
        co_return;
    };
    options.services.setAutoSaveCallback = [works](std::function<void()> callback) {
        const bool arm = static_cast<bool>(callback);
        works->timer().setCallback(std::move(callback));
        if (arm)
            works->timer().start();
        else
            works->timer().stop();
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
    return options;
}

}  // namespace cutloom
