#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class AudioDeviceType { input, output };

// One audio device in one direction, as the UI lists it. The sound server splits a device into a source
// (input) and a sink (output) with names of their own, so a headset gives two entries with different ids.
struct AudioDevice {
    // Stable across reconnections and server restarts (the server's own indexes are not): derived from the
    // server's name of the sink or source, never 0.
    std::uint32_t id = 0;
    std::string name;        // shown to the user: the server's description
    std::string serverName;  // the server's name of the sink or source
    AudioDeviceType direction = AudioDeviceType::input;
    int channelCount = 0;

    bool operator==(const AudioDevice&) const = default;
};

// The devices at one moment: inputs (sources that are not monitors of an output) in the server's order, then
// outputs (sinks), and the default device of each direction when it is one of them.
struct DeviceSnapshot {
    std::vector<AudioDevice> devices;
    std::optional<AudioDevice> defaultInput;
    std::optional<AudioDevice> defaultOutput;

    bool operator==(const DeviceSnapshot&) const = default;
};

// The id of the sink or source the server calls serverName (32-bit FNV-1a; 0 becomes 1).
std::uint32_t audioDeviceId(std::string_view serverName);

}  // namespace host
