#include "ui/widget/app_wiring.h"

#include <QCoreApplication>

#include "controller/playback_controller.h"
#include "drawable/edit_project.h"
#include "embedder/app_entry.h"
#include "embedder/method_channel.h"
#include "embedder/value.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "render/render_manager.h"
#include "ui/widget/editor_context.h"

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
    return options;
}

}  // namespace cutloom
