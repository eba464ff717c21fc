#pragma once

#include <functional>
#include <optional>

#include "embedder/reply_handle.h"
#include "embedder/value.h"

namespace embedder {

// The answer path of one binary message; an empty answer means "not implemented".
using BinaryReply = ReplyHandle<Bytes>;
// Runs on the handler's loop with the message and its reply handle (which may be passed to any thread).
using BinaryMessageHandler = std::function<void(Bytes message, BinaryReply reply)>;
// Runs on the sender's loop; nullopt when the message was dropped without an answer.
using BinaryReplyCallback = std::function<void(std::optional<Bytes> reply)>;

}  // namespace embedder
