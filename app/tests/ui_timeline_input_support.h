#pragma once

// Shared pieces of the timeline input tests: the toolkit and the media core started once, a real project with
// its default tracks (from the timeline logic tests), the viewport and gesture state the canvas would hold,
// a clock the test moves by hand, and the canvas's services recorded. Pointer helpers speak in project time
// and rows, so the cases read as the user's gesture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/qt_environment.h"
#include "track_logic_test_support.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/input/timeline_actions.h"
#include "ui/widget/track/input/timeline_drop_controller.h"
#include "ui/widget/track/input/timeline_gesture_controller.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"
#include "undo/change_stack.h"

namespace inputtest {

using namespace cutloom;
using modeltest::dumpProject;
using modeltest::probe;

inline void registerEnvironments(const char* name) {
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment(name));
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);
}

// The default zoom: 25.6 px per second.
inline constexpr double kPps = 25.6;

class InputFixture : public tracklogictest::ProjectFixture {
  protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        if (IsSkipped()) return;
        TimelineInputServices services;
        services.now = [this] { return clock_; };
        services.stopPlayback = [this](StopCursor cursor) { stops_.push_back(cursor); };
        services.touchChanged = [this](bool pressed) { touches_.push_back(pressed); };
        services.openContextMenu = [this](CanvasPoint point) { menus_.push_back(point); };
        services.showNoFileTips = [this](MissingMediaKind kind) { tips_.push_back(kind); };
        services.storeThumbnail = [this](const QString& path, const QByteArray& bytes) {
            thumbnails_.push_back({path, bytes});
        };
        gestures_ =
            std::make_unique<TimelineGestureController>(*project_, viewport_, temp_, facts_, services);
        drops_ = std::make_unique<TimelineDropController>(*project_, viewport_, temp_, services,
                                                          HighlightColors([](std::size_t) { return 0; }));
        actions_ = std::make_unique<TimelineActions>(*project_, viewport_, *gestures_, services);
    }

    // Canvas x of a time at the viewport's zoom and scroll.
    double x(std::int64_t time) const {
        return timeToX(time, viewport_.pixelsPerSecond(), viewport_.offsetX());
    }
    // A pointer distance for a drag of `ms`: 0.4 px beyond it, so that a move to a grid time lands on that
    // time's frame whatever the rounding of the pixel arithmetic.
    double dx(std::int64_t ms) const {
        return static_cast<double>(ms) * viewport_.pixelsPerSecond() / 1000 + 0.4;
    }
    // Canvas y of the middle of a track's row.
    double y(const std::shared_ptr<EditTrack>& track) const {
        const TrackRows rows = TrackRows::of(*project_);
        const TrackRow* row = rows.rowOf(*track);
        EXPECT_NE(row, nullptr);
        return row ? row->top + row->height / 2 - viewport_.offsetY() : -1;
    }

    static PointerEvent at(double px, double py,
                           unsigned buttons = static_cast<unsigned>(PointerButton::primary)) {
        return PointerEvent{CanvasPoint{px, py}, buttons, PointerKind::mouse};
    }
    void press(double px, double py, unsigned buttons = static_cast<unsigned>(PointerButton::primary)) {
        gestures_->press(at(px, py, buttons));
    }
    void moveTo(double px, double py) { gestures_->move(at(px, py)); }
    void release(double px, double py) { gestures_->release(at(px, py, 0)); }
    // A primary press, a move after `ms` and the release there.
    void drag(CanvasPoint from, CanvasPoint to, std::int64_t ms = 400) {
        press(from.x, from.y);
        clock_ += ms;
        moveTo(to.x, to.y);
        release(to.x, to.y);
        clock_ += 1000;  // never a double press with the next one
    }
    void click(double px, double py) {
        press(px, py);
        release(px, py);
        clock_ += 1000;
    }

    // What an undo step restores: the project's dump without the cursor and duration line, the selection
    // and the items' visibility at the cursor (a press sets those outside the undo history). An undone
    // removal puts a slice back at the end of its track and a transition at the end of the list, with its
    // item among its equals in z anywhere: slices are compared by start within their track, transitions and
    // the scene's items as sets.
    std::string dump() const {
        std::string text = dumpProject(*project_);
        text.erase(0, text.find('\n') + 1);
        for (const char* word : {" selected", " visible", " hidden"})
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
                text.erase(at, std::string(word).size());
        text = sortedSlices(text);
        const std::size_t transitions = text.find("transitions\n");
        const std::size_t scene = text.rfind("scene");
        std::vector<std::string> entries;  // two lines each: the transition, then its pair
        std::istringstream lines(text.substr(transitions + 12, scene - transitions - 12));
        for (std::string first, second; std::getline(lines, first) && std::getline(lines, second);)
            entries.push_back(first + "\n" + second + "\n");
        std::sort(entries.begin(), entries.end());
        std::vector<std::string> items;
        std::istringstream words(text.substr(scene + 5));
        for (std::string word; words >> word;)
            items.push_back(word);
        std::sort(items.begin(), items.end());
        std::string out = text.substr(0, transitions + 12);
        for (const std::string& entry : entries)
            out += entry;
        out += "scene";
        for (const std::string& item : items)
            out += " " + item;
        return out + " (" + std::to_string(project_->gsScene().items().size()) + " items)\n";
    }
    // The slice lines ("  label [start+duration]...") of each track block in order of start.
    static std::string sortedSlices(const std::string& text) {
        std::istringstream lines(text);
        std::string out;
        std::vector<std::pair<long long, std::string>> block;
        const auto flush = [&] {
            std::stable_sort(block.begin(), block.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& line : block)
                out += line.second + "\n";
            block.clear();
        };
        bool inTracks = true;
        for (std::string line; std::getline(lines, line);) {
            if (line == "transitions") inTracks = false;
            if (inTracks && line.rfind("  ", 0) == 0) {
                block.push_back({std::stoll(line.substr(line.find('[') + 1)), line});
                continue;
            }
            flush();
            out += line + "\n";
        }
        flush();
        return out;
    }
    std::size_t steps() const { return ChangeStack::instance().undoCount(); }
    // The newest step undone gives `before`, redone gives `after`.
    void expectUndoRedo(const std::string& before, const std::string& after) const {
        ChangeStack::instance().undo();
        EXPECT_EQ(dump(), before) << "undo";
        ChangeStack::instance().redo();
        EXPECT_EQ(dump(), after) << "redo";
    }

    TrackViewportModel viewport_;
    TempEditModel temp_;
    std::int64_t clock_ = 100000;
    std::vector<StopCursor> stops_;
    std::vector<bool> touches_;
    std::vector<CanvasPoint> menus_;
    std::vector<MissingMediaKind> tips_;
    std::vector<std::pair<QString, QByteArray>> thumbnails_;
    std::unique_ptr<TimelineGestureController> gestures_;
    std::unique_ptr<TimelineDropController> drops_;
    std::unique_ptr<TimelineActions> actions_;
};

}  // namespace inputtest
