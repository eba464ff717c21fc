#pragma once

#include "embedder/background_channel_token.h"
#include "embeded_plugin/embeded_method_channel.h"

namespace embedder {
class Messenger;
}

namespace cutloom {

// Hands out the calling thread's one host-service client. Every thread that talks to the host has its own
// (threads share no client, wrapper or listener list): the UI thread installs its client at start-up with the
// App's messenger, an export thread with the background token the UI thread handed over. The client lives
// until the thread uninstalls it (the UI thread in the App's shutdown entry, before the engine goes) or the
// thread ends.
class EmbededPlatform {
  public:
    // UI thread: a client over the App's messenger, which must outlive it. Replaces an earlier client.
    static EmbededMethodChannel& install(const embedder::Messenger& messenger);
    // Worker thread: a client over a background messenger made from the token, owned with the client.
    // Throws std::runtime_error when the token no longer grants access (the engine has ended).
    static EmbededMethodChannel& installBackground(const embedder::BackgroundChannelToken& token);
    // Drops the calling thread's client and its event handler; nothing when there is none. Wrappers
    // destroyed afterwards send nothing.
    static void uninstall();

    // The calling thread's client; throws std::logic_error when none is installed.
    static EmbededMethodChannel& instance();
    // The calling thread's client, or null: for destructors, which close their host objects only while the
    // thread still has a client.
    static EmbededMethodChannel* current() noexcept;
};

}  // namespace cutloom
