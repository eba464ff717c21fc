// libApp.so's entries: the embedder calls them on the GUI thread with the host's main window (app_entry.h).
// Everything happens in the app_ui library; see ui/widget/ui_application.h and ui/widget/app_wiring.h.
#include <cstdio>
#include <exception>

#include "app_config/atomic_file.h"
#include "embedder/app_entry.h"
#include "render/earlier_export.h"
#include "render/render_manager.h"
#include "ui/view_model/picture_file.h"
#include "ui/widget/app_wiring.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"
#include "ui/widget/ui_application.h"

namespace {
// The running UI, from the main entry to the shutdown entry.
cutloom::UiApplication* application = nullptr;  // GUI thread
}  // namespace

extern "C" __attribute__((visibility("default"))) int cutloom_app_main(embedder::AppContext* context) {
    if (context == nullptr || context->window == nullptr || context->messenger == nullptr) return 2;
    // Second names of earlier files that exports of a killed editor left behind, and the temporary names of
    // its saves, copies and probes.
    cutloom::EarlierExport::sweepLeftovers();
    cutloom::AtomicFile::sweepLeftovers();
    try {
        // Before any thread reads a picture: Qt's limit is one process-wide value.
        cutloom::PictureFile::allowLargestPictures();
        application = new cutloom::UiApplication(cutloom::makeApplicationOptions(*context));
        // Failures from here on are the UI's own: it reports them itself and ends the program.
        application->start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cutloom: the user interface did not start: %s\n", error.what());
        return 3;
    } catch (...) {
        return 3;  // nothing may escape into the host
    }
    return 0;
}

// Called once before the engine goes: nothing of the App may call the embedder afterwards.
extern "C" __attribute__((visibility("default"))) void cutloom_app_shutdown(embedder::AppContext*) {
    // An export still running (the loop ended during one) ends first, while the services it uses still work.
    cutloom::RenderManager::instance().shutdownOutput();
    delete application;
    application = nullptr;
    // The waveform readers' threads end before the host services they read through.
    cutloom::WaveformExtractionSingleton::releaseInstance();
}
