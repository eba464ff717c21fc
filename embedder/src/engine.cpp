#include "embedder/engine.h"

#include "embedder/log.h"

namespace embedder {

Engine::Engine(std::shared_ptr<EventLoop> uiLoop)
    : uiLoop_(std::move(uiLoop)),
      platformThread_("platform"),
      hub_(ChannelHub::create(platformThread_.loop(), uiLoop_)),
      platformMessenger_(hub_, Messenger::Role::Platform),
      uiMessenger_(hub_, Messenger::Role::Ui),
      textures_(uiLoop_) {}

Engine::~Engine() {
    shutdownApp();
    // Handlers may hold plug-in state that expects the platform thread; drop them, then end that thread
    // (calls still queued there are dropped and answer kErrorNoReply to live callers).
    hub_->clearHandlers();
    platformThread_.stop();
    // Calls a plug-in still carries out on its own threads (a decoder's read) answer kErrorNoReply now,
    // while the callers' loops run: an answer arriving after a caller's loop ended would otherwise be
    // dropped on the answering thread, leaving the awaiting coroutines and everything they hold in memory.
    hub_->cancelOpenCalls();
}

void Engine::shutdownApp() {
    if (appState_ != AppState::Running) return;
    appState_ = AppState::ShutDown;
    app_.leave(appContext_);
}

PluginRegistrar& Engine::registrarFor(const std::string& key) {
    auto it = registrars_.find(key);
    if (it == registrars_.end()) {
        it = registrars_.emplace(key, std::make_unique<PluginRegistrar>(key, platformMessenger_, textures_))
                 .first;
    }
    return *it->second;
}

AppLibrary Engine::startApp(const std::filesystem::path& library, QMainWindow* window, int argc, char** argv,
                            int* entryResult) {
    AppLibrary app = AppLibrary::load(library);
    if (!app.ok()) return app;
    appContext_ = AppContext{&uiMessenger_, &textures_, window, argc, argv};
    app_ = app;
    appState_ = AppState::Running;  // the shutdown entry runs whatever the main entry answers
    const int result = app.enter(appContext_);
    if (result != 0) logMessage(LogLevel::Error, "the UI library's entry answered " + std::to_string(result));
    if (entryResult != nullptr) *entryResult = result;
    return app;
}

}  // namespace embedder
