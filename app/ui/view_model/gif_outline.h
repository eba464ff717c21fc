#pragma once

#include <cstdint>
#include <optional>

#include <QByteArrayView>

namespace cutloom {

// What a GIF file says about itself, read from its blocks without decoding a picture: the canvas, the number
// of pictures and the length of one loop (the pictures' delays together, in ms). Measuring a sticker this way
// costs the same for a 32 x 32 picture and for a 5000 x 5000 one of 300 frames.
struct GifOutline {
    int width = 0;
    int height = 0;
    int frames = 0;
    std::int64_t duration = 0;

    // None when the bytes are no GIF or hold no picture. A file cut short counts the pictures before the cut.
    static std::optional<GifOutline> read(QByteArrayView bytes);
};

}  // namespace cutloom
