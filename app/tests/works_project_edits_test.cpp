// Random sequences of the editor's own edits on a project with every slice kind, through the timeline's real
// input (drops, drags of a slice and of its ends, keys for split, copy, paste and delete, the ruler and the
// frame steps for the cursor), property changes and undo/redo; then the project is saved, opened into a
// second project and saved again. The two texts must be equal byte for byte and the opened project must hold
// the same slices at the same times: an edit that leaves a time off the frame grid moves on reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drawable/edit_gif_slice.h"
#include "drawable/edit_graphics_slice.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_transition_slice.h"
#include "every_kind_media.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/track/canvas/model_slice_facts_source.h"
#include "ui/widget/track/canvas/ruler_layout.h"
#include "ui/widget/track/input/timeline_actions.h"
#include "ui/widget/track/input/timeline_drop_controller.h"
#include "ui/widget/track/input/timeline_gesture_controller.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"
#include "undo/add_material_change.h"
#include "undo/add_slice_change.h"
#include "undo/graphics_property_changes.h"
#include "undo/item_property_change.h"
#include "undo/text_property_changes.h"
#include "works/works_reader.h"
#include "works/works_writer.h"

namespace {

using namespace slicetest;

// Runs the registration during static initialisation, before main(); the constant exists only to
// hold the result.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The slices and transitions of a project by their times, kind and media offset: what must come back.
std::string spans(EditProject& project) {
    // Prints stored values with no rounding, so a shift of one unit shows up as a difference. A
    // slice at 1000 that lasts 500 and has no media offset reads "[1000+500 @-1]"; the -1 keeps a
    // missing offset apart from an offset of 0.
    std::ostringstream out;
    for (const std::shared_ptr<EditTrack>& track : project.tracks()) {
        out << "track " << static_cast<int>(track->type()) << ":";
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            out << " " << static_cast<int>(slice->type()) << "[" << slice->start() << "+" << slice->duration()
                << " @" << slice->offset().value_or(-1) << "]";
        out << "\n";
    }
    for (const std::shared_ptr<EditTransitionSlice>& transition : project.transitions())
        out << "transition [" << transition->start() << "+" << transition->duration() << "]\n";
    return out.str();
}

// Fixture that plays the user. It owns the viewport and the three input controllers, turns times
// and tracks into canvas positions, and sends presses, keys and drops through the controllers, so
// the edits take the editor's own route into the project and the shared ChangeStack. edit() makes
// one random change and returns its name; the test strings many of them together and compares what
// is saved with what is reopened.
class ProjectEdits : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        // The result is kept for the test, which decides there whether it can run without the
        // media.
        mediaMade_ = makeEveryKindMedia(folder_.path(), {"4", "0.7", 41, "2", "11025", "1"});
        resource_ = makeResource();
        onLoop([this] {
            viewport_ = std::make_unique<TrackViewportModel>();
            viewport_->setTrackScale(6);  // a few ms per pixel: gestures land between frames
            TimelineInputServices services;
            // The controllers read the time from clock_, which only drag() and click() advance.
            // The time between presses is therefore the same on a slow machine as on a fast one.
            services.now = [this] { return clock_; };
            // The order matters: the controllers take a reference to the viewport, and the actions
            // also take one to the gesture controller. TearDown() releases them in reverse.
            gestures_ =
                std::make_unique<TimelineGestureController>(project(), *viewport_, temp_, facts_, services);
            drops_ = std::make_unique<TimelineDropController>(project(), *viewport_, temp_, services);
            actions_ = std::make_unique<TimelineActions>(project(), *viewport_, *gestures_, services);
        });
    }
    void TearDown() override {
        if (!IsSkipped()) {
            onLoop([this] {
                // Users go before what they use: the actions refer to the gesture controller, and
                // all three controllers refer to the viewport.
                actions_.reset();
                drops_.reset();
                gestures_.reset();
                viewport_.reset();
                materials_.clear();
                stickers_.clear();
                // Each transition's item held its filters' two output textures, which the ledger never saw.
                expectForeignReleases(2 * static_cast<int>(transitions_.size()));
                // Cleared only after its size has been read for the expected releases above, and
                // before the projects' resources go.
                transitions_.clear();
                other_.reset();
                otherResource_.reset();
                resource_.reset();
            });
            settle(std::chrono::milliseconds(500));
        }
        // Runs for a skipped test too, since the base class has been set up in either case.
        SliceTest::TearDown();
    }

    // Scanning for stickers is switched off, so the model does not pick up the test's own media
    // folder. The same settings serve the first project and the reopened one.
    std::unique_ptr<ResourceModel> makeResource() {
        return std::make_unique<ResourceModel>(ResourceModel::Options{
            .stickerFolder = q(folder_.path() / "no-stickers"), .mediaImported = {}, .scanStickers = false});
    }
    QString media(const char* name) const { return q(folder_.path() / name); }

    // The materials the drops take: a video, a picture, a song and a subtitle template, and two stickers.
    void importMaterials() {
        awaitVoid([&]() -> embedder::Task<void> {
            ChangeStack::Changes changes;
            QStringList files{media("clip.mp4"), media("still.png"), media("song.wav")};
            for (auto& change : co_await resource_->addMaterial(files)) {
                // The material is noted before its change is moved into the group, as the pointer
                // to the change is empty afterwards.
                materials_.push_back(change->material());
                changes.push_back(std::move(change));
            }
            auto subtitle = resource_->addSubtitle(QStringLiteral("Plain"), QStringLiteral("DejaVu Sans"),
                                                   0xFFFFFFFF, false, false, 20, false, false);
            materials_.push_back(subtitle->material());
            changes.push_back(std::move(subtitle));
            ChangeStack::instance().addGroup(std::move(changes));
            // Without this, a random undo could reach back past the start of the run and take away
            // the materials that later drops use.
            ChangeStack::instance().clearHistory();
        });
        // Stickers are built directly and kept in the fixture, as they do not come from an import.
        stickers_.push_back(std::make_shared<StickerData>(QStringLiteral("lights"), media("lights.gif"),
                                                          QString(), 700, 32, 32));
        stickers_.push_back(std::make_shared<StickerData>(QStringLiteral("square"), media("square.json"),
                                                          QString(), 1366, 32, 32));
    }

    double pps() const { return viewport_->pixelsPerSecond(); }
    // Canvas position of a time under the current scale and scroll. Gestures are aimed with it at
    // the moment they are made, so they follow a view that has moved.
    double x(std::int64_t time) const { return timeToX(time, pps(), viewport_->offsetX()); }
    // Middle of a track's row on the canvas, or -1 if the track has no row. A row with top 40 and
    // height 60 in a view scrolled by 10 gives 40 + 30 - 10 = 60. The rows are laid out anew on
    // each call, because edits can add or remove tracks.
    double y(const EditTrack& track) {
        const TrackRows rows = TrackRows::of(project());
        const TrackRow* row = rows.rowOf(track);
        return row ? row->top + row->height / 2 - viewport_->offsetY() : -1;
    }
    static PointerEvent at(double px, double py, unsigned buttons) {
        return PointerEvent{CanvasPoint{px, py}, buttons, PointerKind::mouse};
    }
    // Press, one move and release. The clock goes on by 400 before the move, so the press and the
    // move are apart in time, and by 1000 at the end, so the next press does not follow closely.
    void drag(CanvasPoint from, CanvasPoint to) {
        gestures_->press(at(from.x, from.y, static_cast<unsigned>(PointerButton::primary)));
        clock_ += 400;
        gestures_->move(at(to.x, to.y, static_cast<unsigned>(PointerButton::primary)));
        // The release reports no button held, unlike the press and the move.
        gestures_->release(at(to.x, to.y, 0));
        clock_ += 1000;
    }
    // Press and release at the same point and the same clock time, so there is neither movement
    // nor a long hold.
    void click(CanvasPoint point) {
        gestures_->press(at(point.x, point.y, static_cast<unsigned>(PointerButton::primary)));
        gestures_->release(at(point.x, point.y, 0));
        clock_ += 1000;
    }
    // The ruler's press at a time, as the user clicks it.
    void seek(std::int64_t time) {
        const RulerScale scale{viewport_->offsetX(), viewport_->framesPerTick(), viewport_->tickWidth(),
                               viewport_->ticksPerMajor()};
        // The ruler may answer with no time for a position, in which case the cursor stays where
        // it was. The time it gives can also differ from the one asked for, which is why the log
        // lines print the cursor and not the request.
        if (const auto at = RulerLayout::pressTime(scale, x(time), project().duration()))
            project().setPreviewPts(*at);
    }

    // Copies the shared pointers into a list of its own. An edit may then remove a slice or a
    // track while the caller still holds it.
    std::vector<std::pair<std::shared_ptr<EditTrack>, std::shared_ptr<EditSlice>>> slices() {
        std::vector<std::pair<std::shared_ptr<EditTrack>, std::shared_ptr<EditSlice>>> all;
        for (const std::shared_ptr<EditTrack>& track : project().tracks())
            for (const std::shared_ptr<EditSlice>& slice : track->slices())
                all.emplace_back(track, slice);
        return all;
    }

    // One random edit as the user makes it; its name goes to the log of the run.
    std::string edit(std::mt19937& random) {
        // Both limits are included. The standard does not fix how the distribution maps its
        // numbers, so a seed replays the same run only with the same standard library.
        const auto pick = [&random](std::int64_t low, std::int64_t high) {
            return std::uniform_int_distribution<std::int64_t>(low, high)(random);
        };
        const auto all = slices();
        // At least 1000, so that a drop has a range to fall into even on an empty timeline.
        const std::int64_t end = std::max<std::int64_t>(project().duration(), 1000);
        // The other edits need a slice to work on, so an empty timeline always gets a drop, and no
        // number is drawn for the choice then.
        const std::int64_t op = all.empty() ? 0 : pick(0, 12);
        if (op <= 1) {  // drop a material or a sticker somewhere
            // One index over both lists: numbers below materials_.size() are materials and the
            // rest are stickers. With four materials, 5 means the second sticker.
            const std::int64_t which =
                pick(0, static_cast<std::int64_t>(materials_.size() + stickers_.size()) - 1);
            const DraggableEditResource& resource =
                which < static_cast<std::int64_t>(materials_.size())
                    ? static_cast<const DraggableEditResource&>(*materials_[static_cast<std::size_t>(which)])
                    : *stickers_[static_cast<std::size_t>(which) - materials_.size()];
            // Stickers are not EditMaterialData, so the cast fails for them and they stay on an
            // image track. A material's own type chooses its track.
            EditTrackType type = EditTrackType::image;
            if (const auto* material = dynamic_cast<const EditMaterialData*>(&resource))
                type = TimelineDropController::trackTypeOf(material->type());
            const auto& tracks = project().getTypeTracks(type);
            const EditTrack& track = *tracks[static_cast<std::size_t>(pick(0, tracks.size() - 1))];
            const std::int64_t time = pick(0, end);
            drops_->drop(resource, {x(time), y(track) - TimelineDropController::kTrackOffset});
            return "drop " + std::to_string(which) + " at " + std::to_string(time);
        }
        // The references point into the local list, which keeps the slice and its track alive to
        // the end of the function even if the edit deletes them.
        const auto& [track, slice] = all[static_cast<std::size_t>(pick(0, all.size() - 1))];
        const double row = y(*track);
        const std::int64_t width = slice->duration();
        switch (op) {
            case 2:
            case 3: {  // move, now and then onto another track of its kind
                const double dx = static_cast<double>(pick(-400, 400));
                double dy = 0;
                const auto& kind = project().getTypeTracks(track->type());
                // With more than one track of the kind, about one move in three also aims at a
                // row. That row may be the slice's own, and then the move is purely sideways.
                if (kind.size() > 1 && pick(0, 2) == 0)
                    dy = y(*kind[static_cast<std::size_t>(pick(0, kind.size() - 1))]) - row;
                // Taken in the middle, as far as possible from the ends, where a press would trim.
                const double middle = x(slice->start() + width / 2);
                drag({middle, row}, {middle + dx, row + dy});
                return "move by " + std::to_string(dx) + "," + std::to_string(dy);
            }
            case 4: {  // trim an end
                const bool left = pick(0, 1) == 0;
                // Two pixels inside the slice: to the right of its start or to the left of its
                // end.
                const double edge = x(left ? slice->start() : slice->end()) + (left ? 2 : -2);
                const double dx = static_cast<double>(pick(-200, 200));
                drag({edge, row}, {edge + dx, row});
                return std::string(left ? "trim left " : "trim right ") + std::to_string(dx);
            }
            case 5: {  // split where the ruler puts the cursor, perhaps after frame steps
                // Very short slices are left alone, so splitting does not go on grinding them into
                // slivers.
                if (width < 200) return "no split";
                click({x(slice->start() + width / 2), row});
                // From 1 to width - 1, so the requested time lies strictly inside the slice. For a
                // width of 200 that is 1 to 199 after its start.
                seek(slice->start() + pick(1, width - 1));
                // Up to three steps, each in a random direction. Near an end they can carry the
                // cursor out of the slice, so the key is also tried where there may be nothing to
                // split.
                for (std::int64_t k = pick(0, 3); k > 0; --k)
                    pick(0, 1) ? project().previousFrame() : project().nextFrame();
                actions_->keyDown(TimelineKey::b, KeyRepeat::first);
                return "split at " + std::to_string(project().previewPts());
            }
            case 6: {  // copy and paste at the cursor
                click({x(slice->start() + width / 2), row});
                actions_->keyDown(TimelineKey::c, KeyRepeat::first);
                // The cursor moves after the copy, so the paste usually lands somewhere other than
                // the original.
                seek(pick(0, end));
                if (pick(0, 1)) project().previousFrame();
                actions_->keyDown(TimelineKey::v, KeyRepeat::first);
                return "paste at " + std::to_string(project().previewPts());
            }
            case 7: {  // a transition dropped over the slice
                // Transitions are tried on picture tracks only; on the other kinds the step counts
                // as done without an edit.
                if (track->type() != EditTrackType::video && track->type() != EditTrackType::image)
                    return "no transition";
                const TransitionData transition(QStringLiteral("Fade"), QStringLiteral("clip_banding"));
                // One second's width to the left of the slice's end, so the dropped shape covers
                // the cut between this slice and the next.
                const CanvasPoint corner{x(slice->end()) - pps(), row - TimelineDropController::kTrackOffset};
                // The same position is reported as a drag before the drop, as happens when a user
                // carries the item there.
                drops_->dragOver(transition, corner);
                drops_->drop(transition, corner);
                return "transition";
            }
            case 8: {  // a property of the slice
                ChangeStack& stack = ChangeStack::instance();
                // Slices without an item on the canvas have no position or rotation to change.
                if (const nimbic::GsItem* item = slice->gsItem()) {
                    // Read before the change is made, because each change is given both the old
                    // and the new value and undo needs the old one.
                    const nimbic::Offset pos = item->pos();
                    stack.add(std::make_unique<PositionChange>(
                        slice, pos, nimbic::Offset{pos.x + static_cast<double>(pick(-30, 30)), pos.y + 7}));
                    stack.add(
                        std::make_unique<RotateChange>(slice, item->rotation(), 0.01 * pick(-300, 300)));
                }
                // The casts yield null for the other kinds, so a slice gets just the changes that
                // fit it. A slice that fits none still reports "properties" in the log.
                if (auto graphics = std::dynamic_pointer_cast<EditGraphicsSlice>(slice))
                    stack.add(std::make_unique<ContrastChange>(graphics, graphics->contrast(),
                                                               static_cast<int>(pick(-50, 50))));
                if (auto text = std::dynamic_pointer_cast<EditTextSlice>(slice))
                    stack.add(std::make_unique<TextContentChange>(
                        text, text->contextText(), QStringLiteral("line %1").arg(pick(0, 99))));
                return "properties";
            }
            case 9:
                click({x(slice->start() + width / 2), row});
                actions_->keyDown(TimelineKey::deleteKey, KeyRepeat::first);
                return "delete";
            case 10:
                ChangeStack::instance().undo();
                return "undo";
            case 11:
                ChangeStack::instance().redo();
                return "redo";
            default:
                // A further track of the same kind, which gives later moves and drops another row
                // to land on.
                onLoopAddTrack(track->type());
                return "track";
        }
    }
    // Goes through the stack like the other edits, so a later undo can take the track away again.
    void onLoopAddTrack(EditTrackType type) { ChangeStack::instance().add(project().addTrack(type)); }
    // Called after each step, because the next edit may remove a transition from the project. The
    // set counts one that is seen many times only once, and TearDown() relies on its size.
    void noteTransitions(EditProject& of) {
        for (const std::shared_ptr<EditTransitionSlice>& transition : of.transitions())
            transitions_.insert(transition);
    }

    bool mediaMade_ = false;
    std::unique_ptr<ResourceModel> resource_;
    std::unique_ptr<ResourceModel> otherResource_;
    std::unique_ptr<EditProject> other_;
    std::vector<std::shared_ptr<EditMaterialData>> materials_;
    std::vector<std::shared_ptr<StickerData>> stickers_;
    std::set<std::shared_ptr<EditTransitionSlice>> transitions_;  // every one made, kept to the end
    std::unique_ptr<TrackViewportModel> viewport_;
    // Shared by the gesture and the drop controller, which both take a reference to it.
    TempEditModel temp_;
    ModelSliceFactsSource facts_;
    std::int64_t clock_ = 100000;
    std::unique_ptr<TimelineGestureController> gestures_;
    std::unique_ptr<TimelineDropController> drops_;
    std::unique_ptr<TimelineActions> actions_;
};

// Each seed first places one slice of every material and sticker plus a recording, then makes 60
// random edits. The project is saved, loaded into a second project with its own resource model,
// and saved again. Both the list of times and the full text have to agree, and the timeline is
// emptied before the next seed.
TEST_F(ProjectEdits, RandomEditsSaveAndReopenUnchanged) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    importMaterials();
    // CUTLOOM_EDITS_SEED replays one run; every run is seeded and named on failure.
    const char* fixed = std::getenv("CUTLOOM_EDITS_SEED");
    // strtoul gives 0 for text that is not a number, so such a value runs seed 0 and does not fall
    // back to the list.
    const std::vector<unsigned> seeds =
        fixed ? std::vector<unsigned>{static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))}
              : std::vector<unsigned>{11, 23, 37, 41, 59, 67};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<std::string> log;
        onLoop([&] {
            // Every kind of slice first: each material and sticker dropped once on its own track.
            for (std::size_t k = 0; k < materials_.size() + stickers_.size(); ++k) {
                const DraggableEditResource& resource =
                    k < materials_.size() ? static_cast<const DraggableEditResource&>(*materials_[k])
                                          : *stickers_[k - materials_.size()];
                EditTrackType type = EditTrackType::image;
                if (const auto* material = dynamic_cast<const EditMaterialData*>(&resource))
                    type = TimelineDropController::trackTypeOf(material->type());
                // Steps of 577 ms are not whole frames: at 30 frames a second 577 ms is 17.31
                // frames. The first drops already test that times are brought onto the grid.
                const std::int64_t time = static_cast<std::int64_t>(k) * 577;
                drops_->drop(resource, {x(time), y(*project().getTypeTracks(type).front()) -
                                                     TimelineDropController::kTrackOffset});
            }
        });
        awaitVoid([&]() -> embedder::Task<void> {
            // A recording on the audio track, read as the recorder leaves it.
            auto voice = std::make_shared<EditRecordSlice>(2000, media("voice.wav"), 1033);
            // Loading is awaited before the slice goes into the project, so the edits never meet a
            // recording that is still being read.
            co_await voice->loadFile();
            ChangeStack::instance().add(std::make_unique<AddSliceChange>(
                project(), project().getTypeTracks(EditTrackType::audio).front(), voice));
        });
        for (int step = 0; step < 60; ++step) {
            onLoop([&] {
                log.push_back(edit(random));
                // Noted in the same turn as the edit, before another one can drop the transition.
                noteTransitions(project());
            });
            // Waits after every tenth step and not after each one, so most edits follow directly
            // on the one before.
            if (step % 10 == 9) settle();
        }
        settle(std::chrono::milliseconds(200));

        std::string first;
        std::string firstSpans;
        onLoop([&] {
            // The text and the spans are taken in one turn, so both describe the same state of the
            // project.
            first = WorksWriter(project(), resource_.get()).writeToString();
            firstSpans = spans(project());
            // A project and a resource model of their own, so whatever the second save contains
            // must have come through the text.
            other_ = std::make_unique<EditProject>();
            otherResource_ = makeResource();
        });
        const WorksInfo info = await<WorksInfo>([&]() -> embedder::Task<WorksInfo> {
            co_return co_await WorksReader(*other_, otherResource_.get()).loadText(first, media("p.clw2"));
        });
        // Every file the project names still exists, so a missing one would mean that a path was
        // damaged on its way through the text.
        EXPECT_TRUE(info.missingFiles.isEmpty());
        std::string second;
        std::string secondSpans;
        onLoop([&] {
            second = WorksWriter(*other_, otherResource_.get()).writeToString();
            secondSpans = spans(*other_);
            noteTransitions(*other_);
        });
        std::string edits;
        for (const std::string& line : log)
            edits += line + "; ";
        // The spans are compared as well as the texts because they show at once which slice moved;
        // the texts also cover every other saved property.
        EXPECT_EQ(secondSpans, firstSpans) << "the slices moved on reopening after: " << edits;
        EXPECT_EQ(second, first) << "the saved texts differ after: " << edits;

        onLoop([&] {
            // The transitions of this project stay alive in transitions_, which holds them until
            // TearDown().
            other_.reset();
            otherResource_.reset();
            // The next run starts from an empty timeline with the same materials.
            ChangeStack::Changes clearing = project().clear();
            // The changes that remove the tracks are appended to those of clear(), so the whole
            // clearing enters the stack as one group.
            for (auto& change : project().clearTrack())
                clearing.push_back(std::move(change));
            ChangeStack::instance().addGroup(std::move(clearing));
            // Otherwise an undo in the next run could bring back slices from this one.
            ChangeStack::instance().clearHistory();
            // The copied slice belongs to the finished run; if it stayed, a paste in the next run
            // would depend on the seed before it.
            viewport_->setCopiedSlice(nullptr);
        });
        settle();
    }
}

}  // namespace
