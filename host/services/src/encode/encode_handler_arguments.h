#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "embedder/method_result.h"
#include "embedder/value.h"
#include "host/argument_check.h"
#include "host/handle_registry.h"

namespace host {

class PacketSink;

// The argument checks the FFmpeg encode handlers share. Each check answers the call itself when the argument
// does not fit and then gives nothing (or false).
namespace encode_arguments {

// A handle: an integer, else "INVALID_ARGS".
std::optional<HandleRegistry::Id> handle(const embedder::Value& argument,
                                         const embedder::MethodResult& result);

// A map whose keys are all present: numbers, except those listed as bytes; "INVALID_ARGS" when not a map,
// "INVALID_ARG_TYPE" for a key missing or of another kind.
bool map(const embedder::Value& argument, std::initializer_list<std::string_view> numbers,
         const embedder::MethodResult& result, std::initializer_list<std::string_view> bytes = {});

// The live object of type T under the id, else null after answering "INVALID_ARGS".
template <class T>
std::shared_ptr<T> find(const HandleRegistry& handles, HandleRegistry::Id id,
                        const embedder::MethodResult& result) {
    std::shared_ptr<T> object = handles.find<T>(id);
    if (!object) refusals::invalidArgs().answer(result);
    return object;
}

// The writer a "writer" id names: 0 gives none; an id of no live sink answers "INVALID_ARGS" and gives false.
bool writer(const HandleRegistry& handles, HandleRegistry::Id id, const embedder::MethodResult& result,
            std::shared_ptr<PacketSink>* sink);

}  // namespace encode_arguments

}  // namespace host
