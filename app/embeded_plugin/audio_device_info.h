#pragma once

#include <string>

#include "embedder/value.h"

namespace cutloom {

// One audio device in one direction, as the host reports it in its device events.
class AudioDeviceInfo {
  public:
    AudioDeviceInfo(std::string id, std::string name, bool isInput)
        : id_(std::move(id)), name_(std::move(name)), isInput_(isInput) {}

    // A device map {"id", "name" (text), "isInput" (bool), "channelCount" (integer, not kept)}; the id is
    // kept as its text form. Throws std::invalid_argument for any other shape.
    static AudioDeviceInfo fromDeviceMap(const embedder::Value& device);
    // The text form of an event's "id": an integer in decimal, a text as it is. Throws
    // std::invalid_argument for a missing id.
    static std::string idText(const embedder::Value* id);

    // The host's device id in decimal: what "audioRecorderStart" takes as its device.
    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    bool isInput() const { return isInput_; }

    friend bool operator==(const AudioDeviceInfo&, const AudioDeviceInfo&) = default;

  private:
    std::string id_;
    std::string name_;
    bool isInput_ = false;
};

}  // namespace cutloom
