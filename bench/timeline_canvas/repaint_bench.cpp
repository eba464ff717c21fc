// One repaint of the timeline canvas, offscreen, over 500 slices on 6 tracks (three video tracks with
// thumbnails and waveforms, three audio tracks with waveforms; 2-second slices of 12 media files), with every
// thumbnail and waveform loaded beforehand. Two zooms: the default (level 11, about a seventh of the slices
// in view) and zoomed out until every slice is on screen. Four kinds of repaint, below. Reports the median
// and the 95th percentile per repaint in ms and the slices painted and culled. Target: under 8 ms.
//
//   QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1
//   build/bin/timeline_canvas_repaint_bench
//
// With TIMELINE_BENCH_DUMP=<folder> set, the last picture of each case is saved there as a PNG, so that two
// builds can be checked for the same pixels.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "graphics_bench_main.h"
#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/canvas/timeline_widget.h"
#include "ui/widget/track/logic/slice_facts_source.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"
#include "ui/widget/track/painter/video_thumbnail_reader.h"
#include "ui/widget/track/painter/waveform_backend.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"
#include "ui/widget/track/waveform/wav_reader.h"

namespace {

using namespace cutloom;

constexpr int kSlices = 500;
constexpr int kTracks = 6;
constexpr int kMedia = 12;
constexpr std::int64_t kSliceLength = 2000;
constexpr std::int64_t kMediaLength = 20'000;
constexpr int kWidth = 1200;
constexpr int kHeight = 240;

// A slice that carries what the painters read of its kind.
class BenchSlice : public EditSlice {
  public:
    BenchSlice(SliceFacts facts, std::int64_t start)
        : EditSlice(kSliceLength, start), facts_(std::move(facts)) {}
    EditSliceType type() const override {
        return facts_.kind == SliceKind::video ? EditSliceType::video : EditSliceType::music;
    }
    std::optional<std::int64_t> offset() const override { return (start() / kSliceLength % 5) * 1000; }
    const SliceFacts& facts() const { return facts_; }

  private:
    SliceFacts facts_;
};

class BenchFacts : public SliceFactsSource {
  public:
    SliceFacts describe(const EditSlice& slice) const override {
        if (const auto* bench = dynamic_cast<const BenchSlice*>(&slice)) return bench->facts();
        return SliceFactsSource::describe(slice);
    }
};

// Readings that finish at once with a tone-like pattern of values; timers run from the event loop.
class InstantWaveforms : public WaveformBackend {
  public:
    void schedule(std::chrono::milliseconds, std::function<void()> task) override {
        QTimer::singleShot(0, std::move(task));
    }
    Clock::time_point now() const override { return Clock::now(); }
    void extract(const QString&, const SliceMedia& media, Events events) override {
        QTimer::singleShot(0, [media, events] {
            const std::int64_t values = media.durationUs / 40'000;
            WavReader::Layout layout;
            layout.step = 1764;
            layout.frames = values * 1764;
            layout.durationMs = values * 40;
            layout.values = values;
            events.header(layout, 44100, 1);
            std::vector<double> batch;
            for (std::int64_t i = 0; i < values; ++i)
                batch.push_back(0.2 + 0.7 * ((i * 37) % 100) / 100.0);
            events.values(std::move(batch));
            events.finished(std::nullopt);
        });
    }
    std::optional<FileStamp> cachedWavStamp(const QString&) const override { return std::nullopt; }
};

QString mediaPath(int media) {
    return QStringLiteral("/bench/media_%1.mp4").arg(media);
}

struct Bench {
    Bench() {
        new intl::LocalizationScope(intl::S::load(intl::LocaleId{QStringLiteral("en"), {}, {}}, registry),
                                    &root);
        viewport.setShowWaveform(true);
        std::vector<std::shared_ptr<EditTrack>> tracks;
        for (const EditTrackType type : {EditTrackType::video, EditTrackType::music}) {
            tracks.push_back(project.getTypeTracks(type)[0]);
            for (int extra = 0; extra < 2; ++extra) {
                auto add = project.addTrack(type);
                tracks.push_back(add->track());
                add->execute();
            }
        }
        QImage thumbnail(60, 34, QImage::Format_ARGB32);
        thumbnail.fill(QColor(200, 60, 40));
        for (int media = 0; media < kMedia; ++media)
            VideoThumbnailManager::imageCache()[mediaPath(media)] = thumbnail;
        for (int i = 0; i < kSlices; ++i) {
            const int row = i % kTracks;
            SliceFacts facts;
            facts.kind = row < 3 ? SliceKind::video : SliceKind::audio;
            facts.path = mediaPath(i % kMedia);
            facts.name = QStringLiteral("media_%1.mp4").arg(i % kMedia);
            facts.media = SliceMedia{kMediaLength * 1000, row < 3 ? 1920 : 0, row < 3 ? 1080 : 0};
            if (row < 3) facts.pictureSize = PictureSize{1920, 1080};
            auto slice = std::make_shared<BenchSlice>(facts, (i / kTracks) * kSliceLength);
            if (i % 23 == 0) slice->setSelected(true);
            tracks[row]->addEditSlice(slice);
        }
        project.updateDuration();

        TimelineWidget::Options options;
        options.painters = SlicePainterServices{&viewport, &waveforms, &thumbnails};
        options.facts = &facts;
        canvas = new TimelineWidget(project, viewport, std::move(options), &root);
        canvas->resize(kWidth, kHeight);
        preloadWaveforms();
    }

    // Every layout asks for the media shown; the readings finish in the event loop.
    void preloadWaveforms() {
        viewport.setTrackScale(0);  // everything on screen: every medium is asked for
        for (int round = 0; round < 1000; ++round) {
            paint();
            QCoreApplication::processEvents();
            bool complete = true;
            for (int media = 0; media < kMedia; ++media)
                complete = complete && waveforms.hasComplete(mediaPath(media));
            if (complete) return;
        }
        std::fprintf(stderr, "waveforms did not complete\n");
    }

    void paint() {
        QPainter painter(&image);
        canvas->paintLayers(painter);
    }

    // The largest zoom level at which the whole project fits the canvas.
    double levelShowingAll() {
        for (double level = 24; level >= 0; --level) {
            viewport.setTrackScale(level);
            if (project.duration() * viewport.pixelsPerSecond() / 1000 <= kWidth) return level;
        }
        return 0;
    }

    intl::MessageRegistry registry;
    QWidget root;
    EditProject project;
    TrackViewportModel viewport;
    BenchFacts facts;
    WaveformExtractionSingleton waveforms{std::make_unique<InstantWaveforms>()};
    VideoThumbnailReader thumbnails{
        [](std::string) -> embedder::Task<std::optional<RgbaImage>> { co_return std::nullopt; }};
    TimelineWidget* canvas = nullptr;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

Bench& bench() {
    static Bench instance;
    return instance;
}

// Every slice painted afresh (what a zoom paints, without its build and its new waveform layers and name
// lines; a new language); a scroll by one pixel (the layers shift, the uncovered strip is painted); a
// notification that changes no slice (a cursor step): a build, and the layers copied; a repaint alone (an
// exposure). A slice painter's news paints that slice's box, as a scroll paints a strip.
enum class Repaint { full, scroll, notification, exposure };

void BM_Repaint(benchmark::State& state) {
    Bench& b = bench();
    const bool zoomedOut = state.range(0) == 1;
    const auto kind = static_cast<Repaint>(state.range(1));
    b.viewport.setTrackScale(zoomedOut ? b.levelShowingAll() : 11);
    b.viewport.setOffsetX(0);
    b.canvas->rebuildNow();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (kind == Repaint::full) b.canvas->repaintAllSlices();
        if (kind == Repaint::scroll) b.viewport.setOffsetX(b.viewport.offsetX() == 0 ? 1 : 0);
        if (kind == Repaint::notification) b.project.trackNotifier().update();
        b.paint();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000);
        times.push_back(took.count());
    }
    // TIMELINE_BENCH_DUMP=<folder> keeps the last repaint of each case, to compare two builds' pixels.
    if (const QByteArray dump = qgetenv("TIMELINE_BENCH_DUMP"); !dump.isEmpty()) {
        b.viewport.setOffsetX(0);  // a scroll ends at either offset
        b.paint();
        b.image.save(QStringLiteral("%1/zoomed_out_%2_repaint_%3.png")
                         .arg(QString::fromLocal8Bit(dump))
                         .arg(state.range(0))
                         .arg(state.range(1)));
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    state.counters["painted"] = static_cast<double>(b.canvas->lastBuild().painted);
    state.counters["culled"] = static_cast<double>(b.canvas->lastBuild().culled);
    state.counters["pps"] = b.viewport.pixelsPerSecond();
}
// TIMELINE_BENCH_ITERATIONS=<n> runs each case n times instead of for two seconds (for callgrind, whose
// slow repaints would otherwise give one).
void runLength(benchmark::internal::Benchmark* bench) {
    const int iterations = qEnvironmentVariableIntValue("TIMELINE_BENCH_ITERATIONS");
    if (iterations > 0)
        bench->Iterations(iterations);
    else
        bench->MinTime(2.0);
}
BENCHMARK(BM_Repaint)
    ->ArgNames({"zoomed_out", "repaint"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(runLength);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return bench_support::runGraphicsBenchmarks(argc, argv);
}
