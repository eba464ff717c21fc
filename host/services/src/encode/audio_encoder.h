#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class PacketSink;

// The options of an audio encoder, as "createAudioEncoder" carries them. The codec kind depends on the
// encoder: 1 is AAC for both; 2 is 16-bit linear PCM for the export's encoder (AudioSession) and MP3 for
// AudioEncoderFFmpeg::Open, which takes every other value as AAC.
struct AudioEncodeOption {
    std::int64_t type = 1;
    std::int64_t sampleRate = 44100;
    std::int64_t channelNum = 2;
    std::int64_t bitrate = 128000;  // bits per second
};

// An audio encoder fed interleaved signed 16-bit samples, whose packets go to a packet sink. One thread at a
// time.
class AudioEncoder {
  public:
    virtual ~AudioEncoder() = default;
    // False when the encoder does not open with the option; an open encoder is closed first.
    virtual bool Open(const AudioEncodeOption& option) = 0;
    virtual void Close() = 0;
    // The sink of the packets from now on; null drops them.
    virtual void SetWriter(std::shared_ptr<PacketSink> writer) = 0;
    // Encodes one block of `size` bytes whose first sample frame has the index pts. 0 when the samples were
    // taken, -1 when they could not be.
    virtual int SendS16Samples(const std::uint8_t* data, std::size_t size, std::int64_t pts) = 0;
    // The codec's header (for AAC its AudioSpecificConfig); empty when the codec has none.
    virtual std::vector<std::uint8_t> extradata() const = 0;
    // Ends the stream: everything still inside is encoded and goes to the writer.
    virtual void Flush() = 0;
};

}  // namespace host
