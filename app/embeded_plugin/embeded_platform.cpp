#include "embeded_plugin/embeded_platform.h"

#include <memory>
#include <stdexcept>

#include "embedder/messenger.h"

namespace cutloom {

namespace {

// What a thread installed: its client and, on a worker, the background messenger the client sends through.
struct ThreadClient {
    std::unique_ptr<embedder::Messenger> ownMessenger;  // declared first: destroyed after the client
    std::unique_ptr<EmbededMethodChannel> client;
};

// The owner slot is destroyed with the thread; the plain pointer beside it is never destroyed, so a wrapper
// destroyed during the thread's own teardown finds no client instead of a dead one.
thread_local EmbededMethodChannel* t_current = nullptr;

struct ThreadClientSlot {
    std::unique_ptr<ThreadClient> installed;
    ~ThreadClientSlot() {
        t_current = nullptr;
        installed.reset();
    }
};

ThreadClientSlot& slot() {
    thread_local ThreadClientSlot owner;
    return owner;
}

EmbededMethodChannel& installOn(std::unique_ptr<ThreadClient> installed) {
    EmbededPlatform::uninstall();
    t_current = installed->client.get();
    slot().installed = std::move(installed);
    return *t_current;
}

}  // namespace

EmbededMethodChannel& EmbededPlatform::install(const embedder::Messenger& messenger) {
    auto installed = std::make_unique<ThreadClient>();
    installed->client = std::make_unique<EmbededMethodChannel>(messenger);
    return installOn(std::move(installed));
}

EmbededMethodChannel& EmbededPlatform::installBackground(const embedder::BackgroundChannelToken& token) {
    if (!token.valid()) throw std::runtime_error("the background channel token no longer grants access");
    std::unique_ptr<embedder::Messenger> messenger = embedder::Messenger::forBackground(token);
    auto installed = std::make_unique<ThreadClient>();
    installed->client = std::make_unique<EmbededMethodChannel>(*messenger);
    installed->ownMessenger = std::move(messenger);
    return installOn(std::move(installed));
}

void EmbededPlatform::uninstall() {
    t_current = nullptr;
    slot().installed.reset();
}

EmbededMethodChannel& EmbededPlatform::instance() {
    if (t_current == nullptr) throw std::logic_error("this thread has no host-service client installed");
    return *t_current;
}

EmbededMethodChannel* EmbededPlatform::current() noexcept {
    return t_current;
}

}  // namespace cutloom
