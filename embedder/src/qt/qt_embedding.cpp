#include "embedder/qt/qt_embedding.h"

namespace embedder {

QtEmbedding::QtEmbedding() : guiLoop_(QtEventLoop::create()), engine_(std::make_unique<Engine>(guiLoop_)) {}

QtEmbedding::~QtEmbedding() {
    engine_.reset();  // before the GUI loop it posts to
    guiLoop_.reset();
}

AppLibrary QtEmbedding::startApp(QMainWindow* window, int argc, char** argv, int* entryResult) {
    return engine_->startApp(AppLibrary::defaultPath(), window, argc, argv, entryResult);
}

}  // namespace embedder
