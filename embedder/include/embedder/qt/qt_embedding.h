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
//
// Teardown, on the GUI thread after QApplication::exec() has returned (the host's main):
//   1. shutdownApp(): the App's shutdown entry (app_entry.h) deletes the App's widgets, ends its worker
//      threads and drops its channel users while the window, the engine and the GUI loop still work. The
//      host calls it before it destroys its window; the destructor calls it if the host did not.
//   2. the host destroys its window (before or after this object: the App's widgets are gone already, and a
//      texture widget left behind never calls a destroyed registrar).
//   3. ~QtEmbedding: the engine ends (handlers dropped, platform thread joined, registrar and messengers
//      destroyed; see engine.h), then the GUI loop is shut down (tasks still queued on it are dropped
//      unrun, later posts are refused) and released.
//   4. then the QApplication. Plug-in objects the host still holds must not call the engine any more (the
//      preview thread that feeds the texture bridges ended in step 1).
// Every WorkerThread handle must be destroyed by step 1 (WorkerThread::runningThreads() is 0 afterwards).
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
    // Step 1 above (Engine::shutdownApp): once; later calls do nothing.
    void shutdownApp() { engine_->shutdownApp(); }

  private:
    std::shared_ptr<QtEventLoop> guiLoop_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace embedder
