#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Where an encoder of the VideoEncoder / AudioEncoder family puts what it makes: one call per compressed
// packet, with the packet's bytes (valid during the call only), their count and the packet's presentation
// time in the encoder's own unit (microseconds for video, sample frames for audio). A sink records its own
// failures (a full disk); the encoders never learn of them. Called on the thread that drives the encoder.
class PacketSink {
  public:
    virtual ~PacketSink() = default;
    virtual void WriteVideoPacket(const std::uint8_t* data, std::size_t size, std::int64_t pts) = 0;
    virtual void WriteAudioPacket(const std::uint8_t* data, std::size_t size, std::int64_t pts) = 0;
};

}  // namespace host
