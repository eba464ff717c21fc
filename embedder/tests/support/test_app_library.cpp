// A stand-in UI library: its entry sets a UI-side handler on channel "app_test", which answers what the entry
// saw, so a test can check that the entry ran with the engine's messenger and on which thread. Its shutdown
// entry sends a last "goodbye" through that channel, then removes the handler and the channel, as the App
// does with everything that calls the embedder.
#include <sstream>
#include <thread>

#include "embedder/app_entry.h"
#include "embedder/method_channel.h"

namespace {

embedder::MethodChannel* channel = nullptr;  // from the main entry to the shutdown entry; GUI thread
int shutdowns = 0;                           // GUI thread

}  // namespace

extern "C" __attribute__((visibility("default"))) int cutloom_app_main(embedder::AppContext* context) {
    if (context == nullptr || context->messenger == nullptr || context->textures == nullptr) return 2;
    std::ostringstream thread;
    thread << std::this_thread::get_id();
    const int argc = context->argc;
    channel = new embedder::MethodChannel(*context->messenger, "app_test");
    channel->setMethodCallHandler(
        [entryThread = thread.str(), argc](const embedder::MethodCall&, embedder::MethodResult result) {
            result.success(embedder::Value::Map{{"entryThread", entryThread}, {"argc", argc}});
        });
    return 0;
}

extern "C" __attribute__((visibility("default"))) void cutloom_app_shutdown(embedder::AppContext*) {
    ++shutdowns;
    if (channel == nullptr) return;
    channel->invokeMethod("goodbye", shutdowns);
    channel->setMethodCallHandler(nullptr);
    delete channel;
    channel = nullptr;
}

// How often the shutdown entry ran in this process; the tests look it up by name.
extern "C" __attribute__((visibility("default"))) int embedder_test_app_shutdowns() {
    return shutdowns;
}
