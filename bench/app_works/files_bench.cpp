// Saving and opening a project of 5,000 slices (4,000 pictures on ten image tracks, 1,000 subtitles) beside
// pugixml alone parsing and printing the same text, in one run: the project-file code should cost at most
// three times what the XML library itself does. Media reading is cached as in a real opening (every picture
// slice names the one picture material the Resource section already read), so the numbers are the writer's
// and reader's own cost plus the model's (new slices with their scene items, the change step). The subtitles
// are in the family a new subtitle gets (none set: the CJK sans, which has no bold face) and are measured by
// the GUI thread's text painter, installed as the app installs it, on the thread marked as the GUI's.
//
//   build/bin/app_works_files_bench   (QT_QPA_PLATFORM=offscreen EGL_PLATFORM=surfaceless
//                                      LIBGL_ALWAYS_SOFTWARE=1 without a display)

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_track.h"
#include "drawable/thread_role.h"
#include "embedder/task.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "graphics_bench_main.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/resource_model.h"
#include "undo/add_material_change.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"
#include "works/works_reader.h"
#include "works/works_writer.h"
#include "works/works_xml.h"
#include "works/works_xml_reader_clw2.h"

namespace {

using namespace cutloom;

constexpr int kPictures = 4000;
constexpr int kSubtitles = 1000;
constexpr int kTracks = 10;

// Runs a task that completes without waiting (nothing here asks the host) and answers its value.
template <typename T>
T finish(embedder::Task<T> task) {
    std::optional<T> result;
    auto run = [&]() -> embedder::Task<void> { result = co_await std::move(task); };
    embedder::Task<void> running = run();
    if (!running.done() || !result) std::abort();
    return std::move(*result);
}

struct Fixture {
    Fixture() {
        QImage picture(8, 8, QImage::Format_RGBA8888);
        picture.fill(Qt::red);
        path = folder.filePath(QStringLiteral("still.png"));
        picture.save(path);
        resource = std::make_unique<ResourceModel>(
            ResourceModel::Options{.stickerFolder = folder.filePath(QStringLiteral("none")),
                                   .mediaImported = {},
                                   .scanStickers = false});
        ChangeStack::Changes changes;
        for (auto& change : finish(resource->addMaterial(QStringList{path})))
            changes.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(changes));
        const auto material = std::dynamic_pointer_cast<EditImageData>(resource->materials().at(0));
        std::vector<std::shared_ptr<EditTrack>> tracks{project.getTypeTracks(EditTrackType::image)[0]};
        ChangeStack::Changes slices;
        for (int i = 1; i < kTracks; ++i) {
            auto add = project.addTrack(EditTrackType::image);
            tracks.push_back(add->track());
            slices.push_back(std::move(add));
        }
        for (int i = 0; i < kPictures; ++i) {
            auto slice =
                std::make_shared<EditImageSlice>(1000, material->image(), path, (i / kTracks) * 1000);
            slice->setContrast(i % 7);
            slices.push_back(std::make_unique<AddSliceChange>(project, tracks[i % kTracks], slice));
        }
        const auto textTrack = project.getTypeTracks(EditTrackType::text)[0];
        for (int i = 0; i < kSubtitles; ++i) {
            EditTextSlice::Style style{QString(), 24, 0xFFFFFFFF, false, false, false, false};
            auto slice = std::make_shared<EditTextSlice>(
                1000, i * 1000, QString(), style,
                EditTextSlice::Options{QStringLiteral("subtitle line %1").arg(i), 0, 0xFF000000});
            slices.push_back(std::make_unique<AddSliceChange>(project, textTrack, slice));
        }
        ChangeStack::instance().addGroup(std::move(slices));
        ChangeStack::instance().clearHistory();
        text = WorksWriter(project, resource.get()).writeToString();
    }

    QTemporaryDir folder;
    QString path;
    EditProject project;
    std::unique_ptr<ResourceModel> resource;
    std::string text;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The yardstick: the XML library parsing the project's text into its tree and printing it again.
void BM_PugixmlAlone(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        StringWriter out;
        document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        benchmark::DoNotOptimize(out.text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PugixmlAlone)->Unit(benchmark::kMillisecond);

// The format alone: the text parsed into the document of plain values, and a document printed.
void BM_ParseDocument(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseWorksXml(text).tracks.data());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_PrintDocument(benchmark::State& state) {
    const WorksDocument document = parseWorksXml(fixture().text);
    for (auto _ : state)
        benchmark::DoNotOptimize(printWorksXml(document).data());
}
BENCHMARK(BM_PrintDocument)->Unit(benchmark::kMillisecond);

// Saving: the document from the project, then its text.
void BM_Write(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(WorksWriter(f.project, f.resource.get()).writeToString().data());
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// Reading alone: the text parsed and every change built (slices with their items), nothing executed.
void BM_ReadChanges(benchmark::State& state) {
    Fixture& f = fixture();
    EditProject target;
    ResourceModel resource(
        ResourceModel::Options{.stickerFolder = {}, .mediaImported = {}, .scanStickers = false});
    for (auto _ : state) {
        const WorksDocument document = parseWorksXml(f.text);
        WorksXmlReaderClw2 reader(target, {&resource, std::nullopt, {}, true});
        ChangeStack::Changes changes = finish(reader.read(document));
        benchmark::DoNotOptimize(changes.data());
    }
}
BENCHMARK(BM_ReadChanges)->Unit(benchmark::kMillisecond);

// Opening: reading, then the open project emptied and refilled in one step.
void BM_Open(benchmark::State& state) {
    Fixture& f = fixture();
    EditProject target;
    ResourceModel resource(
        ResourceModel::Options{.stickerFolder = {}, .mediaImported = {}, .scanStickers = false});
    for (auto _ : state) {
        const WorksInfo info = finish(WorksReader(target, &resource).loadText(f.text, f.path + ".clw2"));
        benchmark::DoNotOptimize(info.missingFiles.size());
    }
    if (WorksWriter(target, &resource).writeToString() != f.text)
        state.SkipWithError("the opened project differs");
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // One heap policy for every benchmark, whatever the fixture left behind: with the allocator's defaults,
    // freeing a run's buffers of megabytes hands the heap's top back to the system (and the next run faults
    // it in again) or not, depending on the largest block freed before, which made the yardstick itself
    // vary by half.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    QGuiApplication app(argc, argv);
    // The GUI thread, where slices measure and draw their text.
    markUiThread();
    LocalTextPainter painter;
    const TextRasterizer::Scope painterScope(painter);
    return bench_support::runGraphicsBenchmarks(argc, argv);
}
