// Video thumbnails for slices: the reader's queue and cache over the real host's thumbnails of clips made by
// the ffmpeg program (cache hits, one host request at a time, failures cached, disposal during a read), and
// the managers' states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <stdexcept>
#include <string>
#include <vector>

#include "clients_qt_host_support.h"
#include "clients_tools.h"
#include "embeded_plugin/embeded_plugin.h"
#include "pixel_aspect_clips.h"
#include "support/temp_dir.h"
#include "track_painter_support.h"
#include "tsan_ffmpeg.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"
#include "ui/widget/track/painter/video_thumbnail_reader.h"

namespace cutloom {
namespace {

using embedder::Task;
using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new paintertest::GuiEnvironment);

// The reader's own thumbnail call, counted: how many calls, and how many were outstanding at once.
struct CountingFetch {
    ThumbnailFetch fetch() {
        return [this](std::string path) -> Task<std::optional<RgbaImage>> {
            ++calls;
            paths.push_back(path);
            maxOutstanding = std::max(maxOutstanding, ++outstanding);
            // Held reads wait here, so a test can act while a read is surely under way.
            while (hold) {
                const bool slept = co_await embedder::sleepFor(5ms);
                static_cast<void>(slept);
            }
            std::optional<RgbaImage> picture;
            try {
                picture = co_await VideoThumbnailReader::readUprightThumbnail(path);
            } catch (...) {
                --outstanding;
                throw;
            }
            --outstanding;
            co_return picture;
        };
    }
    bool hold = false;
    int calls = 0;
    int outstanding = 0;
    int maxOutstanding = 0;
    std::vector<std::string> paths;
};

class ThumbnailTest : public ::testing::Test {
  protected:
    // A two-second clip of one colour.
    QString clip(const std::string& name, const std::string& colour) {
        const std::string path = (dir_.path() / name).string();
        EXPECT_TRUE(clients_test::ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":s=160x120:d=2:r=10",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
        return QString::fromStdString(path);
    }
    bool settle(VideoThumbnailManager& manager) {
        return host_.runUntil([&] { return manager.state() != ThumbnailState::loading; }, 20s);
    }

    host_test::TempDir dir_;
    clients_qt_test::QtHost host_{""};
    CountingFetch counting_;
    VideoThumbnailReader reader_{counting_.fetch()};
};

TEST_F(ThumbnailTest, ASecondSliceOfTheSameVideoIsServedFromTheCache) {
    const QString green = clip("green.mp4", "0x20C040");
    VideoThumbnailManager first;
    QSignalSpy changed(&first, &VideoThumbnailManager::changed);
    first.loadThumbnail(green, reader_);
    EXPECT_EQ(first.state(), ThumbnailState::loading);
    ASSERT_TRUE(settle(first));
    ASSERT_EQ(first.state(), ThumbnailState::done);
    ASSERT_TRUE(first.thumbnail());
    const QImage& picture = *first.thumbnail();
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_NEAR(middle.red(), 0x20, 8);
    EXPECT_NEAR(middle.green(), 0xC0, 8);
    EXPECT_NEAR(middle.blue(), 0x40, 8);
    EXPECT_EQ(changed.count(), 3) << "loading, the picture, done";

    VideoThumbnailManager second;
    second.loadThumbnail(green, reader_);
    EXPECT_EQ(second.state(), ThumbnailState::done) << "at once";
    EXPECT_EQ(counting_.calls, 1);
}

TEST_F(ThumbnailTest, RequestsTakeTurnsWithOneHostRequestAtATime) {
    const std::vector<QString> clips = {clip("a.mp4", "red"), clip("b.mp4", "blue"), clip("c.mp4", "white")};
    std::vector<std::unique_ptr<VideoThumbnailManager>> managers;
    const auto load = [&](const QString& path) {
        managers.push_back(std::make_unique<VideoThumbnailManager>());
        managers.back()->loadThumbnail(path, reader_);
    };
    load(clips[0]);
    // While a is read (the list of waiting requests is empty then): another slice of a, then b and c. They
    // wait for the running chain instead of starting a second one.
    ASSERT_TRUE(host_.runUntil([&] { return counting_.calls == 1; }, 10s));
    for (const QString& path : {clips[0], clips[1], clips[2]})
        load(path);
    for (auto& manager : managers)
        ASSERT_TRUE(settle(*manager));
    for (auto& manager : managers)
        EXPECT_EQ(manager->state(), ThumbnailState::done);
    EXPECT_EQ(counting_.calls, 3) << "one host call per file";
    EXPECT_EQ(counting_.maxOutstanding, 1);
    EXPECT_EQ(counting_.paths, (std::vector<std::string>{clips[0].toStdString(), clips[1].toStdString(),
                                                         clips[2].toStdString()}))
        << "first in, first out";
}

TEST_F(ThumbnailTest, AFailureIsCachedForTheRun) {
    const QString notVideo = QString::fromStdString((dir_.path() / "notes.txt").string());
    QFile file(notVideo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video\n");
    file.close();
    VideoThumbnailManager first;
    first.loadThumbnail(notVideo, reader_);
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(first.state(), ThumbnailState::none);
    EXPECT_FALSE(first.thumbnail());
    VideoThumbnailManager later;
    later.loadThumbnail(notVideo, reader_);
    EXPECT_EQ(later.state(), ThumbnailState::none);
    EXPECT_EQ(counting_.calls, 1) << "not asked again until the application quits";
}

TEST_F(ThumbnailTest, AResultArrivingAfterDisposeIsDropped) {
    const QString green = clip("green.mp4", "0x20C040");
    auto manager = std::make_unique<VideoThumbnailManager>();
    QSignalSpy changed(manager.get(), &VideoThumbnailManager::changed);
    counting_.hold = true;
    manager->loadThumbnail(green, reader_);
    ASSERT_TRUE(host_.runUntil([&] { return counting_.calls == 1; }, 10s));
    manager->dispose();  // while the host reads
    counting_.hold = false;
    ASSERT_TRUE(host_.runUntil([&] { return counting_.outstanding == 0; }, 20s));
    host_.runUntil([] { return false; }, 100ms);
    EXPECT_FALSE(manager->thumbnail());
    EXPECT_EQ(changed.count(), 1) << "only the loading notice";
    // A manager destroyed during a read is not touched either (ASan would see it); the cache still fills.
    manager = std::make_unique<VideoThumbnailManager>();
    const QString blue = clip("blue.mp4", "blue");
    counting_.hold = true;
    manager->loadThumbnail(blue, reader_);
    ASSERT_TRUE(host_.runUntil([&] { return counting_.calls == 2; }, 10s));
    manager.reset();
    counting_.hold = false;
    ASSERT_TRUE(host_.runUntil([&] { return counting_.outstanding == 0; }, 20s));
    VideoThumbnailManager again;
    again.loadThumbnail(blue, reader_);
    EXPECT_EQ(again.state(), ThumbnailState::done);
    EXPECT_EQ(counting_.calls, 2);
}

TEST_F(ThumbnailTest, AFailedHostCallIsPrintedAndAnswersNone) {
    VideoThumbnailReader failing([](std::string) -> Task<std::optional<RgbaImage>> {
        throw std::runtime_error("host down");
        co_return std::nullopt;
    });
    testing::internal::CaptureStdout();
    VideoThumbnailManager manager;
    manager.loadThumbnail("/nowhere/clip.mp4", failing);
    ASSERT_TRUE(settle(manager));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "readThumbnail failed. path: /nowhere/clip.mp4\n");
    EXPECT_EQ(manager.state(), ThumbnailState::none);
}

// A phone clip is stored sideways and marked with the turn that shows it upright. Its slice's thumbnail is
// turned like its material tile: the 320 x 180 clip turned a quarter shows a 46 x 82 thumbnail (the host's
// 80 x 46, whose width the library rounds to a multiple of 16, given the clip's displayed proportions, as
// the box of its slice has them), its stored top-left mark in the corner where the ffmpeg program's own
// turned decode shows it.
class ThumbnailTurn : public ThumbnailTest, public ::testing::WithParamInterface<int> {};

TEST_P(ThumbnailTurn, FollowsTheClipsRotation) {
    const std::string stored = (dir_.path() / "stored.mp4").string();
    const std::string turned = (dir_.path() / ("turned" + std::to_string(GetParam()) + ".mp4")).string();
    ASSERT_TRUE(clients_test::ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x180:d=1:r=10", "-vf",
                                      "drawbox=x=0:y=0:w=96:h=60:color=white:t=fill", "-c:v", "libx264",
                                      "-pix_fmt", "yuv420p", stored}));
    ASSERT_TRUE(clients_test::ffmpeg(
        {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(GetParam()), turned}));
    const std::optional<std::string> pgm = clients_test::runProgram(
        {"ffmpeg", "-v", "error", "-i", turned, "-frames:v", "1", "-f", "image2pipe", "-c:v", "pgm", "-"});
    ASSERT_TRUE(pgm);
    const QImage shown = QImage::fromData(QByteArray::fromStdString(*pgm), "PGM");
    ASSERT_FALSE(shown.isNull());
    const bool portrait = shown.height() > shown.width();
    ASSERT_EQ(portrait, GetParam() % 180 != 0) << "the fixture is turned as asked";

    VideoThumbnailManager manager;
    manager.loadThumbnail(QString::fromStdString(turned), reader_);
    ASSERT_TRUE(settle(manager));
    ASSERT_TRUE(manager.thumbnail());
    const QImage& picture = *manager.thumbnail();
    EXPECT_EQ(picture.size(), portrait ? QSize(46, 82) : QSize(82, 46));
    const auto markAt = [](const QImage& image, int corner) {
        const int x = corner % 2 ? image.width() - 3 : 2;
        const int y = corner / 2 ? image.height() - 3 : 2;
        return qGray(image.pixel(x, y)) > 128;
    };
    for (int corner = 0; corner < 4; ++corner)
        EXPECT_EQ(markAt(picture, corner), markAt(shown, corner)) << "corner " << corner;
}

INSTANTIATE_TEST_SUITE_P(Rotations, ThumbnailTurn, ::testing::Values(0, 90, 180, 270),
                         [](const auto& info) { return "Rotate" + std::to_string(info.param); });

// A clip whose pixels are not square has a slice thumbnail of its displayed proportions, as its material
// tile: the host's 96 x 72 picture of a 720 x 576 clip (its width rounded up to a multiple of 16) is 90 x 72
// for square pixels, 96 x 72 at 16:15 (turned a quarter, 72 x 96) and 128 x 72 at 64:45, and the disc drawn
// round in displayed pixels is round in it.
struct ThumbnailShapeCase {
    aspecttest::AspectClip clip;
    int rotation;
    QSize size;
};

class ThumbnailShape : public ThumbnailTest, public ::testing::WithParamInterface<ThumbnailShapeCase> {};

TEST_P(ThumbnailShape, FollowsTheClipsSampleAspect) {
    const ThumbnailShapeCase& c = GetParam();
    const std::string stored = (dir_.path() / "stored.mp4").string();
    const std::string turned = (dir_.path() / "turned.mp4").string();
    ASSERT_TRUE(aspecttest::makeDiscClip(c.clip, stored, "1"));
    ASSERT_TRUE(clients_test::ffmpeg(
        {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(c.rotation), turned}));

    VideoThumbnailManager manager;
    manager.loadThumbnail(QString::fromStdString(turned), reader_);
    ASSERT_TRUE(settle(manager));
    ASSERT_TRUE(manager.thumbnail());
    const QImage& picture = *manager.thumbnail();
    EXPECT_EQ(picture.size(), c.size);
    aspecttest::expectRoundDisc(
        aspecttest::measure(
            {picture.width(), picture.height(), [&](int x, int y) { return qGray(picture.pixel(x, y)); }},
            190, 60),
        c.rotation % 180 == 0 ? picture.height() : picture.width());
}

INSTANTIATE_TEST_SUITE_P(SampleAspects, ThumbnailShape,
                         ::testing::Values(ThumbnailShapeCase{aspecttest::kSquare, 0, QSize(90, 72)},
                                           ThumbnailShapeCase{aspecttest::kPal4by3, 0, QSize(96, 72)},
                                           ThumbnailShapeCase{aspecttest::kPal16by9, 0, QSize(128, 72)},
                                           ThumbnailShapeCase{aspecttest::kHdv, 0, QSize(128, 72)},
                                           ThumbnailShapeCase{aspecttest::kPal4by3, 90, QSize(72, 96)}),
                         [](const auto& info) {
                             return std::string(info.param.clip.name) + "Rotate" +
                                    std::to_string(info.param.rotation);
                         });

TEST(ThumbnailManager, ADisposedManagerLoadsNothing) {
    int calls = 0;
    VideoThumbnailReader reader([&calls](std::string) -> Task<std::optional<RgbaImage>> {
        ++calls;
        co_return std::nullopt;
    });
    VideoThumbnailManager manager;
    manager.dispose();
    manager.loadThumbnail("/m/clip.mp4", reader);
    EXPECT_EQ(manager.state(), ThumbnailState::none);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace cutloom
