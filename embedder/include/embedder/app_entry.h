#pragma once

#include "embedder/messenger.h"
#include "embedder/texture_registrar.h"

class QMainWindow;

namespace embedder {

// What the App library receives at start-up, on the GUI thread. The context and everything it points to stay
// owned by the host and live until the App's shutdown entry has returned; the App may keep the pointer until
// then.
struct AppContext {
    const Messenger* messenger = nullptr;  // the UI side; the App's channel handlers run on the GUI thread
    TextureRegistrar* textures = nullptr;  // textures to show by id
    QMainWindow* window = nullptr;         // the host's main window; the App builds its widgets inside it
    int argc = 0;
    char** argv = nullptr;
};

}  // namespace embedder

// The App library's entries, looked up by these names in kCutloomAppLibraryName. Both run on the GUI thread
// and must not throw.
//
// cutloom_app_main (required): builds the UI; answers 0 when the UI started.
//
// cutloom_app_shutdown (optional): called once, with the same context, if the main entry was called
// (whatever it answered), when the engine ends (Engine::shutdownApp, at the latest from ~Engine), while the
// window, the GUI loop, the messengers, the texture registrar and the platform thread still work. Before it
// returns the App deletes every widget it made (texture widgets included), destroys its worker handles (the
// preview and export threads end there; they wake from sleep() on "exit"), removes its channel handlers and
// destroys every object that calls a channel or the registrar, from its destructor too. Afterwards the App
// never calls into the embedder again; a coroutine it left suspended may still resume on a later turn of the
// GUI loop (it checks its lifetime token, lifetime.h) or is dropped unresumed with that loop.
extern "C" {
typedef int (*CutloomAppEntry)(embedder::AppContext* context);
typedef void (*CutloomAppShutdown)(embedder::AppContext* context);
}
inline constexpr const char* kCutloomAppEntryName = "cutloom_app_main";
inline constexpr const char* kCutloomAppShutdownName = "cutloom_app_shutdown";
inline constexpr const char* kCutloomAppLibraryName = "libApp.so";
