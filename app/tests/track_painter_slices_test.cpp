// Slice painters rendered offscreen into images and probed pixel by pixel: kind colours, missing media, the
// transition marks, thumbnails (cut, from the dropped material first, from the host), the waveform layer
// (bars of a tone and silence pattern made by the ffmpeg program, switched off) and painters kept across
// rebuilds. The painted pictures are written to CUTLOOM_TRACK_PAINTER_PICTURES for looking over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "clients_qt_host_support.h"
#include "clients_tools.h"
#include "drawable/edit_slice.h"
#include "embeded_plugin/embeded_plugin.h"
#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "support/temp_dir.h"
#include "track_painter_support.h"
#include "track_wave_support.h"
#include "tsan_ffmpeg.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/painter/edit_slice_painter.h"
#include "ui/widget/track/painter/host_waveform_backend.h"
#include "ui/widget/track/painter/slice_painter_set.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"
#include "ui/widget/track/painter/video_thumbnail_reader.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"
#include "ui/widget/track/painter/waveform_state_manager.h"

namespace cutloom {
namespace {

using embedder::Task;
using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new paintertest::GuiEnvironment);

const QColor kBackground(0, 0, 0);
const Rgba kVideoFill = Rgba::fromRgb(0x3A6EA5);
const QColor kMissing(0xB3, 0xB3, 0xB7);

SlicePaintData record(PaintType type, double width, double height = 40) {
    SlicePaintData data;
    data.slice = std::make_shared<EditSlice>(2000, 0);
    data.rect = CanvasRect{0, 0, width, height};
    data.color = kVideoFill;
    data.paintType = type;
    data.thumbWidth = 60;
    data.thumbHeight = static_cast<int>(height) - 6;
    data.duration = 2000;
    data.name = QStringLiteral("clip.mp4");
    return data;
}

// How far a pixel is from a colour, channel by channel.
int distance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Pixels in the rectangle brighter than the fill in every channel by more than 40 (text, bars).
int brightPixels(const QImage& image, const QRect& area, const QColor& fill) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > fill.red() + 40 && c.green() > fill.green() + 40 && c.blue() > fill.blue() + 40)
                ++count;
        }
    return count;
}

class SlicePainterTest : public ::testing::Test {
  protected:
    SlicePainterTest() {
        new intl::LocalizationScope(intl::S::load(intl::LocaleId{QStringLiteral("en"), {}, {}}, registry_),
                                    &root_);
        auto backend = std::make_unique<paintertest::FakeWaveformBackend>();
        fake_ = backend.get();
        waveforms_ = std::make_unique<WaveformExtractionSingleton>(std::move(backend));
        viewport_.setShowWaveform(false);
    }
    ~SlicePainterTest() override { VideoThumbnailManager::imageCache().clear(); }

    SlicePainterServices services() { return {&viewport_, waveforms_.get(), &thumbnails_}; }

    // The painter drawn alone on a black image of its size, saved under the name.
    QImage render(const EditSlicePainter& painter, const std::string& name) {
        QImage image(static_cast<int>(std::ceil(painter.width())),
                     static_cast<int>(std::ceil(painter.height())), QImage::Format_ARGB32);
        image.fill(kBackground);
        {
            QPainter p(&image);
            painter.paint(p);
        }
        QDir().mkpath(CUTLOOM_TRACK_PAINTER_PICTURES);
        image.save(
            QStringLiteral(CUTLOOM_TRACK_PAINTER_PICTURES "/%1.png").arg(QString::fromStdString(name)));
        return image;
    }

    intl::MessageRegistry registry_;
    QObject root_;
    TrackViewportModel viewport_;
    paintertest::FakeWaveformBackend* fake_;
    std::unique_ptr<WaveformExtractionSingleton> waveforms_;
    // The host's thumbnails: every file gives a red 16 x 9 picture.
    int fetches_ = 0;
    VideoThumbnailReader thumbnails_{[this](std::string) -> Task<std::optional<RgbaImage>> {
        ++fetches_;
        RgbaImage red{16, 9, embedder::Bytes(16 * 9 * 4)};
        for (std::size_t i = 0; i < red.pixels.size(); i += 4) {
            red.pixels[i] = 255;
            red.pixels[i + 3] = 255;
        }
        co_return red;
    }};
};

TEST_F(SlicePainterTest, FillsWithTheKindColourOrGreyWhenMediaAreMissing) {
    struct Case {
        const char* name;
        PaintType type;
        Rgba colour;
        bool valid;
        QColor expected;
    };
    const std::vector<Case> cases = {
        {"fill_text", PaintType::unknow, Rgba::fromRgb(0x8E44AD), true, QColor(0x8E, 0x44, 0xAD)},
        {"fill_image", PaintType::image, Rgba::fromRgb(0x27AE60), true, QColor(0x27, 0xAE, 0x60)},
        {"fill_audio", PaintType::audio, Rgba::fromRgb(0xD35400), true, QColor(0xD3, 0x54, 0x00)},
        {"fill_video", PaintType::video, kVideoFill, true, QColor(0x3A, 0x6E, 0xA5)},
        {"fill_missing", PaintType::video, kVideoFill, false, kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlicePaintData data = record(c.type, 120);
        data.color = c.colour;
        data.isValid = c.valid;
        EditSlicePainter painter(data, 25.6, services(), &root_);
        const QImage image = render(painter, c.name);
        EXPECT_EQ(image.pixelColor(118, 2), c.expected);
        EXPECT_EQ(image.pixelColor(1, 38), c.expected);
    }
}

TEST_F(SlicePainterTest, MissingMediaShowFileMissOnlyAboveEightPixels) {
    struct Case {
        double width;
        bool text;
    };
    for (const Case c : {Case{8, false}, Case{9, true}, Case{100, true}}) {
        SlicePaintData data = record(PaintType::video, c.width);
        data.isValid = false;
        data.transitionRects = {TransitionRect{CanvasRect{0, 0, 4, 40}, MarkAlignment::centerLeft, true}};
        EditSlicePainter painter(data, 25.6, services(), &root_);
        const QImage image = render(painter, "missing_" + std::to_string(static_cast<int>(c.width)));
        const int bright = brightPixels(image, image.rect(), kMissing.darker(200));
        EXPECT_EQ(bright > 0 ? distance(image.pixelColor(0, 20), kMissing) : 0, 0)
            << "no marks on missing media";
        int notGrey = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                notGrey += image.pixelColor(x, y) != kMissing;
        EXPECT_EQ(notGrey > 0, c.text) << "width " << c.width;
    }
    // Wide enough, the whole text is there, and it is white: more white than a cut one.
    SlicePaintData narrow = record(PaintType::video, 30);
    narrow.isValid = false;
    SlicePaintData wide = record(PaintType::video, 200);
    wide.isValid = false;
    EditSlicePainter narrowPainter(narrow, 25.6, services(), &root_);
    EditSlicePainter widePainter(wide, 25.6, services(), &root_);
    const QImage narrowImage = render(narrowPainter, "missing_30");
    const QImage wideImage = render(widePainter, "missing_200");
    EXPECT_GT(brightPixels(wideImage, wideImage.rect(), kMissing), 0);
    EXPECT_LT(brightPixels(narrowImage, narrowImage.rect(), QColor(200, 200, 200)),
              brightPixels(wideImage, wideImage.rect(), QColor(200, 200, 200)));
}

TEST_F(SlicePainterTest, TransitionMarksAreRedWithWhiteBordersExceptOnTheJoinedSide) {
    const QColor fill(0x3A, 0x6E, 0xA5);
    const QColor red(static_cast<int>(255 * 0.8 + fill.red() * 0.2), static_cast<int>(fill.green() * 0.2),
                     static_cast<int>(fill.blue() * 0.2));
    struct Case {
        const char* name;
        MarkAlignment alignment;
        bool single;
        QColor atSliceEdge;  // the mark's side at the slice's end
        QColor atInnerEdge;  // its side towards the slice's middle
    };
    const std::vector<Case> cases = {
        {"mark_end_joined", MarkAlignment::centerRight, false, red, Qt::white},
        {"mark_end_single", MarkAlignment::centerRight, true, Qt::white, Qt::white},
        {"mark_start_joined", MarkAlignment::centerLeft, false, red, Qt::white},
        {"mark_start_single", MarkAlignment::centerLeft, true, Qt::white, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlicePaintData data = record(PaintType::unknow, 100);
        data.name.clear();
        const bool atEnd = c.alignment == MarkAlignment::centerRight;
        const CanvasRect rect = atEnd ? CanvasRect{80, 0, 100, 40} : CanvasRect{0, 0, 20, 40};
        data.transitionRects = {TransitionRect{rect, c.alignment, c.single}};
        EditSlicePainter painter(data, 25.6, services(), &root_);
        const QImage image = render(painter, c.name);
        const int sliceEdge = atEnd ? 99 : 0;
        const int innerEdge = atEnd ? 80 : 19;
        EXPECT_LE(distance(image.pixelColor(sliceEdge, 20), c.atSliceEdge), 1);
        EXPECT_LE(distance(image.pixelColor(innerEdge, 20), c.atInnerEdge), 1);
        EXPECT_LE(distance(image.pixelColor(atEnd ? 90 : 10, 20), red), 1) << "the middle";
        EXPECT_EQ(image.pixelColor(atEnd ? 90 : 10, 1), Qt::white) << "top border";
        EXPECT_EQ(image.pixelColor(atEnd ? 90 : 10, 38), Qt::white) << "bottom border";
        EXPECT_EQ(image.pixelColor(50, 20), fill) << "outside the mark";
    }
}

TEST_F(SlicePainterTest, TheThumbnailIsCutToTheSliceAndTheDroppedMaterialComesFirst) {
    QImage material(120, 68, QImage::Format_RGB32);  // the aspect of the 60 x 34 thumbnail area
    material.fill(QColor(0, 0, 255));
    const QColor fill(0x3A, 0x6E, 0xA5);
    struct Case {
        double width;
        int lastBlue;  // the right-most column showing the thumbnail; -1 for none
    };
    for (const Case c : {Case{100, 63}, Case{30, 29}, Case{9, 8}, Case{8, -1}}) {
        SCOPED_TRACE(c.width);
        SlicePaintData data = record(PaintType::video, c.width);
        data.path = QStringLiteral("/media/dropped.mp4");
        data.name.clear();
        VideoThumbnailManager::imageCache().insert(data.path, material);
        EditSlicePainter painter(data, 25.6, services(), &root_);
        // The manager loads the host's (red) thumbnail meanwhile; the dropped material's stays in front.
        while (painter.thumbnailManager().state() == ThumbnailState::loading)
            QCoreApplication::processEvents();
        ASSERT_EQ(painter.thumbnailManager().state(), ThumbnailState::done);
        const QImage image = render(painter, "thumb_" + std::to_string(static_cast<int>(c.width)));
        EXPECT_EQ(image.pixelColor(2, 20), fill) << "inset 4 px";
        EXPECT_EQ(image.pixelColor(std::min(5, image.width() - 1), 1), fill)
            << "centred: thumbHeight is h - 6";
        if (c.lastBlue < 0) {
            EXPECT_EQ(image.pixelColor(5, 20), fill) << "tw <= 4: no thumbnail";
            continue;
        }
        EXPECT_LE(distance(image.pixelColor(5, 20), Qt::blue), 2);
        EXPECT_LE(distance(image.pixelColor(c.lastBlue, 20), Qt::blue), 2);
        if (c.lastBlue + 1 < image.width()) {
            EXPECT_EQ(image.pixelColor(c.lastBlue + 1, 20), fill);
        }
    }
    EXPECT_EQ(fetches_, 1) << "the reader's cache serves the other painters";
    // Without a dropped material the manager's thumbnail shows.
    VideoThumbnailManager::imageCache().clear();
    SlicePaintData data = record(PaintType::video, 100);
    data.path = QStringLiteral("/media/other.mp4");
    data.name.clear();
    EditSlicePainter painter(data, 25.6, services(), &root_);
    EXPECT_EQ(render(painter, "thumb_loading").pixelColor(20, 20), fill) << "an empty area while loading";
    while (painter.thumbnailManager().state() == ThumbnailState::loading)
        QCoreApplication::processEvents();
    EXPECT_LE(distance(render(painter, "thumb_manager").pixelColor(20, 20), Qt::red), 2);
}

// An image slice's picture is read once and kept while the project is open: a file changed on disk shows only
// after the timeline's caches are cleared (a project closed), or once pictures passing the cache's bound
// (64 MiB) pushed it out.
TEST_F(SlicePainterTest, AnImageSlicesPictureIsKeptUntilTheCachesAreClearedOrPassTheirBound) {
    host_test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "picture.png").string());
    const auto write = [](const QString& file, QSize size, const QColor& colour) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(file));
    };
    const auto shown = [&](const QString& file) {
        SlicePaintData data = record(PaintType::image, 100);
        data.path = file;
        data.name.clear();
        const EditSlicePainter painter(data, 25.6, services(), &root_);
        return render(painter, "picture").pixelColor(10, 20);
    };
    EditSlicePainter::clearPictureCaches();
    write(path, QSize(32, 18), Qt::red);
    EXPECT_LE(distance(shown(path), Qt::red), 2);
    write(path, QSize(32, 18), Qt::blue);
    EXPECT_LE(distance(shown(path), Qt::red), 2) << "kept while the project is open";
    EditSlicePainter::clearPictureCaches();
    EXPECT_LE(distance(shown(path), Qt::blue), 2) << "read again after the caches were cleared";

    // Two pictures of 40 MB each (below the height they would be scaled down to): the second empties the
    // cache.
    write(path, QSize(32, 18), Qt::green);
    for (const char* name : {"wide1.png", "wide2.png"}) {
        const QString wide = QString::fromStdString((dir.path() / name).string());
        write(wide, QSize(40'000, 250), Qt::white);
        EXPECT_LE(distance(shown(wide), Qt::white), 2) << name;
    }
    EXPECT_LE(distance(shown(path), Qt::green), 2) << "pushed out by the bound";
    EditSlicePainter::clearPictureCaches();
}

// The real host's thumbnail of a solid-colour clip, and the painter that keeps its manager across rebuilds.
class HostSlicePainterTest : public SlicePainterTest {
  protected:
    HostSlicePainterTest() {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_.path() / "data").string()));
    }
    ~HostSlicePainterTest() override { qunsetenv("XDG_DATA_HOME"); }

    host_test::TempDir dir_;
    clients_qt_test::QtHost host_{""};
};

TEST_F(HostSlicePainterTest, AVideoSliceShowsTheHostsThumbnailLoadedOnceAcrossRebuilds) {
    const std::string clip = (dir_.path() / "green.mp4").string();
    ASSERT_TRUE(clients_test::ffmpeg({"-f", "lavfi", "-i", "color=c=0x20C040:s=160x90:d=2:r=10", "-c:v",
                                      "libx264", "-pix_fmt", "yuv420p", clip}));
    int calls = 0;
    VideoThumbnailReader reader([&calls](std::string path) -> Task<std::optional<RgbaImage>> {
        ++calls;
        return EmbededPlugin::readThumbnail(std::move(path));
    });
    SlicePainterSet set({&viewport_, waveforms_.get(), &reader}, &root_);
    int repaints = 0;
    QObject::connect(&set, &SlicePainterSet::repaintNeeded, [&repaints] { ++repaints; });
    SlicePaintData data = record(PaintType::video, 200);
    data.path = QString::fromStdString(clip);
    data.thumbWidth = 60;  // 16:9 at 34 px high
    data.mediaInfo = SliceMedia{2'000'000, 160, 90};
    SlicePaintData other = record(PaintType::unknow, 50);
    set.rebuild({data, other}, 25.6);
    EditSlicePainter* const first = set.painters().front();
    ASSERT_TRUE(
        host_.runUntil([&] { return first->thumbnailManager().state() == ThumbnailState::done; }, 20s));
    EXPECT_GT(repaints, 0) << "the loaded thumbnail asks for a paint";
    // Rebuilds move and resize the slice; its painter, manager and thumbnail stay. The other slice goes away.
    for (int build = 0; build < 3; ++build) {
        data.rect.right += 10;
        set.rebuild({data}, 25.6);
    }
    ASSERT_EQ(set.painters().size(), 1u);
    EXPECT_EQ(set.painters().front(), first);
    EXPECT_EQ(calls, 1);
    const QImage image = render(*first, "thumb_host");
    EXPECT_LE(distance(image.pixelColor(30, 20), QColor(0x20, 0xC0, 0x40)), 10);
    // A new slice of the same clip gets a painter of its own, served from the reader's cache.
    SlicePaintData copy = data;
    copy.slice = std::make_shared<EditSlice>(2000, 3000);
    set.rebuild({data, copy}, 25.6);
    ASSERT_EQ(set.painters().size(), 2u);
    EXPECT_NE(set.painters()[1], first);
    EXPECT_EQ(set.painters()[1]->thumbnailManager().state(), ThumbnailState::done);
    EXPECT_EQ(calls, 1);
}

TEST_F(HostSlicePainterTest, BarsShowTheMediaTimeTheSliceShows) {
    // Tone for 0-3 s and 4-5 s, silence for 3-4 s and after 5 s; the slice shows 2 s from 3 s.
    const QString path = QString::fromStdString(wavetest::makeAudio(
        dir_.path() / "pattern.wav", "if(lt(t\\,3)+between(t\\,4\\,5)\\,0.8*sin(2*PI*440*t)\\,0)", 6,
        {"-ac", "1", "-c:a", "pcm_s16le"}));
    WaveformExtractionSingleton real(std::make_unique<HostWaveformBackend>());
    viewport_.setShowWaveform(true);
    SlicePainterSet set({&viewport_, &real, &thumbnails_}, &root_);
    SlicePaintData data = record(PaintType::audio, 100);  // 2 s at 50 px/s
    data.path = path;
    data.name.clear();
    data.mediaInfo = SliceMedia{6'000'000, 0, 0};
    data.offset = 3000;
    data.duration = 2000;
    set.rebuild({data}, 50);
    real.loadWaveforms(true, {{path, *data.mediaInfo}});
    EditSlicePainter* const painter = set.painters().front();

    // Before values arrive (no data yet, then provisional zeros): a thin line along the middle.
    const QImage early = render(*painter, "bars_provisional");
    const QColor fill(0x3A, 0x6E, 0xA5);
    EXPECT_GT(distance(early.pixelColor(1, 20), fill), 20) << "a 0.4 px bar on the middle line";
    EXPECT_EQ(early.pixelColor(1, 14), fill);

    int repaints = 0;
    QObject::connect(&set, &SlicePainterSet::repaintNeeded, [&repaints] { ++repaints; });
    ASSERT_TRUE(host_.runUntil([&] { return real.hasComplete(path); }, 20s));
    EXPECT_GT(repaints, 0) << "incomplete data repaints on the state manager's news";
    const QImage image = render(*painter, "bars_3s_to_5s");
    // Slots 0-24 (media 3-4 s) are silent, slots 25-49 (4-5 s) loud: 0.8 x 0.8 x 40 = 25.6 px high.
    for (int k = 0; k < 50; ++k) {
        const bool loud = k >= 25 && k < 49;  // the last slot straddles the tone's end
        if (k == 24 || k == 49) continue;
        EXPECT_EQ(distance(image.pixelColor(2 * k, 10), fill) > 20, loud) << "slot " << k;
    }
    // A loud bar ends 25.6 px high around the middle line (y 7.2 to 32.8).
    EXPECT_GT(distance(image.pixelColor(60, 8), fill), 20);
    EXPECT_EQ(image.pixelColor(60, 5), fill);
}

TEST_F(SlicePainterTest, WaveformsOffLeaveNoLayerAndOnShowTheFlatLine) {
    SlicePaintData data = record(PaintType::audio, 100);
    data.path = QStringLiteral("/media/song.mp3");
    data.name.clear();
    data.mediaInfo = SliceMedia{10'000'000, 0, 0};
    const QColor fill(0x3A, 0x6E, 0xA5);

    viewport_.setShowWaveform(false);
    SlicePainterSet set(services(), &root_);
    set.rebuild({data}, 25.6);
    QImage off = render(*set.painters().front(), "waveform_off");
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(off.pixelColor(x, 20), fill) << "x " << x;
    EXPECT_EQ(set.painters().front()->waveformState().state(), WaveformState::idle) << "and no loading";

    viewport_.setShowWaveform(true);
    viewport_.notifyChanged();
    EXPECT_EQ(set.painters().front()->waveformState().state(), WaveformState::finished)
        << "switching on starts loading";
    QImage on = render(*set.painters().front(), "waveform_on_no_data");
    EXPECT_GT(distance(on.pixelColor(50, 20), fill), 20) << "the flat line";
    EXPECT_EQ(on.pixelColor(50, 14), fill);

    // A build asks again for the incomplete waveform but no paint of its own (a canvas that builds while it
    // paints would loop), and scrolling is no switch.
    int repaints = 0;
    QObject::connect(&set, &SlicePainterSet::repaintNeeded, [&repaints] { ++repaints; });
    set.rebuild({data}, 25.6);
    viewport_.setOffsetX(40);
    EXPECT_EQ(repaints, 0);
    viewport_.setShowWaveform(false);
    viewport_.notifyChanged();
    EXPECT_EQ(repaints, 1);
}

TEST(WaveformRepaint, CompleteDataRepaintsOnlyForANewInPointDurationOrData) {
    WaveformData data;
    data.samples = {0.1, 0.2};
    data.durationMs = 80;
    data.isComplete = true;
    WaveformData other = data;
    other.samples[1] = 0.9;
    using C = WaveformPainter::Completeness;
    const WaveformPainter base(std::make_shared<WaveformData>(data), 0, 80, Qt::white, 25.6, C::complete);
    struct Case {
        const char* name;
        WaveformPainter next;
        bool repaint;
    };
    const std::vector<Case> cases = {
        {"same", WaveformPainter(std::make_shared<WaveformData>(data), 0, 80, Qt::white, 25.6, C::complete),
         false},
        {"new in-point",
         WaveformPainter(std::make_shared<WaveformData>(data), 40, 80, Qt::white, 25.6, C::complete), true},
        {"new duration",
         WaveformPainter(std::make_shared<WaveformData>(data), 0, 40, Qt::white, 25.6, C::complete), true},
        {"new data",
         WaveformPainter(std::make_shared<WaveformData>(other), 0, 80, Qt::white, 25.6, C::complete), true},
        {"incomplete never on rebuild",
         WaveformPainter(std::make_shared<WaveformData>(other), 40, 40, Qt::white, 25.6, C::incomplete),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.next.shouldRepaint(base), c.repaint) << c.name;
}

}  // namespace
}  // namespace cutloom
