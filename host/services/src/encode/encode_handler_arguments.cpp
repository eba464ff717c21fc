/*
 * Checks the arguments of encode calls and turns them into handles or sinks. When a check gives
 * nothing or false, the call has already been answered with a refusal, so the handler should just
 * return. On success the result is left unanswered for the handler.
 */
#include "encode/encode_handler_arguments.h"

#include <vector>

#include "encode/packet_sink.h"

namespace host::encode_arguments {

std::optional<HandleRegistry::Id> handle(const embedder::Value& argument,
                                         const embedder::MethodResult& result) {
    if (!argument.isInt()) {
        refusals::invalidArgs().answer(result);
        return std::nullopt;
    }
    return argument.asInt();
}

bool map(const embedder::Value& argument, std::initializer_list<std::string_view> numbers,
         const embedder::MethodResult& result, std::initializer_list<std::string_view> bytes) {
    // Both lists become one rule, so a single check covers every key and at most one refusal is
    // sent.
    std::vector<KeyRule> keys;
    for (const std::string_view key : numbers)
        keys.push_back({key, ArgType::Number});
    for (const std::string_view key : bytes)
        keys.push_back({key, ArgType::Bytes});
    const ArgumentRule rule =
        ArgumentRule::map(std::move(keys), refusals::invalidArgs(), refusals::invalidArgType());
    if (const std::optional<Refusal> refusal = rule.check(argument)) {
        refusal->answer(result);
        return false;
    }
    return true;
}

bool writer(const HandleRegistry& handles, HandleRegistry::Id id, const embedder::MethodResult& result,
            std::shared_ptr<PacketSink>* sink) {
    // Success with a null sink: callers must test the sink itself before using it.
    if (id == 0) {
        sink->reset();
        return true;
    }
    *sink = find<PacketSink>(handles, id, result);
    return *sink != nullptr;
}

}  // namespace host::encode_arguments
