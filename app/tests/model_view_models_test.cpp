// The track viewport's zoom table and its notifications, and the subtitle recognition model's answers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drawable/edit_slice.h"
#include "ui/view_model/ai_subtitle_model.h"
#include "ui/view_model/track_viewport_model.h"

namespace {

using namespace cutloom;

// One expected row: the level fed to the model and the four values it must then report. They are
// tied together by pixelsPerSecond = tickWidth * 30 / framesPerTick, so level 8 gives 48 * 30 /
// 225 = 6.4.
struct ZoomRow {
    double level;
    double framesPerTick;
    double tickWidth;
    int ticksPerMajor;
    double pixelsPerSecond;
};

TEST(TrackViewportModel, EveryZoomLevelGivesItsRulerRow) {
    // The quotients start from a double such as 40.0, because 40 * 30 / 67500 in integers would be
    // 0. Levels 22 to 24 share one row. Level 11.5 mixes two neighbours: the width 48 of level 11
    // with the 30 frames and 5 ticks of level 12, hence 48 * 30 / 30 = 48.
    const std::vector<ZoomRow> rows{
        {0, 67500, 40, 8, 40.0 * 30 / 67500},
        {1, 40500, 32, 8, 32.0 * 30 / 40500},
        {2, 13500, 48, 8, 48.0 * 30 / 13500},
        {3, 6750, 40, 8, 40.0 * 30 / 6750},
        {4, 2250, 32, 8, 32.0 * 30 / 2250},
        {5, 2250, 48, 8, 0.64},
        {6, 1125, 40, 8, 40.0 * 30 / 1125},
        {7, 675, 32, 8, 32.0 * 30 / 675},
        {8, 225, 48, 8, 6.4},
        {9, 112.5, 40, 8, 40.0 * 30 / 112.5},
        {10, 56.25, 32, 8, 32.0 * 30 / 56.25},
        {11, 56.25, 48, 8, 25.6},
        {12, 30, 40, 5, 40},
        {13, 30, 32, 5, 32},
        {14, 11.25, 48, 8, 128},
        {15, 11.25, 40, 8, 40.0 * 30 / 11.25},
        {16, 3.75, 32, 8, 256},
        {17, 3.75, 48, 8, 384},
        {18, 3, 40, 5, 400},
        {19, 3, 32, 5, 320},
        {20, 2, 48, 5, 720},
        {21, 2, 40, 5, 600},
        {22, 1, 48, 5, 1440},
        {23, 1, 48, 5, 1440},
        {24, 1, 48, 5, 1440},
        {11.5, 30, 48, 5, 48},  // the whole level picks the width, the real level the row
    };
    // One model serves all rows, so a value left over from the previous level shows up as a
    // mismatch.
    TrackViewportModel model;
    for (const ZoomRow& row : rows) {
        model.setTrackScale(row.level);
        EXPECT_DOUBLE_EQ(model.framesPerTick(), row.framesPerTick) << "level " << row.level;
        EXPECT_DOUBLE_EQ(model.tickWidth(), row.tickWidth) << "level " << row.level;
        EXPECT_EQ(model.ticksPerMajor(), row.ticksPerMajor) << "level " << row.level;
        EXPECT_DOUBLE_EQ(model.pixelsPerSecond(), row.pixelsPerSecond) << "level " << row.level;
    }
}

TEST(TrackViewportModel, StartsAtLevelElevenAndNotifiesOnlyThroughItsSetters) {
    TrackViewportModel model;
    EXPECT_DOUBLE_EQ(model.trackScale(), 11);
    EXPECT_DOUBLE_EQ(model.pixelsPerSecond(), 25.6);
    EXPECT_DOUBLE_EQ(model.framesPerTick(), 56.25);
    EXPECT_DOUBLE_EQ(model.tickWidth(), 48);
    EXPECT_EQ(model.ticksPerMajor(), 8);
    EXPECT_FALSE(model.autoAlignment());
    EXPECT_FALSE(model.editingSlice());

    int notified = 0;
    // With no receiver object the lambda runs directly inside the emitting call, so the counter
    // can be checked right after it without an event loop.
    QObject::connect(&model, &TrackViewportModel::changed, [&notified] { ++notified; });
    model.scaleChange(24);
    EXPECT_EQ(notified, 0) << "scaleChange alone does not notify";
    EXPECT_DOUBLE_EQ(model.pixelsPerSecond(), 1440);
    EXPECT_DOUBLE_EQ(model.trackScale(), 11) << "nor does it store the level";

    auto slice = std::make_shared<EditSlice>(1000, 0);
    // Each of these four setters changes a value and the total must reach 4, still counting from 0
    // after scaleChange.
    model.setTrackScale(0);
    model.setOffsetX(120);
    model.setOffsetY(40);
    model.setEditingSlice(slice);
    EXPECT_EQ(notified, 4);
    model.setAutoAlignment(true);
    model.setCopiedSlice(slice);
    model.setShowWaveform(true);
    EXPECT_EQ(notified, 4) << "direct assignments leave notifying to their users";
    // Comparing shared pointers compares addresses, so this asks for the very same slice, not an
    // equal one.
    EXPECT_EQ(model.copiedSlice(), slice);
    EXPECT_DOUBLE_EQ(model.offsetX(), 120);
}

TEST(AISubtitleModel, HoldsNoCaptionsAndClaimsNoSlice) {
    AISubtitleModel model;
    // The model is never given this slice, so containSlice must answer false for it.
    auto slice = std::make_shared<EditSlice>(1000, 0);
    EXPECT_TRUE(model.captions().empty());
    EXPECT_TRUE(model.pendingCaptions().empty());
    EXPECT_FALSE(model.isRecognizing());
    EXPECT_FALSE(model.containSlice(*slice));
}

}  // namespace
