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

// The encoder under a handle argument, or null after the answer.
template <class Encoder>
std::shared_ptr<Encoder> encoderOf(const HandleRegistry& handles, const embedder::Value& argument,
                                   const embedder::MethodResult& result) {
    const std::optional<HandleRegistry::Id> id = handle(argument, result);
    return id ? find<Encoder>(handles, *id, result) : nullptr;
}

// The steps both encoder handlers answer alike: forgetting an encoder, and giving it a writer
// ({"handle", "writer"}; writer 0 takes the writer away).
template <class Encoder>
void destroyEncoder(HandleRegistry& handles, const embedder::Value& argument,
                    const embedder::MethodResult& result) {
    const std::optional<HandleRegistry::Id> id = handle(argument, result);
    if (!id) return;
    const std::shared_ptr<Encoder> encoder = handles.remove<Encoder>(*id);
    if (!encoder) return refusals::invalidArgs().answer(result);
    // Let go, not closed here: a call in progress (on another thread, or the one whose sink destroys the
    // encoder) holds it, and the last holder closes it as it goes.
    result.success();
}

template <class Encoder>
void setEncoderWriter(const HandleRegistry& handles, const embedder::Value& argument,
                      const embedder::MethodResult& result) {
    if (!map(argument, {"handle", "writer"}, result)) return;
    const ArgumentMap arguments(argument);
    const std::shared_ptr<Encoder> encoder =
        find<Encoder>(handles, arguments.numberAsInteger("handle"), result);
    std::shared_ptr<PacketSink> sink;
    if (!encoder || !writer(handles, arguments.numberAsInteger("writer"), result, &sink)) return;
    encoder->SetWriter(std::move(sink));
    result.success();
}

}  // namespace encode_arguments

}  // namespace host
