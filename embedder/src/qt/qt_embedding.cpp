#include "embedder/qt/qt_embedding.h"

namespace embedder {

QtEmbedding::QtEmbedding() : guiLoop_(QtEventLoop::create()), engine_(std::make_unique<Engine>(guiLoop_)) {}

QtEmbedding::~QtEmbedding() {
    engine_.reset();  // the App's shutdown first, then everything that posts to the GUI loop
    // Tasks still queued (a platform-to-UI message, a late reply) hold objects that refer back to the loop;
    // they are dropped here so that nothing keeps the loop past this point.
    guiLoop_->shutdown();
    guiLoop_.reset();
}

AppLibrary QtEmbedding::startApp(QMainWindow* window, int argc, char** argv, int* entryResult) {
    return engine_->startApp(AppLibrary::defaultPath(), window, argc, argv, entryResult);
}

}  // namespace embedder
