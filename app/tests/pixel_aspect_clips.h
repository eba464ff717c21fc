#pragma once

// Clips whose pixels are not square, made by the ffmpeg program, and the measure that tells their shape: a
// grey picture with a white disc in its middle, drawn round at the displayed size and stored at the coded
// size with the sample aspect that shows it round again. Wherever the aspect is lost, the disc turns into
// an oval and the picture's width changes.
#include <algorithm>
#include <functional>
#include <string>

#include "clients_tools.h"

namespace aspecttest {

// The disc's diameter as a share of the picture's height; it spans 0.2 .. 0.8 of it.
constexpr double kDisc = 0.6;

struct AspectClip {
    const char* name;
    int storedWidth, storedHeight;
    int num, den;                 // the sample aspect
    int shownWidth, shownHeight;  // the displayed size: the stored width times the sample aspect
};

// A PAL DVD picture square, at 4:3 and at 16:9, and HDV's 1440 x 1080 at 4:3.
inline constexpr AspectClip kSquare{"Square", 720, 576, 1, 1, 720, 576};
inline constexpr AspectClip kPal4by3{"Pal4by3", 720, 576, 16, 15, 768, 576};
inline constexpr AspectClip kPal16by9{"Pal16by9", 720, 576, 64, 45, 1024, 576};
inline constexpr AspectClip kHdv{"Hdv", 1440, 1080, 4, 3, 1920, 1080};

// Makes the clip at path: H.264, lossless, 30 fps, `seconds` long.
inline bool makeDiscClip(const AspectClip& c, const std::string& path, const char* seconds = "0.2") {
    const auto text = [](auto value) { return std::to_string(value); };
    const std::string picture =
        "color=c=gray:s=" + text(c.shownWidth) + "x" + text(c.shownHeight) + ":r=30:d=" + seconds +
        ",format=yuv420p,geq=lum='if(lte(hypot(X-W/2,Y-H/2),H*0.3),235,126)'"
        ":cb=128:cr=128,scale=" +
        text(c.storedWidth) + ":" + text(c.storedHeight) + ",setsar=" + text(c.num) + "/" + text(c.den);
    return clients_test::ffmpeg(
        {"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", path});
}

// One picture's sample values (luma, green, grey: white above `white`, the grey picture above `ground`).
struct Samples {
    int width = 0;
    int height = 0;
    std::function<int(int, int)> at;
};

// The white disc's bounding box, and how wide the picture is above the disc (grey against a black ground).
struct Measured {
    int discWidth = 0;
    int discHeight = 0;
    int pictureWidth = 0;
};

inline Measured measure(const Samples& s, int white, int ground) {
    int left = s.width, right = -1, top = s.height, bottom = -1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, y) > white) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Measured m;
    m.discWidth = right >= left ? right - left + 1 : 0;
    m.discHeight = bottom >= top ? bottom - top + 1 : 0;
    const int above = s.height / 10;
    for (int x = 0; x < s.width; ++x)
        if (s.at(x, above) > ground) ++m.pictureWidth;
    return m;
}

// The disc is round and as tall as its share of the picture's height.
inline void expectRoundDisc(const Measured& m, int pictureHeight) {
    EXPECT_NEAR(m.discHeight, kDisc * pictureHeight, 2);
    EXPECT_NEAR(m.discWidth, m.discHeight, 2) << "the disc is drawn round";
}

}  // namespace aspecttest
