// A long timeline on the real host services: while the cursor walks 200 video slices from start to end (and
// jumps back), the host never holds more decoders than the slice under the cursor needs, every decoder opened
// is closed again, and each slice shows its own part of the clip.
#include <gtest/gtest.h>

#include <algorithm>

#include "drawable/edit_video_slice.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

class TimelineTest : public SliceTest {};

TEST_F(TimelineTest, WalkingTwoHundredSlicesHoldsOnlyTheDecoderUnderTheCursor) {
    const std::string path = (folder_.path() / "grey.mp4").string();
    SLICES_REQUIRE(clients_test::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=25:d=2", "-c:v",
                                         "libx264", "-g", "5", "-pix_fmt", "yuv420p", path}),
                   "the ffmpeg command line could not make the test clip here");
    const std::optional<MediaInfo> info = probe(path);
    ASSERT_TRUE(info);
    constexpr int kSlices = 200;
    constexpr std::int64_t kLength = 100;
    std::vector<std::shared_ptr<EditVideoSlice>> slices;
    for (int i = 0; i < kSlices; ++i) {
        auto slice =
            std::make_shared<EditVideoSlice>(kLength, info, QString::fromStdString(path), i * kLength);
        slice->setOffset((i * 37) % 1800);  // each shows its own part of the clip
        slice->gsItem()->setSize({kSceneWidth, kSceneHeight});
        slices.push_back(add(slice));
    }
    ASSERT_EQ(project().duration(), kSlices * kLength);

    int most = 0;
    const auto visit = [&](std::int64_t cursor) {
        refreshAt(cursor);
        const int open = openMediaDecoders();
        most = std::max(most, open);
        const auto under = static_cast<std::size_t>(cursor / kLength);
        ASSERT_EQ(open, 1) << "cursor " << cursor << ": exactly the decoder of the slice under it";
        ASSERT_TRUE(slices[under]->holdsVideoDecoder()) << "cursor " << cursor;
        ASSERT_EQ(host().callsOf("readVideoFrame").back().asMap().at("pts").asInt(),
                  cursor % kLength + slices[under]->offset().value_or(0))
            << "cursor " << cursor;
    };
    for (std::int64_t cursor = 0; cursor < kSlices * kLength; cursor += 40)
        visit(cursor);
    // A jump back across most of the timeline, then on again.
    visit(1234);
    visit(17777);
    EXPECT_EQ(most, 1);
    EXPECT_GE(host().callsOf("createVideoDecoder").size(), static_cast<std::size_t>(kSlices));

    refreshAt(kSlices * kLength + 500);
    EXPECT_EQ(openMediaDecoders(), 0) << "past the end nothing is held";
    EXPECT_TRUE(
        std::none_of(slices.begin(), slices.end(), [](const auto& s) { return s->holdsVideoDecoder(); }));
}

}  // namespace
