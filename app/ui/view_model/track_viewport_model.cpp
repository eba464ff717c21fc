/*
 * Turns a zoom level into ruler geometry and announces view changes. The level selects a row of
 * the header's tick tables and a tick width, and the pixels per second follow from both. Each
 * setter here stores its value before it emits changed(), even when the value is the same, so
 * listeners read the new state.
 */
#include "ui/view_model/track_viewport_model.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// The first bound a level does not exceed picks the ruler row; above the last bound the row is 0.
struct RowBound {
    double level;
    int row;
};
// Bounds must stay ascending because the search takes the first match; each row indexes both tick
// tables.
constexpr std::array<RowBound, 15> kRowBounds{{{0, 15},
                                               {1, 14},
                                               {2, 13},
                                               {3, 12},
                                               {5, 11},
                                               {6, 10},
                                               {7, 9},
                                               {8, 8},
                                               {9, 7},
                                               {11, 6},
                                               {13, 5},
                                               {15, 4},
                                               {17, 3},
                                               {19, 2},
                                               {21, 1}}};

}  // namespace

TrackViewportModel::TrackViewportModel(QObject* parent) : QObject(parent) {
    // The geometry fields start at zero, so they are filled here before anyone can read them.
    scaleChange(trackScale_);
}

void TrackViewportModel::setTrackScale(double level) {
    trackScale_ = level;
    scaleChange(level);
    emit changed();
}

void TrackViewportModel::scaleChange(double level) {
    // The tick width cycles with the whole level: remainder 0, 1, 2 -> 40, 32, 48 pixels.
    const auto whole = static_cast<long long>(std::trunc(level));
    // Adding 3 keeps the remainder non-negative for a negative level: -1 gives 2.
    const long long cycle = (whole % 3 + 3) % 3;
    double width = cycle == 0 ? 40 : cycle == 1 ? 32 : 48;
    int row = 0;
    const auto bound = std::find_if(kRowBounds.begin(), kRowBounds.end(),
                                    [level](const RowBound& candidate) { return level <= candidate.level; });
    if (bound != kRowBounds.end()) {
        row = bound->row;
    } else {
        width = 48;
    }
    // The cast keeps fractional ticks. Level 12 takes row 5: 150 / 5 = 30 frames, 40 pixels wide,
    // so 40 pixels per second.
    framesPerTick_ =
        std::clamp(static_cast<double>(kMajorTickFrames[row]) / kMinorTickCounts[row], 1.0, 108000.0);
    tickWidth_ = std::clamp(width, 20.0, 50.0);
    ticksPerMajor_ = std::clamp(kMinorTickCounts[row], 2, 10);
    pixelsPerSecond_ = tickWidth_ * 30 / framesPerTick_;
}

void TrackViewportModel::setOffsetX(double offset) {
    offsetX_ = offset;
    emit changed();
}

void TrackViewportModel::setOffsetY(double offset) {
    offsetY_ = offset;
    emit changed();
}

void TrackViewportModel::setEditingSlice(std::shared_ptr<EditSlice> slice) {
    editingSlice_ = std::move(slice);
    emit changed();
}

}  // namespace cutloom
