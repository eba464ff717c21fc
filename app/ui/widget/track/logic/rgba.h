#pragma once

#include <cstdint>

namespace cutloom {

// A colour as plain channel values (0..255), for the painters to turn into their toolkit's colour.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    // From 0xRRGGBB.
    static constexpr Rgba fromRgb(std::uint32_t rgb, std::uint8_t alpha = 255) {
        return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb), alpha};
    }
    constexpr std::uint32_t rgb() const {
        return static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
    }
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace cutloom
