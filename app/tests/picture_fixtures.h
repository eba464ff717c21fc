#pragma once

// Still pictures made at test time as cameras and phones write them: a JPEG with a white mark in one corner
// of its stored rows, tagged with an EXIF orientation by exiftool (ImageMagick's convert draws it). And the
// eight orientations: where the stored top-left corner shows once the picture is turned upright.
#include <QImage>
#include <QPoint>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "external_tools.h"

namespace picturetest {

// Where the mark (the stored top-left corner) shows on the upright picture, and whether its sides swap.
struct Orientation {
    int exif;          // 1 .. 8
    QPoint corner;     // x, y: 0 left / top, 1 right / bottom
    bool quarterTurn;  // orientations 5 to 8
};

inline void PrintTo(const Orientation& o, std::ostream* os) {
    *os << "orientation " << o.exif;
}

inline const std::vector<Orientation>& orientations() {
    static const std::vector<Orientation> table = {
        {1, {0, 0}, false},  // as stored
        {2, {1, 0}, false},  // mirrored left to right
        {3, {1, 1}, false},  // half a turn
        {4, {0, 1}, false},  // mirrored top to bottom
        {5, {0, 0}, true},   // mirrored along the top-left diagonal
        {6, {1, 0}, true},   // a quarter turn clockwise (how phones store an upright photo)
        {7, {1, 1}, true},   // mirrored along the other diagonal
        {8, {0, 1}, true},   // a quarter turn counter-clockwise
    };
    return table;
}

inline bool exiftoolAvailable() {
    return test_tools::runProgram({"exiftool", "-ver"}).has_value();
}

// A width x height JPEG of `ground` with a white mark of a quarter of each side in its stored top-left
// corner, tagged with the EXIF orientation; false when a tool failed.
inline bool makePhoto(const std::string& path, int width, int height, int orientation,
                      const std::string& ground = "black") {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string mark =
        "rectangle 0,0 " + std::to_string(width / 4 - 1) + "," + std::to_string(height / 4 - 1);
    return test_tools::runProgram({"convert", "-size", size, "xc:" + ground, "-fill", "white", "-draw", mark,
                                   "-quality", "92", path})
               .has_value() &&
           test_tools::runProgram({"exiftool", "-q", "-n", "-overwrite_original",
                                   "-Orientation=" + std::to_string(orientation), path})
               .has_value();
}

// The corner of the picture that shows the mark, probed a little inside each corner; none when not exactly
// one corner is white.
inline std::optional<QPoint> markCorner(const QImage& picture) {
    std::optional<QPoint> found;
    for (int corner = 0; corner < 4; ++corner) {
        const QPoint at(corner % 2, corner / 2);
        const int x = at.x() ? picture.width() - 1 - picture.width() / 16 : picture.width() / 16;
        const int y = at.y() ? picture.height() - 1 - picture.height() / 16 : picture.height() / 16;
        if (qGray(picture.pixel(x, y)) < 128) continue;
        if (found) return std::nullopt;
        found = at;
    }
    return found;
}

}  // namespace picturetest
