#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::H264 {

// One NAL unit of an Annex B byte stream: where its start code begins (the leading zero of a four-byte code
// included), where its payload begins (the NAL header byte, just after the start code) and how many bytes
// the payload holds, up to the next unit's start code or the end of the buffer.
struct NaluIndex {
    std::size_t startOffset = 0;
    std::size_t payloadStartOffset = 0;
    std::size_t payloadSize = 0;

    bool operator==(const NaluIndex&) const = default;
};

// The units of an Annex B buffer, in order (found by their 00 00 01 and 00 00 00 01 start codes). A buffer
// of fewer than 4 bytes holds none; bytes before the first start code belong to no unit, and a start code in
// the last three bytes starts none.
std::vector<NaluIndex> FindNaluIndices(const std::uint8_t* buffer, std::size_t size);

// The unit type of a NAL header byte: 7 a sequence parameter set, 8 a picture parameter set, 5 an IDR slice.
constexpr int ParseNaluType(std::uint8_t header) {
    return header & 0x1F;
}

}  // namespace host::H264
