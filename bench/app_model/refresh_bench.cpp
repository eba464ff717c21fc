// The project's cursor refresh and one undo step in projects of 100 and of 10,000 slices with the same
// number of slices under the cursor (ten tracks, one slice of each under any time): the cost should follow
// what lies under the cursor, not the size of the project. Slices are plain slices with real scene items in
// the media core; their frame reads complete at once, so a refresh runs to its end inside the cursor setter
// and the numbers are the model's own cost (planning, visits, the device lock, the items' visibility).
//
//   build/bin/app_model_refresh_bench   (EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 without a display)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "graphics_bench_main.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_item.h"
#include "nimbic/nimbic.h"
#include "undo/change_stack.h"
#include "undo/slice_pts_change.h"

namespace {

using namespace cutloom;

constexpr int kTracks = 10;
constexpr std::int64_t kSliceLength = 2000;

// Ten video tracks of back-to-back 2-second slices; slices / 10 on each.
struct Timeline {
    explicit Timeline(int slices) {
        std::vector<std::shared_ptr<EditTrack>> tracks{project.getTypeTracks(EditTrackType::video)[0]};
        for (int i = 1; i < kTracks; ++i) {
            auto add = project.addTrack(EditTrackType::video);
            tracks.push_back(add->track());
            add->execute();
        }
        for (int i = 0; i < slices; ++i) {
            auto slice = std::make_shared<EditSlice>(kSliceLength, (i / kTracks) * kSliceLength);
            nimbic::GsItem item = nimbic::GsItem::create(64, 36);
            item.setVisible(false);
            slice->setGsItem(std::move(item));
            tracks[i % kTracks]->addEditSlice(slice);
            if (i == 0) first = slice;
        }
        project.updateDuration();
        project.setPreviewPts(500);
    }

    EditProject project;
    std::shared_ptr<EditSlice> first;
};

// The cursor alternates between two times inside the first twenty seconds: each refresh hides the ten slices
// it showed and shows ten others.
void BM_CursorRefresh(benchmark::State& state) {
    Timeline timeline(static_cast<int>(state.range(0)));
    std::int64_t cursor = 500;
    for (auto _ : state) {
        cursor = cursor == 500 ? 2500 : 500;
        timeline.project.setPreviewPts(cursor);
    }
    if (timeline.project.isRefreshing()) state.SkipWithError("a refresh did not end");
    state.counters["slices"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CursorRefresh)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// One move of the slice under the cursor by one frame, undone and redone: each direction moves the slice
// in the index, refreshes the preview once and recomputes the duration.
void BM_UndoRedoMove(benchmark::State& state) {
    Timeline timeline(static_cast<int>(state.range(0)));
    ChangeStack& stack = ChangeStack::instance();
    stack.add(std::make_unique<SlicePtsChange>(timeline.project, timeline.first, 0, 33));
    for (auto _ : state) {
        stack.undo();
        stack.redo();
    }
    stack.clearHistory();
    state.counters["slices"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_UndoRedoMove)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::runGraphicsBenchmarks(argc, argv);
}
