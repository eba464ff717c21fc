#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "embedder/app_entry.h"
#include "embedder/app_library.h"
#include "embedder/channel_hub.h"
#include "embedder/event_loop.h"
#include "embedder/event_loop_thread.h"
#include "embedder/export.h"
#include "embedder/messenger.h"
#include "embedder/plugin_registrar.h"
#include "embedder/texture_registrar.h"

namespace embedder {

// The embedding: the platform thread, the channels between the host's plug-ins and the UI, and the texture
// registrar. The host makes it on the GUI thread with that thread's loop, registers its plug-ins, then starts
// the UI library. Destroy it on the GUI thread after the GUI loop's last turn. Teardown order:
//   1. the App's shutdown entry (shutdownApp(), unless the host called it before): the App's widgets, worker
//      threads and channel users go while everything below still works;
//   2. every channel handler is dropped (the host's plug-ins' included), then the platform thread ends;
//      calls still queued there, and calls a plug-in still carries out on its own threads, answer
//      kErrorNoReply to callers whose loop still runs;
//   3. the plug-in registrars, the texture registrar, the messengers and the hub are destroyed.
// The UI loop is not touched: its owner ends it afterwards (QtEmbedding does).
class EMBEDDER_API Engine {
  public:
    explicit Engine(std::shared_ptr<EventLoop> uiLoop);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One registrar per plug-in key, made on first request and kept for the engine's life.
    PluginRegistrar& registrarFor(const std::string& key);

    const Messenger& platformMessenger() const { return platformMessenger_; }
    const Messenger& uiMessenger() const { return uiMessenger_; }
    TextureRegistrar& textures() { return textures_; }
    const std::shared_ptr<EventLoop>& uiLoop() const { return uiLoop_; }
    std::shared_ptr<EventLoop> platformLoop() const { return platformThread_.loop(); }
    std::thread::id platformThreadId() const { return platformThread_.threadId(); }

    // Loads the UI library and calls its entry on the calling (GUI) thread with the UI messenger, the texture
    // registrar and the window. Answers the loaded library; on failure ok() is false and the entry never ran.
    // An entry that answers non-zero is logged; its result is in *entryResult when given. Once per engine.
    AppLibrary startApp(const std::filesystem::path& library, QMainWindow* window, int argc, char** argv,
                        int* entryResult = nullptr);
    // GUI thread. Calls the App's shutdown entry (kCutloomAppShutdownName) once, if the App's main entry ran;
    // later calls, and calls without a started App, do nothing. The host calls it when its GUI loop has
    // ended and before it destroys its window; the destructor calls it otherwise.
    void shutdownApp();

  private:
    std::shared_ptr<EventLoop> uiLoop_;
    EventLoopThread platformThread_;
    std::shared_ptr<ChannelHub> hub_;
    Messenger platformMessenger_;
    Messenger uiMessenger_;
    TextureRegistrar textures_;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;  // GUI thread
    AppContext appContext_;  // handed to the App's entries; the App may keep the pointer until its shutdown
    AppLibrary app_;         // the started App; GUI thread
    enum class AppState { NotStarted, Running, ShutDown } appState_ = AppState::NotStarted;  // GUI thread
};

}  // namespace embedder
