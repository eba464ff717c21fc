#include "ui/widget/app_wiring.h"

#include <QCoreApplication>

#include "controller/playback_controller.h"
#include "drawable/edit_project.h"
#include "embedder/app_entry.h"
#include "embedder/method_channel.h"
#include "embedder/value.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/embeded_platform.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/render_manager.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/menubar/menubar_widget.h"
#include "ui/widget/preview/preview_widget.h"
#include "ui/widget/toolbar/toolbar_widget.h"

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

}  // namespace

UiApplication::Options makeApplicationOptions(const embedder::AppContext& context) {
    UiApplication::Options options;
    options.window = context.window;
    options.messenger = context.messenger;
    for (int i = 1; i < context.argc; ++i)
        options.arguments.append(QString::fromLocal8Bit(context.argv[i]));
    options.services.log = hostLog(*context.messenger);
    // The GUI thread's host-service client with its handler of host events, and the device reports it asks
    // for once the UI has started (the recorder and the device list need both).
    options.services.initHostClient = [messenger = context.messenger] {
        EmbededPlatform::install(*messenger).ensureInitialized();
    };
    options.services.endHostClient = [] { EmbededPlatform::uninstall(); };
    options.services.startAudioDevices = [] { AudioDeviceEnumerator::instance().start(); };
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
    // The menu bar and the edit toolbar reach the project files and the export controller through the
    // services as filled in above (copied: keep this last).
    options.regions.menuBar = [services = options.services](EditorContext& editor, QWidget* parent) {
        MenubarWidget::Services menu;
        menu.newWorks = services.newWorks;
        menu.loadWorks = services.loadWorks;
        menu.saveWorks = services.saveWorks;
        menu.archiveWorks = services.archiveWorks;
        menu.startExport = services.startExport;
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
