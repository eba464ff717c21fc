#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "encode/packet_sink.h"

namespace host {

// The packet sink of the VideoEncoder / AudioEncoder family: each stream into a file of its own, as an
// elementary stream that players and ffprobe read. Video becomes an Annex B byte stream: the parameter sets
// first, then every packet as the encoder made it (libx264 writes its units with start codes). AAC packets
// each get an ADTS header made from the codec's AudioSpecificConfig; packets of a codec without a header
// (MP3 frames carry their own) are written as they are. An elementary stream keeps no times, so the pts of
// each packet is not written; the packets must come in decoding order. A write that fails is remembered and
// reported by close(). One thread at a time.
class ElementaryStreamWriter final : public PacketSink {
  public:
    struct VideoStream {
        std::filesystem::path path;
        std::vector<std::uint8_t> sps;  // NAL units without start codes (VideoEncoder::sps, pps)
        std::vector<std::uint8_t> pps;
    };
    struct AudioStream {
        std::filesystem::path path;
        std::vector<std::uint8_t> extradata;  // AudioEncoder::extradata: AAC's header, or empty
    };

    // Creates the files of the streams given; null, with the reason in *error, when one cannot be made or
    // an AAC header cannot be carried by ADTS (an explicit frequency, an object type beyond 4).
    static std::shared_ptr<ElementaryStreamWriter> open(std::optional<VideoStream> video,
                                                        std::optional<AudioStream> audio, std::string* error);
    ~ElementaryStreamWriter() override;

    void WriteVideoPacket(const std::uint8_t* data, std::size_t size, std::int64_t pts) override;
    void WriteAudioPacket(const std::uint8_t* data, std::size_t size, std::int64_t pts) override;

    // Flushes and closes the files. False, with the reason in *error, when a packet could not be written (a
    // packet of a stream that was not opened, too large for ADTS, a full disk).
    bool close(std::string* error);

  private:
    ElementaryStreamWriter() = default;
    void fail(std::string why);

    std::ofstream video_;
    std::vector<std::uint8_t> parameterSets_;  // written before the first video packet
    bool parameterSetsWritten_ = false;
    std::ofstream audio_;
    // ADTS fields from the AAC header; no header for other codecs.
    std::optional<std::array<std::uint8_t, 3>> adts_;  // profile, sampling frequency index, channel config
    std::string error_;
};

}  // namespace host
