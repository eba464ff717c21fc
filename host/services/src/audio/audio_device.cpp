#include "audio/audio_device.h"

namespace host {

std::uint32_t audioDeviceId(std::string_view serverName) {
    std::uint32_t hash = 2166136261u;
    for (const char c : serverName) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash != 0 ? hash : 1;  // 0 means "no device" to the UI
}

}  // namespace host
