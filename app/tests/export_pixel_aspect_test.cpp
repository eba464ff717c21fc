// Clips whose pixels are not square show their displayed proportions everywhere their size is used: the
// material's tile picture, the item box a dropped slice gets, the picture the preview draws in that box and
// under "Adaptive" (the scene's box, keep-aspect on), and the exported file (its own project read back from
// the saved text, square pixels in the file).
#include <algorithm>
#include <string>

#include <QImage>

#include "export_test_support.h"
#include "pixel_aspect_clips.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/edit_media_data.h"
#include "undo/add_slice_change.h"

namespace {

using namespace exporttest;
using namespace aspecttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// The scene every clip goes on: 16:9, small enough for a quick export, large enough to measure in.
constexpr int kCanvasWidth = 256;
constexpr int kCanvasHeight = 144;

struct DropCase {
    AspectClip clip;
    int boxWidth, boxHeight;  // the displayed size fitted into the scene: the dropped slice's item box
};

const DropCase kCases[] = {
    {kSquare, 180, 144},
    {kPal4by3, 192, 144},
    {kPal16by9, 256, 144},
    {kHdv, 256, 144},
};

Samples luma(const Nv12Picture& picture) {
    return {static_cast<int>(picture.width), static_cast<int>(picture.height), [&picture](int x, int y) {
                return picture.Y(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            }};
}

class PixelAspect : public ExportTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(PixelAspect, TileDropPreviewAndExportShowTheDisplayedProportions) {
    const AspectClip& c = GetParam().clip;
    const std::string path = (folder_.path() / (std::string(c.name) + ".mp4")).string();
    ASSERT_TRUE(makeDiscClip(c, path));
    onLoop([&] { project().resetScene(kCanvasWidth, kCanvasHeight); });

    // The material: the displayed size, and a tile picture of its proportions with the disc round.
    const auto material = await<std::shared_ptr<EditMaterialData>>(
        [&] { return EditMaterialReader::read(QString::fromStdString(path)); });
    const auto* media = dynamic_cast<const EditMediaData*>(material.get());
    ASSERT_TRUE(media && media->mediaInfo());
    EXPECT_EQ(media->mediaInfo()->width(), c.shownWidth);
    EXPECT_EQ(media->mediaInfo()->height(), c.shownHeight);
    const QImage tile = QImage::fromData(media->thumbnail(), "PNG");
    ASSERT_FALSE(tile.isNull());
    {
        SCOPED_TRACE("the tile");
        EXPECT_NEAR(tile.width(), double(tile.height()) * c.shownWidth / c.shownHeight, 1);
        expectRoundDisc(
            measure({tile.width(), tile.height(), [&tile](int x, int y) { return qGray(tile.pixel(x, y)); }},
                    190, 60),
            tile.height());
    }

    // Dropped: the item box is the displayed size fitted into the scene, and the preview draws it so.
    std::shared_ptr<EditSlice> slice;
    onLoop([&] {
        std::unique_ptr<AddSliceChange> change =
            project().addSliceToTrack(track(EditTrackType::video), *media);
        ASSERT_TRUE(change);
        slice = change->slice();
        ChangeStack::instance().add(std::move(change));
    });
    ASSERT_TRUE(slice && slice->gsItem());
    clips_.push_back(std::dynamic_pointer_cast<EditVideoSlice>(slice));
    ASSERT_TRUE(clips_.back());
    EXPECT_EQ(slice->gsItem()->size(),
              (nimbic::Size{double(GetParam().boxWidth), double(GetParam().boxHeight)}));
    refreshAt(100);
    {
        SCOPED_TRACE("the preview of the dropped slice");
        const Measured m = measure(luma(render()), 180, 60);
        EXPECT_NEAR(m.pictureWidth, GetParam().boxWidth, 1);
        expectRoundDisc(m, GetParam().boxHeight);
    }

    // "Adaptive": the scene's box with the aspect kept; the picture fits by its displayed proportions.
    const int fitted = std::min(
        kCanvasWidth, static_cast<int>(std::lround(double(kCanvasHeight) * c.shownWidth / c.shownHeight)));
    onLoop([&] {
        slice->gsItem()->setSize({double(kCanvasWidth), double(kCanvasHeight)});
        slice->gsItem()->setKeepAspect(true);
    });
    refreshAt(100);
    {
        SCOPED_TRACE("the preview under Adaptive");
        const Measured m = measure(luma(render()), 180, 60);
        EXPECT_NEAR(m.pictureWidth, fitted, 1);
        expectRoundDisc(m, kCanvasHeight);
    }

    // The export draws the same, and its file has square pixels.
    quiesce();
    ExportParam p = param("aspect.mp4");
    p.width = kCanvasWidth;
    p.height = kCanvasHeight;
    const Outcome outcome = runExport(std::move(p));
    ASSERT_TRUE(outcome.ended);
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    const std::string file = (folder_.path() / "aspect.mp4").string();
    std::map<std::string, std::string> stream =
        clients_test::ffprobe(file, "stream=width,height,sample_aspect_ratio", {"-select_streams", "v:0"});
    EXPECT_EQ(stream["width"], std::to_string(kCanvasWidth));
    EXPECT_EQ(stream["height"], std::to_string(kCanvasHeight));
    EXPECT_TRUE(stream["sample_aspect_ratio"] == "1:1" || stream["sample_aspect_ratio"] == "N/A")
        << stream["sample_aspect_ratio"];
    const std::optional<std::string> rgb =
        clients_test::runProgram({"ffmpeg", "-v", "error", "-i", file, "-ss", "0.1", "-frames:v", "1", "-f",
                                  "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(rgb);
    ASSERT_EQ(rgb->size(), std::size_t(kCanvasWidth) * kCanvasHeight * 3);
    {
        SCOPED_TRACE("the exported frame");
        const auto green = [&rgb](int x, int y) {
            return static_cast<int>(
                static_cast<std::uint8_t>((*rgb)[(std::size_t(y) * kCanvasWidth + std::size_t(x)) * 3 + 1]));
        };
        const Measured m = measure({kCanvasWidth, kCanvasHeight, green}, 190, 60);
        EXPECT_NEAR(m.pictureWidth, fitted, 1);
        expectRoundDisc(m, kCanvasHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleAspects, PixelAspect, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.clip.name); });

}  // namespace
