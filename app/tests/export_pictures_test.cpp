// Pictures as the source has them, through the preview's drawing of the scene (read back through a raw
// output) and through the export (the file decoded by the ffmpeg program): a phone photo stored sideways with
// EXIF orientation 6 shows upright; clips tagged BT.601 (smpte170m) keep their green and yellow, which the
// BT.709 program alone turned darker (0, 169, 0) and reddish (201, 185, 0); a 48-megapixel camera photo shows
// and exports at all.
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "drawable/edit_image_slice.h"
#include "export_test_support.h"
#include "picture_fixtures.h"
#include "render/render_manager.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "undo/add_slice_change.h"

namespace {

using namespace exporttest;
using cutloom::ExportParam;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// One second each on the 64 x 48 scene: the sideways photo (upright 300 x 400, fitted 36 x 48 in the middle,
// its mark at the top right), the green clip, the yellow clip, the camera photo (4:3, filling the scene, its
// mark at the top left).
constexpr std::array<int, 3> kGreen = {0, 200, 0};
constexpr std::array<int, 3> kYellow = {200, 200, 0};

struct Probe {
    int second;
    int x, y;
    std::array<int, 3> rgb;
};
const Probe kProbes[] = {
    {0, 46, 4, {255, 255, 255}},  // the photo's mark, upright at its top right
    {0, 18, 4, {0, 0, 0}},        // its top left
    {0, 46, 43, {0, 0, 0}},       // its bottom right
    {1, 32, 24, kGreen},          {2, 32, 24, kYellow},
    {3, 6, 4, {255, 255, 255}},  // the camera photo's mark
    {3, 58, 43, {102, 102, 102}},
};

class ExportPictures : public ExportTest {
  protected:
    // A one-colour clip made from RGB with the BT.601 matrix and tagged so (lossless, 64 x 48).
    std::string bt601Clip(const std::string& name, const std::array<int, 3>& rgb) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
        const std::string path = (folder_.path() / name).string();
        EXPECT_TRUE(clients_test::ffmpeg(
            {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=64x48:r=30:d=1", "-vf",
             "format=rgb24,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p", "-c:v", "libx264",
             "-qp", "0", "-colorspace", "smpte170m", "-color_range", "tv", path}));
        return path;
    }
    void addPicture(const std::string& path, std::int64_t start) {
        const auto material = await<std::shared_ptr<EditMaterialData>>(
            [&] { return EditMaterialReader::read(QString::fromStdString(path)); });
        const auto* image = dynamic_cast<const EditImageData*>(material.get());
        ASSERT_TRUE(image && image->image()) << path;
        onLoop([&] {
            std::unique_ptr<AddSliceChange> change =
                project().addSliceToTrack(track(EditTrackType::image), *image);
            ASSERT_TRUE(change);
            change->slice()->setStart(start);
            change->slice()->setDuration(1000);
            ChangeStack::instance().add(std::move(change));
        });
    }
    void addVideo(const std::string& path, std::int64_t start) {
        std::optional<MediaInfo> info = probe(path);
        ASSERT_TRUE(info) << path;
        clips_.push_back(add(make<EditVideoSlice>(1000, info, QString::fromStdString(path), start)));
    }
};

TEST_F(ExportPictures, ASidewaysPhotoAndBt601ClipsShowAndExportAsTheSourceHasThem) {
    SLICES_REQUIRE(picturetest::exiftoolAvailable(), "exiftool is not installed (libimage-exiftool-perl)");
    const std::string sideways = (folder_.path() / "phone.jpg").string();
    const std::string camera = (folder_.path() / "camera.jpg").string();
    ASSERT_TRUE(picturetest::makePhoto(sideways, 400, 300, 6));
    ASSERT_TRUE(picturetest::makePhoto(camera, 8000, 6000, 1, "gray40"));
    addPicture(sideways, 0);
    addVideo(bt601Clip("green.mp4", kGreen), 1000);
    addVideo(bt601Clip("yellow.mp4", kYellow), 2000);
    addPicture(camera, 3000);
    ASSERT_EQ(project().duration(), 4000);

    for (const Probe& p : kProbes) {
        SCOPED_TRACE(::testing::Message() << "second " << p.second << " at " << p.x << ", " << p.y);
        refreshAt(p.second * 1000 + 500);
        EXPECT_TRUE(nearRgb(render(), p.x, p.y, p.rgb[0], p.rgb[1], p.rgb[2], 6)) << "the preview's scene";
    }

    quiesce();
    const Outcome outcome = runExport(param("pictures.mp4"));
    ASSERT_TRUE(outcome.ended);
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    const std::string file = (folder_.path() / "pictures.mp4").string();
    EXPECT_EQ(clients_test::ffprobe(file, "stream=color_space,color_range", {"-select_streams", "v:0"}),
              (std::map<std::string, std::string>{{"color_range", "tv"}, {"color_space", "bt709"}}));
    const std::optional<std::string> rgb = clients_test::runProgram(
        {"ffmpeg", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(rgb);
    constexpr std::size_t kFrame = 64 * 48 * 3;
    ASSERT_EQ(rgb->size(), kFrame * 120);
    for (const Probe& p : kProbes) {
        SCOPED_TRACE(::testing::Message() << "second " << p.second << " at " << p.x << ", " << p.y);
        const std::size_t at = kFrame * (p.second * 30 + 15) + (static_cast<std::size_t>(p.y) * 64 + p.x) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(static_cast<std::uint8_t>((*rgb)[at + c]), p.rgb[c], 8) << "channel " << c;
    }
}

}  // namespace
