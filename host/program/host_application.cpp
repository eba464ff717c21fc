#include "host_application.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "desktop_file_revealer.h"
#include "embedder/qt/qt_embedding.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "host/process_memory.h"
#include "main_window.h"
#include "plugin_registration.h"
#include "program_title.h"

namespace host {

namespace {

HostOptions hostOptions(FileRevealer* revealer) {
    HostOptions options;
    options.log.directory = HostLog::defaultDirectory();
    const char* path = std::getenv("PATH");
    options.searchPath = path != nullptr ? path : "";
    options.revealer = revealer;
    options.videoEncodeThreadsPerFourCores = kEditorVideoEncodeThreadsPerFourCores;
    return options;
}

}  // namespace

int runHostApplication(int argc, char** argv) {
    applyProcessMemoryPolicy();
    QApplication application(argc, argv);
    // The name that paths are made from (settings, data, logs); windows show the display name instead.
    QApplication::setApplicationName(QStringLiteral("Cutloom"));
    QApplication::setApplicationDisplayName(programTitle());
    QApplication::setQuitOnLastWindowClosed(true);

    // Declared so that they end in this order: the window (and the UI's widgets in it), the embedding (its
    // platform thread stops, so no channel call runs any more), the host services, the revealer they use.
    DesktopFileRevealer revealer;
    std::shared_ptr<HostPlugin> hostPlugin;
    embedder::QtEmbedding embedding;
    MainWindow window;

    embedder::Engine& engine = embedding.engine();
    hostPlugin = HostPlugin::registerWith(engine.registrarFor(std::string(kHostChannelName)),
                                          engine.platformLoop(), hostOptions(&revealer));
    registerGeneratedPlugins(engine);

    int entryResult = 0;
    const embedder::AppLibrary ui = embedding.startApp(&window, argc, argv, &entryResult);
    if (!ui.ok() || entryResult != 0) {
        const std::string reason =
            !ui.ok() ? ui.error()
                     : "the user interface library " + embedder::AppLibrary::defaultPath().string() +
                           " did not start (its entry answered " + std::to_string(entryResult) + ")";
        std::fprintf(stderr, "cutloom: %s\n", reason.c_str());
        hostPlugin->log().write(1, "cutloom could not start: " + reason);
        const QString title = programTitle();
        QMessageBox::critical(
            nullptr, title, title + QStringLiteral(" could not start.\n\n") + QString::fromStdString(reason));
        return EXIT_FAILURE;
    }
    window.show();
    const int status = QApplication::exec();
    // The App lets go of its widgets, workers and channel users while the window and the engine still work.
    embedding.shutdownApp();
    return status;
}

}  // namespace host
