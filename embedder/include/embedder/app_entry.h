#pragma once

#include "embedder/messenger.h"
#include "embedder/texture_registrar.h"

class QMainWindow;

namespace embedder {

// What the App library receives at start-up, on the GUI thread. The context and everything it points to stay
// owned by the host and live as long as the engine.
struct AppContext {
    const Messenger* messenger = nullptr;  // the UI side; the App's channel handlers run on the GUI thread
    TextureRegistrar* textures = nullptr;  // textures to show by id
    QMainWindow* window = nullptr;         // the host's main window; the App builds its widgets inside it
    int argc = 0;
    char** argv = nullptr;
};

}  // namespace embedder

// The App library's one entry, looked up by this name. Answers 0 when the UI started; it must not throw.
extern "C" {
typedef int (*CutloomAppEntry)(embedder::AppContext* context);
}
inline constexpr const char* kCutloomAppEntryName = "cutloom_app_main";
inline constexpr const char* kCutloomAppLibraryName = "libApp.so";
