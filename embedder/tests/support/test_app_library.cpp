// A stand-in UI library: its entry sets a UI-side handler on channel "app_test", which answers what the entry
// saw, so a test can check that the entry ran with the engine's messenger and on which thread.
#include <sstream>
#include <thread>

#include "embedder/app_entry.h"
#include "embedder/method_channel.h"

namespace {

embedder::MethodChannel* channel = nullptr;  // lives for the process, like the App's own channels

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
