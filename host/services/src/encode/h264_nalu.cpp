#include "encode/h264_nalu.h"

namespace host::H264 {

std::vector<NaluIndex> FindNaluIndices(const std::uint8_t* buffer, std::size_t size) {
    std::vector<NaluIndex> units;
    if (buffer == nullptr || size < 4) return units;
    std::size_t i = 0;
    while (i < size - 3) {
        if (buffer[i + 2] > 1) {
            // No start code can end at i + 2, nor at i + 3 or i + 4 before a zero is seen again.
            i += 3;
        } else if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1) {
            NaluIndex unit;
            unit.startOffset = i > 0 && buffer[i - 1] == 0 ? i - 1 : i;
            unit.payloadStartOffset = i + 3;
            if (!units.empty()) units.back().payloadSize = unit.startOffset - units.back().payloadStartOffset;
            units.push_back(unit);
            i += 3;
        } else {
            ++i;
        }
    }
    if (!units.empty()) units.back().payloadSize = size - units.back().payloadStartOffset;
    return units;
}

}  // namespace host::H264
