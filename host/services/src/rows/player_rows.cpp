/*
 * Maps the UI's player calls onto PCMPlayer objects kept in the shared handle registry. Create
 * adds a player and answers its id, the later calls look that id up afresh, and destroy takes it
 * out. The handlers hold this, so the rows must outlive the table's use of them.
 */
#include "player_rows.h"

#include "audio/pcm_player.h"

#include <optional>
#include <string>

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

constexpr const char* kPlayerLost = "PLAYER_ERROR";

}  // namespace

void PlayerRows::addRows(MethodTable& table) {
    const auto handle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::invalidArgs()); };
    table.add("createAudioPlayer", ArgumentRule::ignored(), [this](const Value&, MethodResult result) {
        result.success(handles_.add(std::make_shared<PCMPlayer>(pulse_)));
    });
    table.add("destroyAudioPlayer", handle(), [this](const Value& argument, MethodResult result) {
        // The id leaves the registry first, so a later lookup finds nothing, while the local
        // pointer keeps the player alive through destroy(). Destroying the same id twice just
        // answers null.
        if (std::shared_ptr<PCMPlayer> player = handles_.remove<PCMPlayer>(argument.asInt()))
            player->destroy();
        result.success();
    });
    table.add("audioPlayerStart", handle(), [this](const Value& argument, MethodResult result) {
        const std::shared_ptr<PCMPlayer> player = handles_.find<PCMPlayer>(argument.asInt());
        // False stands both for a handle without a player and for a start() that returned false.
        result.success(player != nullptr && player->start());
    });
    table.add("audioPlayerStop", handle(), [this](const Value& argument, MethodResult result) {
        if (std::shared_ptr<PCMPlayer> player = handles_.find<PCMPlayer>(argument.asInt())) player->stop();
        result.success();
    });
    table.add("audioPlayerWriteBuffer",
              ArgumentRule::map({{"handle", ArgType::Integer}, {"buffer", ArgType::Bytes}},
                                refusals::invalidArgs()),
              [this](const Value& argument, MethodResult result) {
                  const ArgumentMap map(argument);
                  // A chunk for a missing player is dropped; the answer is null either way, so the
                  // caller does not learn of it.
                  if (std::shared_ptr<PCMPlayer> player = handles_.find<PCMPlayer>(map.integer("handle")))
                      player->enqueuePCMData(*map.bytes("buffer"));
                  result.success();
              });
    table.add("audioPlayerGetProgress", handle(), [this](const Value& argument, MethodResult result) {
        if (std::shared_ptr<PCMPlayer> player = handles_.find<PCMPlayer>(argument.asInt()))
            result.success(player->getProgressSamples());
        else
            result.success();
    });
    // A player whose server went away while it played answers an error here (the clock asks on every tick),
    // so the UI stops and tells the user; its progress still answers what was heard.
    table.add("audioPlayerGetBufferSamples", handle(), [this](const Value& argument, MethodResult result) {
        const std::shared_ptr<PCMPlayer> player = handles_.find<PCMPlayer>(argument.asInt());
        // The order matters: failure() needs a player, and a failure must be seen before the
        // sample count, or the loss would go unreported.
        if (player == nullptr) {
            result.success();
        } else if (std::optional<std::string> failure = player->failure()) {
            result.error(kPlayerLost, "The sound output was lost", Value(*failure));
        } else {
            result.success(player->getBufferSamples());
        }
    });
}

}  // namespace host
