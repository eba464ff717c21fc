#pragma once

#include <memory>
#include <string>

#include "embedder/background_channel_token.h"
#include "embedder/binary_messenger_types.h"
#include "embedder/export.h"

namespace embedder {

class ChannelHub;

// One party's access to the named channels. The engine makes the platform messenger (handed to every plug-in;
// its handlers run on the platform thread) and the UI messenger (the App's; its handlers run on the GUI
// thread); a worker thread makes a background messenger from a token (it sends to the platform side and has
// no handlers of its own). Sending is allowed from any thread; the reply comes back on the sending thread's
// loop.
class EMBEDDER_API Messenger {
  public:
    enum class Role { Platform, Ui, Background };

    Messenger(std::shared_ptr<ChannelHub> hub, Role role);
    static std::unique_ptr<Messenger> forBackground(const BackgroundChannelToken& token);

    Role role() const { return role_; }
    void send(std::string channel, Bytes message, BinaryReplyCallback onReply = {}) const;
    // Answers false for a background messenger, which cannot receive calls.
    bool setMessageHandler(std::string channel, BinaryMessageHandler handler) const;
    BackgroundChannelToken backgroundToken() const;

  private:
    std::weak_ptr<ChannelHub> hub_;
    Role role_;
};

}  // namespace embedder
