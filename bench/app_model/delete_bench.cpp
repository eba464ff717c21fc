// Deleting every slice of a large timeline in one step, as the timeline's delete key does (the project's
// removal of each selected slice, pushed as one step), and undoing that step. Picture slices with real scene
// items in the media core, on one image track (the worst case for a look-up per slice in its track) and on
// ten; the cost should grow with the number of slices, not with its square.
//
//   build/bin/app_model_delete_bench   (EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 without a display)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "graphics_bench_main.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace {

using namespace cutloom;

constexpr int kSlices = 10'000;

struct Timeline {
    explicit Timeline(int tracks) {
        std::vector<std::shared_ptr<EditTrack>> list{project.getTypeTracks(EditTrackType::image)[0]};
        ChangeStack::Changes changes;
        for (int i = 1; i < tracks; ++i) {
            auto add = project.addTrack(EditTrackType::image);
            list.push_back(add->track());
            changes.push_back(std::move(add));
        }
        for (int i = 0; i < kSlices; ++i) {
            auto slice = std::make_shared<EditImageSlice>(1000, nullptr, QStringLiteral("/none.png"),
                                                          (i / tracks) * 1000);
            slice->setSelected(true);
            slices.push_back(slice);
            changes.push_back(std::make_unique<AddSliceChange>(project, list[i % tracks], slice));
        }
        ChangeStack::instance().addGroup(std::move(changes));
        ChangeStack::instance().clearHistory();
    }
    ~Timeline() { ChangeStack::instance().clearHistory(); }

    // What the delete key pushes: the removals of the selected slices, track by track.
    void deleteSelected() {
        ChangeStack::Changes changes;
        for (const auto& track : project.tracks()) {
            const std::vector<std::shared_ptr<EditSlice>> held = track->slices();
            for (const auto& slice : held)
                if (slice->selected())
                    for (auto& change : project.removeSlice(slice))
                        changes.push_back(std::move(change));
        }
        ChangeStack::instance().addGroup(std::move(changes));
    }

    EditProject project;
    std::vector<std::shared_ptr<EditSlice>> slices;
};

void BM_DeleteAll(benchmark::State& state) {
    Timeline timeline(static_cast<int>(state.range(0)));
    ChangeStack& stack = ChangeStack::instance();
    for (auto _ : state) {
        timeline.deleteSelected();
        state.PauseTiming();
        stack.undo();
        if (timeline.project.isEmpty()) state.SkipWithError("the undo did not bring the slices back");
        for (const auto& slice : timeline.slices)
            slice->setSelected(true);
        state.ResumeTiming();
    }
    state.counters["slices"] = kSlices;
}
BENCHMARK(BM_DeleteAll)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_UndoDeleteAll(benchmark::State& state) {
    Timeline timeline(static_cast<int>(state.range(0)));
    ChangeStack& stack = ChangeStack::instance();
    timeline.deleteSelected();
    for (auto _ : state) {
        stack.undo();
        state.PauseTiming();
        stack.redo();
        if (!timeline.project.isEmpty()) state.SkipWithError("the redo left slices");
        state.ResumeTiming();
    }
    state.counters["slices"] = kSlices;
}
BENCHMARK(BM_UndoDeleteAll)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::runGraphicsBenchmarks(argc, argv);
}
