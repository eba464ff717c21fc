/*
 * Turns a drag over the timeline into project changes. While a transition is dragged, dragOver
 * keeps the candidate slices in the shared temp model, and the drop works from that list as it
 * stands, so it depends on the dragOver calls before it. Materials and stickers do not use the
 * list: they become a new slice on a track found from the drop height, placed among its
 * neighbours. In both cases the track edits are gathered in one ChangeList and pushed as a single
 * undo group.
 */
#include "ui/widget/track/input/timeline_drop_controller.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/track/input/change_list.h"
#include "ui/widget/track/input/input_playback.h"
#include "ui/widget/track/logic/slice_placement.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"
#include "ui/widget/track/logic/transition_drop.h"
#include "undo/add_slice_change.h"
#include "undo/add_transition_change.h"
#include "undo/change_stack.h"
#include "undo/slice_pts_change.h"

namespace cutloom {

namespace {

using Slices = std::vector<std::shared_ptr<EditSlice>>;
using Transitions = std::vector<std::shared_ptr<EditTransitionSlice>>;

// Whether the slice is a side of one of the new transitions.
bool joined(const Transitions& made, const EditSlice& slice) {
    // Compares addresses, not contents. A one-sided transition has a null side, which cannot match
    // the address of a real slice.
    return std::any_of(made.begin(), made.end(), [&slice](const auto& transition) {
        return transition->leftSlice().get() == &slice || transition->rightSlice().get() == &slice;
    });
}

// The slice of the list, other than `slice`, that starts first at or after its end (the first of equal ones).
std::shared_ptr<EditSlice> findNextSlice(const Slices& list, const EditSlice& slice) {
    // For a slice from 0 to 1000 and others starting at 900, 1500 and 1200, the one at 900
    // overlaps and is passed over, and 1200 wins over 1500. Null means nothing follows.
    std::shared_ptr<EditSlice> next;
    for (const std::shared_ptr<EditSlice>& other : list)
        if (other.get() != &slice && other->start() >= slice.end() &&
            (!next || other->start() < next->start()))
            next = other;
    return next;
}

}  // namespace

TimelineDropController::TimelineDropController(EditProject& project, TrackViewportModel& viewport,
                                               TempEditModel& temp, TimelineInputServices services,
                                               HighlightColors colors)
    : project_(project),
      viewport_(viewport),
      temp_(temp),
      services_(std::move(services)),
      colors_(std::move(colors)) {}

// Audio and none have no track type here; dropMaterial takes `unknow` as the sign to end without
// adding a slice.
EditTrackType TimelineDropController::trackTypeOf(EditMaterialType type) {
    switch (type) {
        case EditMaterialType::video:
            return EditTrackType::video;
        case EditMaterialType::image:
            return EditTrackType::image;
        case EditMaterialType::music:
            return EditTrackType::music;
        case EditMaterialType::subtitle:
            return EditTrackType::text;
        case EditMaterialType::audio:
        case EditMaterialType::none:
            break;
    }
    return EditTrackType::unknow;
}

// Playback stops for any dragged resource, but only a transition goes on to collect candidates and
// show feedback.
void TimelineDropController::dragOver(const DraggableEditResource& resource, CanvasPoint imageCorner) {
    stopTimelinePlayback(services_, project_, StopCursor::TakePlayedPosition);
    if (!dynamic_cast<const TransitionData*>(&resource)) return;
    const double pps = viewport_.pixelsPerSecond();
    const CanvasPoint corner = TransitionDrop::boxCorner(imageCorner);
    // The previous list goes in as well as the new one coming out, so a result may build on
    // earlier moves of the drag. The model is filled completely before the notifier is called, so
    // listeners see the list, flag and position of the same move.
    temp_.selectList =
        TransitionDrop::candidates(TrackRows::of(project_), TransitionDrop::box(corner, pps), pps,
                                   viewport_.offsetX(), viewport_.offsetY(), temp_.selectList, colors_);
    temp_.isDragOver = true;
    temp_.dragPosition = corner;
    project_.trackNotifier().update();
}

// Does nothing for materials and stickers, which do not set the flag. The candidate list is kept
// and is handed to the next dragOver as its previous list.
void TimelineDropController::dragLeave() {
    if (!temp_.isDragOver) return;
    temp_.isDragOver = false;
    project_.trackNotifier().update();
}

// The concrete type of the resource decides the path, and a type matching no branch is dropped
// without effect. A sticker goes to an image track and passes no video, so no thumbnail is stored
// for it.
void TimelineDropController::drop(const DraggableEditResource& resource, CanvasPoint imageCorner) {
    if (const auto* transition = dynamic_cast<const TransitionData*>(&resource)) {
        dropTransition(*transition, imageCorner);
    } else if (const auto* material = dynamic_cast<const EditMaterialData*>(&resource)) {
        dropMaterial(*material, imageCorner);
    } else if (dynamic_cast<const StickerData*>(&resource)) {
        addToTrack(resource, EditTrackType::image, imageCorner, nullptr);
    }
}

// Covers the candidates in three passes that share `made`: pairs within a track, pairs across all
// candidates, then a one-sided transition for each slice left over. A slice found in `made` is
// skipped, so it is a side of at most one new transition. With A, B and C in a row on one track, A
// and B are joined, and C is left for the later passes.
void TimelineDropController::dropTransition(const TransitionData& transition, CanvasPoint imageCorner) {
    // Candidates by track, tracks in the order of their first candidate.
    std::vector<std::pair<const EditTrack*, Slices>> byTrack;
    Slices all;
    for (const TempSelectModel& candidate : temp_.selectList) {
        all.push_back(candidate.slice);
        auto found = std::find_if(byTrack.begin(), byTrack.end(), [&candidate](const auto& group) {
            return group.first == candidate.track.get();
        });
        if (found == byTrack.end()) {
            byTrack.push_back({candidate.track.get(), {}});
            // push_back may have moved the groups in memory, which invalidates the old iterator,
            // so it is taken again.
            found = byTrack.end() - 1;
        }
        found->second.push_back(candidate.slice);
    }

    const nimbic::Size scene = project_.gsScene().size();
    const QString& shader = transition.shader();
    Transitions made;
    const auto join = [&](const Slices& list) {
        for (const std::shared_ptr<EditSlice>& slice : list) {
            if (joined(made, *slice)) continue;
            const std::shared_ptr<EditSlice> next = findNextSlice(list, *slice);
            if (!next || joined(made, *next)) continue;
            // Each side gives at most kPairSideMs and never more than its own length. If the left
            // slice is 300 ms long, shorter than that limit, and ends at 2000, the transition
            // starts at 1700 and lasts 300 ms plus the right side's share. The share is not cut
            // when there is a gap between the slices.
            const std::int64_t lead = std::min(slice->duration(), kPairSideMs);
            made.push_back(
                std::make_shared<EditTransitionSlice>(lead + std::min(next->duration(), kPairSideMs),
                                                      slice->end() - lead, shader, scene, slice, next));
        }
    };
    // Tracks go first so that neighbours on the same track are paired before a slice can be
    // matched with one on another track.
    for (const auto& group : byTrack)
        join(group.second);
    join(all);

    const double pps = viewport_.pixelsPerSecond();
    for (const std::shared_ptr<EditSlice>& slice : all) {
        if (joined(made, *slice)) continue;
        const std::int64_t length = std::min(slice->duration(), kSingleMs);
        const double startX = timeToX(slice->start(), pps, viewport_.offsetX());
        const double endX = timeToX(slice->end(), pps, viewport_.offsetX());
        // The nearer edge gets the transition, and a tie goes to the end. For a slice drawn from x
        // = 100 to 300 and a corner at 220, the distances are 120 and 80, so it sits at the end
        // with the slice as its left side; at 150 it would sit at the start, with the slice on the
        // right.
        if (std::abs(imageCorner.x - startX) >= std::abs(imageCorner.x - endX))
            made.push_back(std::make_shared<EditTransitionSlice>(length, slice->end() - length, shader, scene,
                                                                 slice, nullptr));
        else
            made.push_back(
                std::make_shared<EditTransitionSlice>(length, slice->start(), shader, scene, nullptr, slice));
    }

    ChangeList changes;
    // Keeps an old transition from being removed twice. If one joined A to B and the new ones join
    // A to C and D to B, both match it, but only the first adds a removal.
    std::set<const EditTransitionSlice*> replaced;
    for (const std::shared_ptr<EditTransitionSlice>& added : made) {
        const std::shared_ptr<EditSlice> left = added->leftSlice();
        const std::shared_ptr<EditSlice> right = added->rightSlice();
        // Copied: the list is read while the old transitions are named for removal.
        const Transitions existing = project_.transitions();
        for (const std::shared_ptr<EditTransitionSlice>& old : existing) {
            // Only a transition on the same side of the same slice is replaced: a new one at the
            // end of A leaves the one at its start alone.
            const bool sameSide = (left && old->leftSlice() == left) || (right && old->rightSlice() == right);
            if (sameSide && replaced.insert(old.get()).second) changes.add(project_.removeSlice(old));
        }
        changes.add(std::make_unique<AddTransitionChange>(project_, added));
    }
    // With no candidates there is nothing to undo, so no group is pushed; the drag state below is
    // reset all the same.
    if (!changes.empty()) ChangeStack::instance().addGroup(changes.take());
    temp_.selectList.clear();
    temp_.isDragOver = false;
    project_.trackNotifier().update();
}

// Unusable material is turned away before the project is touched: an image without picture data,
// or media without info or with a duration of 0, only shows the tip.
void TimelineDropController::dropMaterial(const EditMaterialData& material, CanvasPoint imageCorner) {
    const auto* image = dynamic_cast<const EditImageData*>(&material);
    const auto* media = dynamic_cast<const EditMediaData*>(&material);
    if (image && !image->image()) {
        if (services_.showNoFileTips) services_.showNoFileTips(MissingMediaKind::image);
        return;
    }
    if (media && (!media->mediaInfo() || media->mediaInfo()->duration() == 0)) {
        if (services_.showNoFileTips)
            services_.showNoFileTips(material.type() == EditMaterialType::audio ? MissingMediaKind::audio
                                                                                : MissingMediaKind::video);
        return;
    }
    // The first picture of an empty project whose size the user did not choose gives the canvas its size.
    if (!project_.isFixedSize() && project_.isEmpty()) {
        // A video without a positive width and height leaves the scene size as it is. This has to
        // run before addToTrack, after which the project is no longer empty.
        if (material.type() == EditMaterialType::video && media && media->mediaInfo()->width() > 0 &&
            media->mediaInfo()->height() > 0)
            project_.resetScene(static_cast<std::uint32_t>(media->mediaInfo()->width()),
                                static_cast<std::uint32_t>(media->mediaInfo()->height()));
        else if (image)
            project_.resetScene(static_cast<std::uint32_t>(image->image()->width),
                                static_cast<std::uint32_t>(image->image()->height));
    }
    const EditTrackType type = trackTypeOf(material.type());
    if (type == EditTrackType::unknow) return;
    addToTrack(material, type, imageCorner, material.type() == EditMaterialType::video ? &material : nullptr);
}

void TimelineDropController::addToTrack(const DraggableEditResource& resource, EditTrackType type,
                                        CanvasPoint imageCorner, const EditMaterialData* video) {
    // Adding kTrackOffset and the vertical scroll turns the corner's canvas y into the height by
    // which the rows are searched. The lookup comes before the selection is cleared, so a drop
    // that finds no track changes nothing here.
    const std::shared_ptr<EditTrack> target =
        TrackRows::of(project_).targetTrack(type, imageCorner.y + kTrackOffset + viewport_.offsetY());
    if (!target) return;
    project_.unSelectedAll();
    std::unique_ptr<AddSliceChange> addition = project_.addSliceToTrack(target, resource);
    if (!addition) return;
    const std::shared_ptr<EditSlice> slice = addition->slice();
    slice->setSelected(true);
    if (video && services_.storeThumbnail) services_.storeThumbnail(video->path(), video->thumbnail());

    const double pps = viewport_.pixelsPerSecond();
    // The horizontal scroll is added before converting to time, the result is rounded down to a
    // frame, and a corner left of the timeline's start is held at 0.
    const std::int64_t time =
        std::max<std::int64_t>(0, frameFloor(px2time(imageCorner.x + viewport_.offsetX(), pps)));
    ChangeList changes;
    changes.add(std::move(addition));
    // The change is built before setStart because it reads the old start from the slice. When the
    // slice already starts at the wanted time, no change is recorded.
    if (time != slice->start()) {
        changes.add(std::make_unique<SlicePtsChange>(project_, slice, slice->start(), time));
        slice->setStart(time);
    }
    // The callback lets the placement have the project update the transitions of a slice it hands
    // over, and returns what that produced.
    const SlicePlacement placement(project_, pps, [this](const std::shared_ptr<EditSlice>& moved) {
        return project_.updateTransitionSlicePts(moved);
    });
    // Runs once the slice has its final start. The group thus lists the addition, the new start
    // and then the placement's changes, each built on the state before it.
    changes.add(placement.place(slice, time, *target));
    ChangeStack::instance().addGroup(changes.take());
    // Comes last, when the new slice and its neighbours are in place, so the duration is worked
    // out from the final positions.
    project_.updateDuration();
}

}  // namespace cutloom
