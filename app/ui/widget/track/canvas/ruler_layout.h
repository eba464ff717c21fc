#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace cutloom {

// The ruler's scale at one zoom level (TrackViewportModel's framesPerTick, tickWidth and ticksPerMajor) and
// its horizontal offset.
struct RulerScale {
    double offsetX = 0;        // content pixels scrolled out to the left
    double framesPerTick = 0;  // frames (at 30 per second) per minor tick
    double tickWidth = 0;      // minor tick width, px
    int ticksPerLabel = 1;     // minor ticks per labelled tick
};

// A tick of the ruler, standing on its bottom edge; a labelled one carries its label.
struct RulerTick {
    std::int64_t index = 0;  // ticks from the origin
    double x = 0;
    double height = 0;  // 12 px labelled, 6 px otherwise
    bool labelled = false;
    QString label;  // the time of the tick ("00,00" at the origin)
};

// The ruler's arithmetic: which ticks and labels a width shows, where the cursor stands, and which time a
// press or a drag seeks to.
class RulerLayout {
  public:
    static constexpr double kLabelTop = 9;
    static constexpr double kLabelledTick = 12;
    static constexpr double kTick = 6;
    static constexpr double kEdge = 48;  // a drag this near an edge scrolls by this much

    // The ticks from the first at or left of x = 0 (those at x < 0 are skipped) up to x <= width.
    static std::vector<RulerTick> ticks(const RulerScale& scale, double width);
    // A label's left edge for a text `textWidth` wide centred on the tick; only the origin's label is kept
    // inside the ruler.
    static double labelLeft(const RulerTick& tick, double textWidth);
    // The play cursor's x for a time in ms.
    static double cursorX(const RulerScale& scale, std::int64_t cursor);

    // A press at x: the nearest frame, then its grid time (frame 2 is 66 ms), never below 0; none beyond
    // the project's end.
    static std::optional<std::int64_t> pressTime(const RulerScale& scale, double x, std::int64_t duration);

    // A drag at x over a ruler `width` wide: the scroll it asks for (+48 near the right edge, -48 near the
    // left one while scrolled) and the grid time, clamped to the project, of the pointer shifted by half that
    // scroll.
    struct DragSeek {
        double scroll = 0;
        std::int64_t time = 0;
    };
    // None when the project is empty (duration 0).
    static std::optional<DragSeek> dragSeek(const RulerScale& scale, double x, double width,
                                            std::int64_t duration);

    // The zoom level after one wheel step over the ruler (or with Control over the tracks): down (positive
    // delta) zooms out, up zooms in, within 0..24.
    static double zoomStep(double level, double deltaY);
};

}  // namespace cutloom
