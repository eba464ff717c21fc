// Materials and the resource model on the real host services: the kind of a file by its extension, reading
// every kind of file into a material (probes, thumbnails, pictures, files that do not decode), the GIF
// frame shown at a time, imports and removals through the undo stack (the materials back at their places),
// the sticker library scanned from disk, and slices made from dropped materials and stickers fitted to the
// scene.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "asset_bundle.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_svg_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_video_slice.h"
#include "hostile_files.h"
#include "model_slices_support.h"
#include "picture_fixtures.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/picture_file.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/subtitle_data.h"
#include "ui/view_model/transition_data.h"
#include "undo/add_material_change.h"
#include "undo/add_slice_change.h"
#include "undo/remove_material_change.h"

namespace {

using namespace slicetest;

// Namespace-scope initialisation runs before main, so registerEnvironments() is called before
// gtest starts the tests. The comma expression gives the constant a value to hold, and
// maybe_unused covers the fact that nothing reads it.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// 32 x 32, 2000 ms, one green square (as the sticker slice test's).
constexpr const char* kLottie =
    R"({"v":"5.5.2","fr":30,"ip":0,"op":61,"w":32,"h":32,"layers":[{"ty":4,"ind":1,"ip":0,"op":61,)"
    R"("st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},)"
    R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"rc","d":1,)"
    R"("s":{"a":0,"k":[32,32]},"p":{"a":0,"k":[16,16]},"r":{"a":0,"k":0}},)"
    R"({"ty":"fl","c":{"a":0,"k":[0,1,0,1]},"o":{"a":0,"k":100}}]}]})";

// 32 x 32, three pictures of 100 ms each: red, green, blue.
bool makeGif(const std::string& path) {
    // The geq filter paints by frame number N: N = 0 is red, N = 1 green, N = 2 blue. At 10 frames
    // per second, 0.3 s gives exactly these three frames of 100 ms. The conversion to rgb24 comes
    // first because geq's r, g and b expressions work on RGB input.
    return clients_test::ffmpeg({"-f", "lavfi", "-i",
                                 "color=c=black:s=32x32:r=10:d=0.3,format=rgb24,"
                                 "geq=r='if(lt(N,1),255,0)':g='if(eq(N,1),255,0)':b='if(gt(N,1),255,0)'",
                                 "-pix_fmt", "rgb8", path});
}

// The bytes of the path are taken as UTF-8, which is how QString::fromStdString reads them.
QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The temporary stream is closed at the end of the statement, so the file is complete on disk
// before the next line of a test reads it. An existing file is overwritten, and a path that cannot
// be opened is not reported.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The table pins the edge cases of finding the extension: a dot in a folder name does not count
// ("/m.mp4/noext"), the last extension wins ("a.mp4.bak" is none), and an empty path is none. A
// GIF counts as video, and a sound format outside the known ones, such as FLAC, is none.
TEST(MaterialType, TheExtensionDecidesInAnyCase) {
    const struct {
        const char* path;
        EditMaterialType type;
    } cases[] = {
        {"/m/A.MP4", EditMaterialType::video},     {"/m/clip.Mp4", EditMaterialType::video},
        {"/m/phone.3gp", EditMaterialType::video}, {"/m/s.gif", EditMaterialType::video},
        {"/m/a.ts", EditMaterialType::video},      {"/m/a.rmvb", EditMaterialType::video},
        {"/m/song.WAV", EditMaterialType::music},  {"/m/song.m4a", EditMaterialType::music},
        {"/m/p.jpeg", EditMaterialType::image},    {"/m/p.BMP", EditMaterialType::image},
        {"/m/t.srt", EditMaterialType::subtitle},  {"/m/x.flac", EditMaterialType::none},
        {"/m/noext", EditMaterialType::none},      {"/m.mp4/noext", EditMaterialType::none},
        {"/m/a.mp4.bak", EditMaterialType::none},  {"", EditMaterialType::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getMaterialTypeFromFilename(QString::fromLatin1(c.path)), c.type) << c.path;
}

// Each frame is shown from the end of the one before until its own running end, here 100, 200 and
// 300 ms. Time 99 is still frame 0 and time 100 is already frame 1. From 300 on the last frame
// stays, and a negative time gives no picture.
TEST(MaterialReader, AGifFrameShowsUntilItsRunningEnd) {
    std::vector<EditMaterialReader::GifFrame> frames;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        frames.push_back({image, 100});
    }
    const struct {
        std::int64_t time;
        int frame;  // -1: none
    } cases[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {299, 2}, {300, 2}, {100000, 2}, {-1, -1}};
    for (const auto& c : cases) {
        const std::optional<QImage> picture = EditMaterialReader::parseGif(frames, c.time);
        // The negative marker must be handled before the comparison below, which uses c.frame as
        // an index into frames.
        if (c.frame < 0) {
            EXPECT_FALSE(picture) << c.time;
            continue;
        }
        ASSERT_TRUE(picture) << c.time;
        // The frames go in as RGB32, so this also checks that parseGif converts the picture it
        // returns.
        EXPECT_EQ(picture->format(), QImage::Format_RGBA8888);
        EXPECT_EQ(picture->pixelColor(1, 1), frames[c.frame].image.pixelColor(1, 1)) << c.time;
    }
    // Time 0 is valid for a list with frames; with an empty list there is no last frame to stay
    // on, so the result is empty.
    EXPECT_FALSE(EditMaterialReader::parseGif({}, 0));
}

class MaterialsTest : public SliceTest {
  protected:
    // Waits for the reader's task and returns its material, which is null when the file gives
    // none. Callers therefore assert the pointer before they look inside.
    std::shared_ptr<EditMaterialData> read(
        const std::filesystem::path& path,
        EditMaterialReader::Thumbnails thumbnails = EditMaterialReader::Thumbnails::Read) {
        return await<std::shared_ptr<EditMaterialData>>(
            [&] { return EditMaterialReader::read(q(path), thumbnails); });
    }
    // One second of a 64 x 48 test pattern at 30 frames per second; the sizes and durations
    // expected by the tests below follow from these numbers. EXPECT is used in these helpers
    // because gtest's ASSERT macros return without a value and do not compile in a function that
    // returns one.
    std::filesystem::path makeVideo(const char* name) {
        const std::filesystem::path path = folder_.path() / name;
        EXPECT_TRUE(clients_test::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=1", "-pix_fmt", "yuv420p", path.string()}));
        return path;
    }
    std::filesystem::path makeSound(const char* name) {
        const std::filesystem::path path = folder_.path() / name;
        EXPECT_TRUE(clients_test::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", path.string()}));
        return path;
    }
    // QImage::save picks the encoder from the suffix of the name. The tests use .png, which is
    // lossless, so the red value 200 can be compared exactly after decoding.
    std::filesystem::path makePicture(const char* name, int width, int height) {
        const std::filesystem::path path = folder_.path() / name;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 10));
        EXPECT_TRUE(image.save(q(path)));
        return path;
    }
};

TEST_F(MaterialsTest, EveryKindOfFileReadsIntoItsMaterial) {
    const auto video = read(makeVideo("clip.mp4"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->type(), EditMaterialType::video);
    const auto* media = dynamic_cast<const EditMediaData*>(video.get());
    // The cast gives null for a material of another class, so the pointer is tested before
    // mediaInfo() is called on it.
    ASSERT_TRUE(media && media->mediaInfo());
    EXPECT_EQ(media->mediaInfo()->width(), 64);
    // The probe gives microseconds: 1 s is 1000000, with a tolerance of 100000 (0.1 s) for what
    // the container records.
    EXPECT_NEAR(media->mediaInfo()->duration(), 1000000, 100000);
    EXPECT_FALSE(QImage::fromData(video->thumbnail(), "PNG").isNull()) << "the host's thumbnail as PNG";
    EXPECT_TRUE(video->uuid().startsWith(QLatin1Char('{')) && video->uuid().endsWith(QLatin1Char('}')));

    const auto sound = read(makeSound("tone.wav"));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->type(), EditMaterialType::music);
    EXPECT_TRUE(dynamic_cast<const EditMediaData*>(sound.get())->mediaInfo());
    // The tile of a sound is the bundled picture byte for byte, not something made from the file.
    // The import test below agrees: its sound adds no readThumbnail call.
    EXPECT_EQ(sound->thumbnail(),
              AssetBundle::read(QStringLiteral("assets/images/resource/thumbnail_audio.png")));

    const auto picture = read(makePicture("still.png", 300, 150));
    ASSERT_TRUE(picture);
    const auto* image = dynamic_cast<const EditImageData*>(picture.get());
    ASSERT_TRUE(image && image->image());
    EXPECT_EQ(image->image()->width, 300);
    EXPECT_EQ(image->image()->height, 150);
    // Four bytes per pixel and no padding between rows: 300 * 150 * 4 = 180000 bytes. Byte 0 is
    // the red of the first pixel and byte 3 its alpha, so a decoder that left the data in BGRA
    // order would give 10 instead of 200.
    ASSERT_EQ(image->image()->pixels.size(), 300u * 150 * 4);
    EXPECT_EQ(image->image()->pixels[0], 200);
    EXPECT_EQ(image->image()->pixels[3], 255) << "RGBA";
    // The tile is 100 wide and keeps the proportions: 300 x 150 shrinks by 3 to 100 x 50.
    EXPECT_EQ(QImage::fromData(picture->thumbnail(), "PNG").size(), QSize(100, 50));

    // A subtitle file is never opened: this one does not even exist.
    const auto subtitle = read(folder_.path() / "absent.srt");
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->type(), EditMaterialType::subtitle);
    EXPECT_EQ(subtitle->path(), q(folder_.path() / "absent.srt"));
    EXPECT_FALSE(subtitle->thumbnail().isEmpty());
}

// The kinds fail differently. A video or sound whose probe fails gives a null material, as does a
// file whose extension is of no known kind, while a picture that does not decode still gives a
// material, with a null image and an empty thumbnail.
TEST_F(MaterialsTest, FilesThatCannotBeReadGiveNothingOrAMaterialWithoutPicture) {
    writeBytes(folder_.path() / "junk.mp4", "not a video at all");
    writeBytes(folder_.path() / "junk.mp3", "not a sound either");
    writeBytes(folder_.path() / "junk.png", "no picture here");
    writeBytes(folder_.path() / "song.flac", "fLaC");
    EXPECT_FALSE(read(folder_.path() / "junk.mp4"));
    EXPECT_FALSE(read(folder_.path() / "junk.mp3"));
    EXPECT_FALSE(read(folder_.path() / "missing.mp4"));
    // The extension alone rejects this one: "flac" maps to no material type, whatever the file
    // contains.
    EXPECT_FALSE(read(folder_.path() / "song.flac"));
    const auto broken = read(folder_.path() / "junk.png");
    ASSERT_TRUE(broken) << "a picture that does not decode is still a material";
    EXPECT_FALSE(dynamic_cast<const EditImageData*>(broken.get())->image());
    EXPECT_TRUE(broken->thumbnail().isEmpty());
}

// Wraps the pixels without copying them, so the RgbaImage must outlive the returned QImage. The
// row length is passed as width * 4 because the buffer is tightly packed.
QImage asImage(const RgbaImage& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                  picture.width * 4, QImage::Format_RGBA8888);
}

// A 400 x 300 photo stored with each EXIF orientation is read upright everywhere: the material's picture and
// tile, the slice made from it (its item has the upright size, which the project records) and the timeline's
// small picture of it (read within a bound on the upright size).
class PictureOrientation : public MaterialsTest,
                           public ::testing::WithParamInterface<picturetest::Orientation> {};

TEST_P(PictureOrientation, EveryReadingIsUpright) {
    SLICES_REQUIRE(picturetest::exiftoolAvailable(), "exiftool is not installed (libimage-exiftool-perl)");
    // The fixture supplies both the tag to write and the expected result: quarterTurn tells
    // whether the upright picture has its sides swapped, and corner is where the photo's mark must
    // end up.
    const picturetest::Orientation& o = GetParam();
    const std::filesystem::path path = folder_.path() / ("photo" + std::to_string(o.exif) + ".jpg");
    ASSERT_TRUE(picturetest::makePhoto(path.string(), 400, 300, o.exif));
    // The stored pixels are 400 x 300 for each tag; a quarter turn makes the upright picture 300 x
    // 400. Code that took the size from the file header before turning would fail here for the
    // turned ones.
    const QSize upright = o.quarterTurn ? QSize(300, 400) : QSize(400, 300);

    const auto material = read(path);
    ASSERT_TRUE(material);
    const auto* image = dynamic_cast<const EditImageData*>(material.get());
    ASSERT_TRUE(image && image->image());
    const QImage picture = asImage(*image->image());
    EXPECT_EQ(picture.size(), upright);
    EXPECT_EQ(picturetest::markCorner(picture), o.corner) << "the material's picture";
    const QImage tile = QImage::fromData(material->thumbnail(), "PNG");
    // The tile is 100 wide in both cases, so the upright height follows: 100 * 400 / 300 = 133
    // after a quarter turn, 100 * 300 / 400 = 75 otherwise.
    EXPECT_EQ(tile.size(), QSize(100, o.quarterTurn ? 133 : 75));
    EXPECT_EQ(picturetest::markCorner(tile), o.corner) << "the tile";

    project().resetScene(1280, 720);
    std::unique_ptr<AddSliceChange> change;
    // The change already holds its finished slice, so the slice can be examined without running
    // the change.
    onLoop([&] { change = project().addSliceToTrack(track(EditTrackType::image), *image); });
    ASSERT_TRUE(change);
    const auto* slice = dynamic_cast<const EditImageSlice*>(change->slice().get());
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->originSize(),
              (nimbic::Size{static_cast<double>(upright.width()), static_cast<double>(upright.height())}));
    EXPECT_EQ(slice->gsItem()->size(), slice->originSize()) << "fits the 1280 x 720 scene as it is";

    // With the width bounded only by the largest side, the height of 100 decides the scale: 400 x
    // 300 becomes 133 x 100 and 300 x 400 becomes 75 x 100. Applying the bound to the stored size
    // instead of the upright one would give other sizes for the turned photos.
    const QImage small = PictureFile::read(q(path), QSize(PictureFile::kLargestSide, 100)).picture;
    EXPECT_EQ(small.height(), 100);
    EXPECT_EQ(small.width(), o.quarterTurn ? 75 : 133);
    EXPECT_EQ(picturetest::markCorner(small), o.corner) << "the timeline's picture";
}

// The EXIF number makes each test name unique and keeps it alphanumeric, as gtest requires of
// parameter names.
INSTANTIATE_TEST_SUITE_P(Exif, PictureOrientation, ::testing::ValuesIn(picturetest::orientations()),
                         [](const auto& info) { return "Orientation" + std::to_string(info.param.exif); });

// Photos above Qt's default decoding limit of 128 MB (33.5 megapixels in 32-bit colour) come in at full size
// up to the largest texture; beyond it they are decoded scaled to fit it. (The panorama, too wide for
// ImageMagick's default limits, is made by the ffmpeg program.)
TEST_F(MaterialsTest, BigPhotosAreDecodedWholeOrScaledToTheLargestTexture) {
    SLICES_REQUIRE(picturetest::exiftoolAvailable(), "exiftool is not installed (libimage-exiftool-perl)");
    const std::filesystem::path camera = folder_.path() / "camera48mp.jpg";
    // 8000 x 6000 is 48 megapixels, or 192 MB at four bytes per pixel, so it is above Qt's default
    // limit while both sides still fit the largest texture.
    ASSERT_TRUE(picturetest::makePhoto(camera.string(), 8000, 6000, 1, "gray40"));
    const std::filesystem::path panorama = folder_.path() / "panorama.jpg";
    // The panorama takes 20000 * 1000 * 4 = 80 MB, so its width and not its memory is the problem.
    // The white box covers a quarter of each side in the top left corner and serves as the mark
    // that markCorner looks for below.
    ASSERT_TRUE(
        clients_test::ffmpeg({"-f", "lavfi", "-i",
                              "color=c=0x666666:s=20000x1000,drawbox=x=0:y=0:w=5000:h=250:color=white:"
                              "t=fill",
                              "-frames:v", "1", "-q:v", "3", panorama.string()}));
    const struct {
        std::filesystem::path path;
        // The height shrinks by the same factor as the width, kLargestSide / 20000, which takes
        // 1000 down to 819.
        QSize read;
    } cases[] = {{camera, QSize(8000, 6000)}, {panorama, QSize(PictureFile::kLargestSide, 819)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto material = read(c.path);
        ASSERT_TRUE(material);
        const auto* image = dynamic_cast<const EditImageData*>(material.get());
        ASSERT_TRUE(image && image->image()) << "the photo decodes";
        EXPECT_EQ(image->image()->width, c.read.width());
        EXPECT_EQ(image->image()->height, c.read.height());
        // The mark must still be at the top left, which shows that the scaled picture holds the
        // whole photo the right way round and not a part cut out of it.
        EXPECT_EQ(picturetest::markCorner(asImage(*image->image())), QPoint(0, 0));
        EXPECT_FALSE(QImage::fromData(material->thumbnail(), "PNG").isNull()) << "the tile has its picture";
    }
}

// Skipping thumbnails leaves them empty for sounds and subtitles too, although a sound's tile
// needs no host call. The probe is independent of this choice, so the media information is still
// there.
TEST_F(MaterialsTest, ReadingWithoutThumbnailsNeverAsksTheHostForOne) {
    const auto video = read(makeVideo("plain.mp4"), EditMaterialReader::Thumbnails::Skip);
    const auto sound = read(makeSound("plain.wav"), EditMaterialReader::Thumbnails::Skip);
    const auto subtitle = read(folder_.path() / "plain.srt", EditMaterialReader::Thumbnails::Skip);
    ASSERT_TRUE(video && sound && subtitle);
    EXPECT_TRUE(host().callsOf("readThumbnail").empty());
    EXPECT_TRUE(video->thumbnail().isEmpty() && sound->thumbnail().isEmpty() &&
                subtitle->thumbnail().isEmpty());
    EXPECT_TRUE(dynamic_cast<const EditMediaData*>(video.get())->mediaInfo());
}

TEST_F(MaterialsTest, ImportsAreChangesAndMediaGoToTheWavQueueAtOnce) {
    // The callback below holds a reference to this list, so it is declared before the model and
    // outlives it.
    QStringList queued;
    ResourceModel model(
        ResourceModel::Options{.stickerFolder = q(folder_.path() / "none"),
                               .mediaImported = [&](const QString& path) { queued.append(path); },
                               .scanStickers = false});
    // b.flac is not created on disk; its extension is of no known kind, so the four paths give
    // three changes.
    const QStringList paths{q(makeVideo("a.mp4")), q(folder_.path() / "b.flac"),
                            q(makePicture("c.png", 8, 8)), q(makeSound("d.wav"))};
    auto changes =
        await<std::vector<std::unique_ptr<AddMaterialChange>>>([&] { return model.addMaterial(paths); });
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_TRUE(model.materials().empty()) << "not executed";
    // The callback runs while the changes are being made, before they are executed. The video and
    // the sound are queued, and the picture is not.
    EXPECT_EQ(queued, (QStringList{paths[0], paths[3]}));
    // The changes go in as one group, so a single undo below takes back the whole import.
    ChangeStack::Changes step;
    for (auto& change : changes)
        step.push_back(std::move(change));
    onLoop([&] { ChangeStack::instance().addGroup(std::move(step)); });
    ASSERT_EQ(model.materials().size(), 3u);
    // The rejected b.flac leaves no gap: the picture, third among the paths, is second among the
    // materials.
    EXPECT_EQ(model.materials()[1]->path(), paths[2]);
    onLoop([] { ChangeStack::instance().undo(); });
    EXPECT_TRUE(model.materials().empty());
    EXPECT_EQ(queued.size(), 2) << "an undone import stays queued";

    // No font family is given here, and the style records that as an empty string. The two flags
    // that are true are checked below as bold and underline, on either side of the font size in
    // the argument list, so the order of the arguments matters.
    auto subtitle =
        model.addSubtitle(QStringLiteral("Title"), std::nullopt, 0xFF00FF00, true, false, 30, true, false);
    onLoop([&] { ChangeStack::instance().add(std::move(subtitle)); });
    ASSERT_EQ(model.materials().size(), 1u);
    const auto* template_ = dynamic_cast<const SubtitleData*>(model.materials()[0].get());
    ASSERT_TRUE(template_);
    EXPECT_EQ(template_->name(), QStringLiteral("Title"));
    EXPECT_EQ(template_->style().fontFamily, QString());
    EXPECT_EQ(template_->style().color, 0xFF00FF00u);
    EXPECT_TRUE(template_->style().bold && template_->style().underline);
    EXPECT_FALSE(template_->style().italic || template_->style().strikeOut);
    EXPECT_EQ(template_->style().fontSize, 30);

    // Without a name: the subtitle label and a running number.
    for (const char* expected : {"-1", "-2"}) {
        // The running number moves on when the change is made, not when it is executed: neither of
        // these is added to the stack, yet the second gets "-2". The named "Title" before them
        // used up no number.
        const auto unnamed = model.addSubtitle(std::nullopt, QStringLiteral("Serif"), 0xFFFFFFFF, false,
                                               false, 20, false, false);
        const auto* data = dynamic_cast<const SubtitleData*>(unnamed->material().get());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->name(), LanguageProvider::getSubtitleLabel() + QLatin1String(expected));
        EXPECT_EQ(data->style().fontFamily, QStringLiteral("Serif"));
    }
}

// An import reads its files several at a time, so that one slow file (a huge picture, the probe of a huge
// video) holds up none of the others: the first four files are read together, their probes reaching the
// host before any of them is answered and asks for its thumbnail, while the picture among them is decoded on
// a thread of its own. The materials, and the files handed to the WAV queue, still come in the order of the
// paths.
TEST_F(MaterialsTest, AnImportReadsSeveralFilesAtOnceAndKeepsTheirOrder) {
    QStringList queued;
    ResourceModel model(
        ResourceModel::Options{.stickerFolder = q(folder_.path() / "none"),
                               .mediaImported = [&](const QString& path) { queued.append(path); },
                               .scanStickers = false});
    // Two videos, a picture and a sound make up the first four files; the last two must wait until
    // one of those is done. The small pictures and the one-second clips keep the test quick.
    const QStringList paths{q(makeVideo("a.mp4")), q(makeVideo("b.mp4")), q(makePicture("c.png", 8, 8)),
                            q(makeSound("d.wav")), q(makeVideo("e.mp4")), q(makePicture("f.png", 4, 4))};
    auto changes =
        await<std::vector<std::unique_ptr<AddMaterialChange>>>([&] { return model.addMaterial(paths); });
    ASSERT_EQ(changes.size(), static_cast<std::size_t>(paths.size()));
    // The result is matched to the paths by position, so a file that finishes early must not move
    // ahead of a slower one before it.
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(changes[static_cast<std::size_t>(i)]->material()->path(), paths[i]);
    // The two pictures are left out, and the rest keep the order of the paths.
    EXPECT_EQ(queued, (QStringList{paths[0], paths[1], paths[3], paths[4]}));

    // The host records the calls in the order they reach it, so the part of the list before the
    // first readThumbnail shows which probes were sent before a file got that far. Reading one
    // file after another would leave a single probe there.
    const std::vector<std::string> methods = host().methodsCalled();
    const auto firstThumbnail = std::find(methods.begin(), methods.end(), "readThumbnail");
    ASSERT_NE(firstThumbnail, methods.end());
    // The probes of a.mp4, b.mp4 and d.wav are made before any answer; e.mp4's too when the picture's lane
    // ended first.
    EXPECT_GE(std::count(methods.begin(), firstThumbnail, "parseMediaInfo"), 3);
    // Three videos and one sound are probed; the two pictures are not.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "parseMediaInfo"), 4);
    // One thumbnail request for each of the three videos. Pictures are scaled from their own
    // pixels and the sound has its bundled picture.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "readThumbnail"), 3);
}

// A picture is decoded on a thread of its own: reading it returns to the loop at once (which keeps turning:
// the window paints, other files are read) and the material comes when the picture is decoded.
TEST_F(MaterialsTest, APictureIsDecodedOffTheCallingThread) {
    const std::filesystem::path path = makePicture("aside.png", 300, 150);
    // The task is made inside the callback on the loop but awaited later from the test, so it
    // needs a place to live that starts empty.
    std::optional<embedder::Task<std::shared_ptr<EditMaterialData>>> reading;
    onLoop([&] {
        reading.emplace(EditMaterialReader::read(q(path)));
        // This runs on the loop straight after read() returned, before the loop could turn again.
        // A task already done here would mean that the decoding took place inside the call.
        EXPECT_FALSE(reading->done()) << "the picture was decoded on the calling thread";
    });
    ASSERT_TRUE(reading);
    // The task is moved out to be awaited to its end, so reading must not be used after this line.
    const auto material = await<std::shared_ptr<EditMaterialData>>([&] { return std::move(*reading); });
    const auto* image = dynamic_cast<const EditImageData*>(material.get());
    ASSERT_TRUE(image && image->image());
    EXPECT_EQ(image->image()->width, 300);
    EXPECT_EQ(image->image()->height, 150);
    EXPECT_EQ(image->image()->pixels[0], 200);
    EXPECT_EQ(QImage::fromData(material->thumbnail(), "PNG").size(), QSize(100, 50));
}

// --- Removing materials
// ---------------------------------------------------------------------------------------

struct Materials {
    // Stickers are not scanned, so no background work changes the model or sends signals while the
    // removal tests count them.
    ResourceModel model{ResourceModel::Options{
        .stickerFolder = QStringLiteral("/nonexistent/gif"), .mediaImported = {}, .scanStickers = false}};
    // The same pointers that the model holds, in their original order. The tests choose materials
    // to remove by index into this list, which stays A, B, C, D whatever is taken out of the
    // model.
    std::vector<std::shared_ptr<EditMaterialData>> held;

    Materials() {
        const std::pair<const char*, EditMaterialType> made[] = {{"A.mp4", EditMaterialType::video},
                                                                 {"B.png", EditMaterialType::image},
                                                                 {"C.mp4", EditMaterialType::video},
                                                                 {"D.png", EditMaterialType::image}};
        // The materials are appended straight to the model and not through the undo stack, so
        // undoing a removal stops at these four instead of taking them out as well.
        for (const auto& [name, type] : made) {
            held.push_back(std::make_shared<EditMaterialData>(type, QString::fromLatin1(name)));
            model.appendMaterial(held.back());
        }
    }
    // Spells the model's current order from the first letter of each path, for example "ABCD" or,
    // without the first and third, "BD". One string comparison then checks both which materials
    // are there and their order.
    std::string names() const {
        std::string out;
        for (const auto& material : model.materials())
            out += material->path().left(1).toStdString();
        return out;
    }
    template <typename Changes>
    void push(Changes changes) {
        // Moves the changes into one group and executes it, so a single undo() or redo() in the
        // tests covers the whole removal. The argument is taken by value and is used up.
        ChangeStack::Changes step;
        for (auto& change : changes)
            step.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(step));
    }
};

// The order of the chosen materials must not matter, and one chosen twice is removed once: {1, 1}
// takes out B alone and leaves "ACD". Undo has to bring back "ABCD" even where neighbours were
// removed together, as in {2, 3}.
TEST(ResourceModelRemoval, UndoPutsEveryMaterialBackAtItsPlace) {
    const struct {
        const char* name;
        std::vector<int> removed;
        const char* after;
    } cases[] = {{"first and third", {0, 2}, "BD"},
                 {"the last two", {2, 3}, "AB"},
                 {"given backwards", {3, 0, 1}, "C"},
                 {"all", {1, 3, 0, 2}, ""},
                 {"one twice", {1, 1}, "ACD"}};
    for (const auto& c : cases) {
        Materials m;
        std::vector<std::shared_ptr<EditMaterialData>> chosen;
        for (int index : c.removed)
            chosen.push_back(m.held[index]);
        // This prepares the changes and leaves the model as it was; the list shrinks when push()
        // executes them.
        auto changes = m.model.removeMaterials(chosen);
        EXPECT_EQ(m.names(), "ABCD") << c.name << ": not executed";
        m.push(std::move(changes));
        EXPECT_EQ(m.names(), c.after) << c.name;
        ChangeStack::instance().undo();
        EXPECT_EQ(m.names(), "ABCD") << c.name;
        ChangeStack::instance().redo();
        EXPECT_EQ(m.names(), c.after) << c.name;
        // The stack is one instance shared by the tests, while m lives for a single case. Clearing
        // it keeps the next case from undoing or redoing changes that belong to a model already
        // destroyed.
        ChangeStack::instance().clearHistory();
    }
}

TEST(ResourceModelRemoval, TheFilterHidesMaterialsFromRemovalButNotFromClearing) {
    Materials m;
    int notified = 0;
    QObject::connect(&m.model, &ResourceModel::changed, [&notified] { ++notified; });
    m.model.setFilter(EditMaterialType::image);
    EXPECT_EQ(notified, 1);
    // materialList() follows the filter and gives B and D, while materials() still holds the four.
    // Code that works with positions must not mix the two lists.
    const auto shown = m.model.materialList();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], m.held[1]);
    EXPECT_EQ(shown[1], m.held[3]);
    EXPECT_EQ(m.model.materials().size(), 4u);

    // A material hidden by the filter is passed over, so a removal cannot touch something that the
    // user does not see.
    EXPECT_TRUE(m.model.removeMaterials({m.held[0]}).empty()) << "a video hidden by the filter";
    // This one passes the filter by its type but was never added to the model, so there is nothing
    // to remove.
    EXPECT_TRUE(
        m.model.removeMaterials({std::make_shared<EditMaterialData>(EditMaterialType::image, "X")}).empty());

    // The image filter is still set here, yet clear() gives changes for the four materials, hidden
    // ones included.
    auto cleared = m.model.clear();
    ASSERT_EQ(cleared.size(), 4u);
    std::vector<int> indexes;
    for (const auto& change : cleared)
        indexes.push_back(change->index());
    // The indexes run from the back, because removing from the end leaves the earlier positions
    // valid: after 3 is gone, 2 is still C. Going back in the opposite order, 0 to 3, each
    // insertion finds its place already there.
    EXPECT_EQ(indexes, (std::vector<int>{3, 2, 1, 0}));
    m.push(std::move(cleared));
    EXPECT_EQ(m.names(), "");
    ChangeStack::instance().undo();
    EXPECT_EQ(m.names(), "ABCD");
    ChangeStack::instance().clearHistory();
}

// --- The sticker library
// ----------------------------------------------------------------------------------------

class StickerLibraryTest : public MaterialsTest {
  protected:
    // The constructor's own scan is switched off and the scan is started by hand after connecting,
    // so that no notification is missed. The stickers are shared pointers and outlive the model,
    // which ends with this function together with its connection.
    std::vector<std::shared_ptr<StickerData>> scan(const QString& folder, int& notifications) {
        ResourceModel model(
            ResourceModel::Options{.stickerFolder = folder, .mediaImported = {}, .scanStickers = false});
        QObject::connect(&model, &ResourceModel::changed, [&notifications] { ++notifications; });
        awaitVoid([&] { return model.readLocalSticker(); });
        return model.stickers();
    }
};

TEST_F(StickerLibraryTest, AMissingFolderGivesAnEmptyLibraryAndOneNotification) {
    int notifications = 0;
    EXPECT_TRUE(scan(q(folder_.path() / "gif"), notifications).empty());
    // The one at the end of the scan; it comes even when nothing was found.
    EXPECT_EQ(notifications, 1);
}

TEST_F(StickerLibraryTest, GifAndLottieStickersAreMeasuredAndGetThumbnailsOnce) {
    // The thumbnail of a sticker lies beside it, named after the file without its extension plus
    // "_cache.png". The "more" folder checks that subfolders are searched as well.
    const std::filesystem::path gif = folder_.path() / "gif";
    std::filesystem::create_directories(gif / "more");
    SLICES_REQUIRE(makeGif((gif / "lights.gif").string()), "ffmpeg made no GIF");
    ASSERT_TRUE(makeGif((gif / "more" / "cached.gif").string()));
    // This is not a picture at all, so it can survive the scan only if an existing file is neither
    // replaced nor checked by decoding it.
    writeBytes(gif / "more" / "cached_cache.png", "kept as it is");
    writeBytes(gif / "square.JSON", kLottie);  // the extension in any case
    writeBytes(gif / "broken.json", "{ not lottie");
    writeBytes(gif / "broken.gif", "GIF89a but nothing else");
    writeBytes(gif / "notes.txt", "not a sticker");

    int notifications = 0;
    const auto stickers = scan(q(gif), notifications);
    // Stickers are looked up by name because the order in which a folder is listed is not fixed.
    std::map<std::string, std::shared_ptr<StickerData>> byName;
    for (const auto& sticker : stickers)
        byName[sticker->name().toStdString()] = sticker;
    // lights, cached and square. The two broken files and the text file are left out without
    // ending the scan.
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(notifications, 4) << "one per sticker found, one at the end";

    const auto& lights = byName.at("lights");
    EXPECT_EQ(lights->path(), q(gif / "lights.gif"));
    // Three pictures of 100 ms each. The thumbnail is taken at half of that, 150 ms, which falls
    // in the second picture, shown from 100 to 199 ms.
    EXPECT_EQ(lights->duration(), 300);
    EXPECT_EQ(lights->width(), 32);
    EXPECT_EQ(lights->height(), 32);
    EXPECT_FALSE(lights->isLottie());
    EXPECT_EQ(lights->thumbnailPath(), q(gif / "lights_cache.png"));
    const QImage lightsThumbnail(lights->thumbnailPath());
    ASSERT_FALSE(lightsThumbnail.isNull());
    EXPECT_GT(qGreen(lightsThumbnail.pixel(16, 16)), 200) << "the middle picture (150 ms) is the green one";
    EXPECT_LT(qRed(lightsThumbnail.pixel(16, 16)), 60);

    const auto& square = byName.at("square");
    // 2000 ms is 60 steps of 1/30 s, one fewer than the 61 in the file's "op".
    EXPECT_EQ(square->duration(), 2000);
    EXPECT_EQ(square->width(), 32);
    EXPECT_TRUE(square->path().endsWith(QStringLiteral("square.JSON")));
    const QImage squareThumbnail(q(gif / "square_cache.png"));
    ASSERT_FALSE(squareThumbnail.isNull());
    EXPECT_GT(qGreen(squareThumbnail.pixel(16, 16)), 200);

    const auto& cached = byName.at("cached");
    EXPECT_EQ(cached->thumbnailPath(), q(gif / "more" / "cached_cache.png"));
    // Read as raw bytes, since the content is plain text and QImage could not load it.
    std::ifstream kept(gif / "more" / "cached_cache.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept as it is");
    // broken.gif and broken.json share this thumbnail name, so the one check covers both.
    EXPECT_FALSE(std::filesystem::exists(gif / "broken_cache.png"));
}

// A GIF of a huge canvas and many pictures in a few KB: each picture is one pixel in a corner, so the file
// stays tiny while a decoder that composes every picture at full size needs gigabytes.
std::string hugeGif(int side, int frames) {
    // With 300 frames the file is 19 bytes of header, 23 bytes for each picture and 1 closing
    // byte: 6920 in all. At a side of 5000, one composed picture takes 5000 * 5000 * 4 = 100 MB,
    // so keeping 300 of them would take 30 GB.
    std::string gif = "GIF89a";
    // Writes a 16-bit number with its low byte first, as GIF stores them, so a side must not
    // exceed 65535. 5000 is 0x1388 and goes out as 88 13.
    const auto word = [&gif](int value) {
        gif += static_cast<char>(value & 0xFF);
        gif += static_cast<char>((value >> 8) & 0xFF);
    };
    word(side);
    word(side);
    // The lengths are given explicitly because these strings contain zero bytes, at which a plain
    // C string would end. A change to the bytes must change the count with it.
    gif += std::string("\x80\x00\x00", 3);              // a global table of 2 colours
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // black, white
    for (int k = 0; k < frames; ++k) {
        gif += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // 100 ms
        gif += '\x2C';
        word(0);
        word(0);
        word(1);
        word(1);
        gif += '\x00';
        gif += std::string("\x02\x02\x44\x01\x00", 5);  // one white pixel
    }
    gif += '\x3B';
    return gif;
}

// The user's sticker folder holding what no sticker should be: a FIFO, links to /dev/zero, a Lottie file of
// 60000 x 60000 in a few KB, a GIF of 5000 x 5000 with 300 pictures, JSON nested beyond any parser's stack,
// garbage, and a thumbnail that is a FIFO. Each bad one is skipped with a log line, the good ones still join,
// the scan never waits for a FIFO's writer, and it stays within bounded memory.
TEST_F(StickerLibraryTest, HostileStickersAreSkippedWithALogLineAndTheScanGoesOn) {
    const std::filesystem::path gif = folder_.path() / "gif";
    std::filesystem::create_directories(gif);
    SLICES_REQUIRE(makeGif((gif / "lights.gif").string()), "ffmpeg made no GIF");
    ASSERT_TRUE(makeGif((gif / "covered.gif").string()));
    // This FIFO sits exactly where the thumbnail of covered.gif belongs. The GIF itself is good,
    // so the sticker must still join the library, but without a thumbnail path.
    ASSERT_EQ(::mkfifo((gif / "covered_cache.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((gif / "pipe.gif").c_str(), 0600), 0);
    // /dev/zero never reaches an end, so code that reads a sticker file whole, without a limit,
    // would not finish. The links end in known extensions, so the scan does consider them.
    std::filesystem::create_symlink("/dev/zero", gif / "zero.gif");
    std::filesystem::create_symlink("/dev/zero", gif / "zero.json");
    std::string huge = kLottie;
    // The 13 characters replaced are exactly "w":32,"h":32 with its quotes. The first match is the
    // size of the whole document, and the rest stays valid Lottie, so nothing but the size can be
    // the reason for skipping it.
    huge.replace(huge.find("\"w\":32,\"h\":32"), 13, "\"w\":60000,\"h\":60000");
    writeBytes(gif / "huge.json", huge);
    writeBytes(gif / "many.gif", hugeGif(5000, 300));
    // The brackets balance, so the text is well-formed JSON and fails by its depth alone. A parser
    // that recurses without a limit would need 200000 nested calls.
    writeBytes(gif / "deep.json", std::string(200000, '[') + std::string(200000, ']'));
    writeBytes(gif / "garbage.gif", "GIF89a\x10\x00\x10\x00 then nothing that decodes");

    const std::vector<std::string> fifos{(gif / "covered_cache.png").string(), (gif / "pipe.gif").string()};
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    int notifications = 0;
    std::vector<std::shared_ptr<StickerData>> stickers;
    // Opening a FIFO for reading blocks until something opens it for writing. The second callback
    // opens the writers, which lets a stuck scan go on, so that a regression shows up as a failed
    // check on rescued and not as a test that hangs.
    const bool rescued = test_tools::neededRescue([&] { stickers = scan(q(gif), notifications); },
                                                  [&] {
                                                      for (const std::string& fifo : fifos)
                                                          test_tools::openFifoWriter(fifo);
                                                  });
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_FALSE(rescued) << "the scan waited for a FIFO's writer";
    // ru_maxrss is the highest resident size of the process so far, in KB on Linux, and it does
    // not fall again. The difference is therefore how far the scan raised that peak; the limit is
    // 256 * 1024 KB, or 256 MB, far below what composing the pictures of many.gif would take.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "peak resident KB grew that much";

    std::set<std::string> names;
    for (const auto& sticker : stickers)
        names.insert(sticker->name().toStdString());
    // covered joins although its thumbnail cannot be used; the seven others are skipped.
    EXPECT_EQ(names, (std::set<std::string>{"covered", "lights"}));
    for (const auto& sticker : stickers) {
        if (sticker->name() == QStringLiteral("covered")) {
            EXPECT_TRUE(sticker->thumbnailPath().isEmpty()) << "a FIFO is never shown as the thumbnail";
        }
    }
    settle();  // the log lines reach the host
    std::set<std::string> logged;
    for (const embedder::Value& call : host().callsOf("writeLog")) {
        const embedder::Value* content = call.find("content");
        // The content may be absent or of another type; such a call counts as an empty line and
        // matches no name.
        const std::string line = content != nullptr && content->isString() ? content->asString() : "";
        // The seven skipped files plus covered.gif, which joined but whose thumbnail is reported.
        // Collecting the names in a set makes the check independent of the order of the lines.
        for (const char* name : {"pipe.gif", "zero.gif", "zero.json", "huge.json", "many.gif", "deep.json",
                                 "garbage.gif", "covered.gif"})
            if (line.find(name) != std::string::npos) logged.insert(name);
    }
    EXPECT_EQ(logged.size(), 8u) << "one log line per bad sticker";
}

// --- Slices from dropped resources
// -------------------------------------------------------------------------------

TEST_F(MaterialsTest, DroppedPicturesFitTheSceneAndStickersAQuarterOfIt) {
    project().resetScene(1280, 720);
    // Builds a decoded picture of the wanted size in memory, opaque white, so the fitting can be
    // tested without files. The path is a label and is not opened.
    const auto image = [](int width, int height) {
        auto pixels = std::make_shared<RgbaImage>();
        pixels->width = width;
        pixels->height = height;
        pixels->pixels.assign(static_cast<std::size_t>(width) * height * 4, 0xff);
        return std::make_shared<EditImageData>(QStringLiteral("/m/p.png"), pixels);
    };
    // A picture larger than the scene shrinks to fit: 4000 x 3000 takes the smaller of 1280/4000
    // and 720/3000, which is 0.24, giving 960 x 720. One smaller than a quarter of each side, 320
    // x 180, grows to fit that box: 200 x 100 times 1.6 is 320 x 160. Sizes between, such as 400 x
    // 300, stay as they are.
    const struct {
        int width, height;
        nimbic::Size item;
    } cases[] = {{4000, 3000, {960, 720}},
                 {200, 100, {320, 160}},
                 {400, 300, {400, 300}},
                 {1280, 720, {1280, 720}},
                 {2560, 100, {1280, 50}}};
    const auto imageTrack = track(EditTrackType::image);
    for (const auto& c : cases) {
        std::unique_ptr<AddSliceChange> change;
        onLoop([&] { change = project().addSliceToTrack(imageTrack, *image(c.width, c.height)); });
        ASSERT_TRUE(change);
        const auto* slice = dynamic_cast<const EditImageSlice*>(change->slice().get());
        ASSERT_TRUE(slice);
        // The changes are never executed, so the track stays empty and each new slice starts at 0.
        EXPECT_EQ(slice->start(), 0);
        EXPECT_EQ(slice->duration(), 5000);
        const nimbic::Size size = slice->gsItem()->size();
        EXPECT_NEAR(size.width, c.item.width, 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(size.height, c.item.height, 0.01) << c.width << "x" << c.height;
        EXPECT_FALSE(imageTrack->holds(*slice)) << "not executed";
    }

    SLICES_REQUIRE(makeGif((folder_.path() / "s.gif").string()), "ffmpeg made no GIF");
    writeBytes(folder_.path() / "s.json", kLottie);
    // Stickers shrink to fit a quarter of each side, so 640 x 360 becomes 320 x 180, while 100 x
    // 100 already fits and stays. The tiny 32 x 32 one grows to 45, a sixteenth of the scene's
    // height. A length of 1234 gives a slice of 1233 ms, which is 37/30 s in whole milliseconds,
    // while sourceDuration() keeps the 1234.
    const struct {
        const char* file;
        int width, height;
        std::int64_t length;
        bool lottie;
        nimbic::Size item;
        std::int64_t duration;
    } stickers[] = {{"s.gif", 100, 100, 300, false, {100, 100}, 300},
                    {"s.json", 32, 32, 2000, true, {45, 45}, 2000},
                    {"s.gif", 640, 360, 1234, false, {320, 180}, 1233}};
    for (const auto& c : stickers) {
        // Size and length come from this object and not from the file: s.gif is really 32 x 32 and
        // 300 ms long, yet the last case expects the 640 x 360 and 1234 stated here.
        const StickerData data(QStringLiteral("s"), q(folder_.path() / c.file), QString(), c.length, c.width,
                               c.height);
        std::unique_ptr<AddSliceChange> change;
        onLoop([&] { change = project().addSliceToTrack(imageTrack, data); });
        ASSERT_TRUE(change);
        const auto* sticker = dynamic_cast<const EditGifSlice*>(change->slice().get());
        ASSERT_TRUE(sticker);
        // Both kinds pass the cast to EditGifSlice above; the Lottie one must be an EditSvgSlice
        // as well.
        EXPECT_EQ(dynamic_cast<const EditSvgSlice*>(sticker) != nullptr, c.lottie) << c.file;
        EXPECT_EQ(sticker->duration(), c.duration);
        EXPECT_EQ(sticker->sourceDuration(), c.length);
        EXPECT_EQ(sticker->offset(), 0);
        EXPECT_NEAR(sticker->gsItem()->size().width, c.item.width, 0.01) << c.width;
        EXPECT_NEAR(sticker->gsItem()->size().height, c.item.height, 0.01) << c.width;
        settle();
    }
}

TEST_F(MaterialsTest, EveryMaterialKindMakesItsSliceAndWhatCannotGivesNothing) {
    project().resetScene(1280, 720);
    const auto videoMaterial = read(makeVideo("v.mp4"));
    const auto soundMaterial = read(makeSound("m.wav"));
    ASSERT_TRUE(videoMaterial && soundMaterial);
    // This sets bold and strikeOut but not italic or underline, so a mix-up between neighbouring
    // flags shows in the checks on the text slice.
    const SubtitleData subtitle(QStringLiteral("Big"), {.fontFamily = QStringLiteral("DejaVu Sans"),
                                                        .fontSize = 40,
                                                        .color = 0xFFFF0000,
                                                        .bold = true,
                                                        .italic = false,
                                                        .underline = false,
                                                        .strikeOut = true});
    std::unique_ptr<AddSliceChange> video, music, text;
    onLoop([&] {
        video = project().addSliceToTrack(track(EditTrackType::video), *videoMaterial);
        music = project().addSliceToTrack(track(EditTrackType::music), *soundMaterial);
        text = project().addSliceToTrack(track(EditTrackType::text), subtitle);
    });
    ASSERT_TRUE(video && music && text);
    const auto* videoSlice = dynamic_cast<const EditVideoSlice*>(video->slice().get());
    ASSERT_TRUE(videoSlice);
    // The probe's duration is in microseconds and the slice's in milliseconds, so 1000000 becomes
    // 1000.
    EXPECT_EQ(videoSlice->duration(), 1000);
    // The quarter box is 320 x 180. The factors are 320/64 = 5 and 180/48 = 3.75, and the smaller
    // one gives 240 x 180.
    EXPECT_NEAR(videoSlice->gsItem()->size().width, 240, 0.01) << "64 x 48 grows to a quarter of the scene";
    EXPECT_NEAR(videoSlice->gsItem()->size().height, 180, 0.01);
    const auto* musicSlice = dynamic_cast<const EditMusicSlice*>(music->slice().get());
    ASSERT_TRUE(musicSlice && musicSlice->mediaInfo());
    EXPECT_EQ(musicSlice->duration(), 1000);
    const auto* textSlice = dynamic_cast<const EditTextSlice*>(text->slice().get());
    ASSERT_TRUE(textSlice);
    // A text has no length of its own and gets 5000 ms, the same as a still picture.
    EXPECT_EQ(textSlice->duration(), 5000);
    EXPECT_EQ(textSlice->name(), QStringLiteral("Big"));
    EXPECT_EQ(textSlice->fontFamily(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(textSlice->fontSize(), 40);
    EXPECT_EQ(textSlice->color(), 0xFFFF0000u);
    EXPECT_TRUE(textSlice->bold() && textSlice->strikeOut());
    EXPECT_FALSE(textSlice->italic() || textSlice->underline());

    // Each of these lacks what its slice is built from: the media information, the decoded
    // picture, the text style, a length above zero, and, for the transition, being something that
    // fills a track at all.
    const EditMediaData unprobed(EditMaterialType::video, QStringLiteral("/m/gone.mp4"), std::nullopt);
    const EditImageData undecoded(QStringLiteral("/m/bad.png"), nullptr);
    const EditMaterialData plain(EditMaterialType::subtitle, QStringLiteral("/m/t.srt"));
    const StickerData empty(QStringLiteral("e"), QStringLiteral("/m/e.gif"), QString(), 0, 10, 10);
    const TransitionData transition(QStringLiteral("Fade"), QStringLiteral("clip_banding"));
    // The first four go to the kind of track that suits their material, so the null result comes
    // from the material and not from a mismatched track. Callers of addSliceToTrack must be ready
    // for null.
    onLoop([&] {
        EXPECT_FALSE(project().addSliceToTrack(track(EditTrackType::video), unprobed));
        EXPECT_FALSE(project().addSliceToTrack(track(EditTrackType::image), undecoded));
        EXPECT_FALSE(project().addSliceToTrack(track(EditTrackType::text), plain));
        EXPECT_FALSE(project().addSliceToTrack(track(EditTrackType::image), empty));
        EXPECT_FALSE(project().addSliceToTrack(track(EditTrackType::video), transition));
    });
    settle();
}

}  // namespace
