#pragma once

#include <memory>

#include "embedder/app_library.h"
#include "embedder/engine.h"
#include "embedder/export.h"
#include "embedder/qt/qt_event_loop.h"

class QMainWindow;

namespace embedder {

// Start-up on Qt: the GUI thread's loop and the engine over it. Made on the GUI thread once the QApplication
// exists; the host registers its plug-ins on engine() and then calls startApp.
class EMBEDDER_QT_API QtEmbedding {
  public:
    QtEmbedding();
    ~QtEmbedding();
    QtEmbedding(const QtEmbedding&) = delete;
    QtEmbedding& operator=(const QtEmbedding&) = delete;

    Engine& engine() { return *engine_; }
    const std::shared_ptr<QtEventLoop>& guiLoop() const { return guiLoop_; }

    // Loads libApp.so from the executable's own folder and enters it on this (GUI) thread. A missing library
    // or entry answers a library whose error() says so; the caller shows it and quits.
    AppLibrary startApp(QMainWindow* window, int argc, char** argv, int* entryResult = nullptr);

  private:
    std::shared_ptr<QtEventLoop> guiLoop_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace embedder
