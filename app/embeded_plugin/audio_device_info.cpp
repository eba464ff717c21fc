/*
 * Turns the maps of the host's device events into checked AudioDeviceInfo values; a map of the
 * wrong shape throws instead of giving a half-filled device, and the id is reduced to text.
 */
#include "embeded_plugin/audio_device_info.h"

#include <stdexcept>

namespace cutloom {

using embedder::Value;

std::string AudioDeviceInfo::idText(const Value* id) {
    if (id == nullptr || id->isNull()) throw std::invalid_argument("a device without \"id\"");
    // The integer 7 and the string "7" both become "7", so ids compare equal whichever kind the
    // host sent.
    switch (id->kind()) {
        case Value::Kind::Int:
            return std::to_string(id->asInt());
        case Value::Kind::String:
            return id->asString();
        case Value::Kind::Bool:
            return id->asBool() ? "true" : "false";
        default:
            // Reals, bytes, lists and maps are no device ids this host sends; keep their readable form.
            return id->toDebugString();
    }
}

AudioDeviceInfo AudioDeviceInfo::fromDeviceMap(const Value& device) {
    if (!device.isMap()) throw std::invalid_argument("a device that is not a map: " + device.toDebugString());
    const Value* name = device.find("name");
    const Value* isInput = device.find("isInput");
    const Value* channelCount = device.find("channelCount");
    // channelCount must be present although it is not kept; the id is left to idText, which throws
    // its own message.
    if (name == nullptr || !name->isString() || isInput == nullptr || !isInput->isBool() ||
        channelCount == nullptr || !channelCount->isInt())
        throw std::invalid_argument("a device map of the wrong shape: " + device.toDebugString());
    return AudioDeviceInfo(idText(device.find("id")), name->asString(), isInput->asBool());
}

}  // namespace cutloom
