// The editing operations of EditProject: they build the changes the caller pushes as one step (the project's
// structure and queries live in edit_project.cpp, the stacking order in edit_project_stacking.cpp).
#include <algorithm>

#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_svg_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_time.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/subtitle_data.h"
#include "undo/add_slice_change.h"
#include "undo/edit_transition_slice_change.h"
#include "undo/remove_slice_change.h"
#include "undo/remove_slices_change.h"
#include "undo/remove_track_change.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_duration_change.h"
#include "undo/slice_pts_change.h"

namespace cutloom {

namespace {

// Length in ms of slices made from images and subtitles, which bring no duration of their own.
constexpr std::int64_t kStillDuration = 5000;

// The kinds of slice whose transitions the operations below look up; for other kinds that work is
// skipped.
bool isPicture(const EditSlice& slice) {
    return slice.type() == EditSliceType::video || slice.type() == EditSliceType::image;
}

// The scale that fits a natural size into the box: down to the box when larger in either direction, up to a
// quarter of the box when smaller than that quarter in both, else 1.
double fitFactor(nimbic::Size natural, nimbic::Size box) {
    // With a 1920x1080 box, 3840x1080 gives min(0.5, 1) = 0.5, and 100x100 is under 480x270 in
    // both directions, so it gives min(4.8, 2.7) = 2.7 and becomes 270x270. Both natural sides
    // must be above zero, as they are divisors; addSliceToTrack() checks that.
    const double w = natural.width;
    const double h = natural.height;
    if (w > box.width || h > box.height) return std::min(box.width / w, box.height / h);
    if (w < box.width / 4 && h < box.height / 4) return std::min(box.width / 4 / w, box.height / 4 / h);
    return 1;
}

// An empty slice means that the source gave nothing to add. The natural size is filled for sources
// that have a picture size, and the sticker flag makes addSliceToTrack() fit against a smaller
// box.
struct Made {
    std::shared_ptr<EditSlice> slice;
    nimbic::Size natural;
    bool sticker = false;
};

// The type tag picks the case and the dynamic_cast confirms it: material whose class does not
// match its tag, or that lacks its media information or image, comes back with no slice. New
// slices start at 0.
Made makeFromMaterial(const EditMaterialData& material) {
    Made made;
    switch (material.type()) {
        case EditMaterialType::video: {
            const auto* media = dynamic_cast<const EditMediaData*>(&material);
            if (!media || !media->mediaInfo()) return made;
            const MediaInfo& info = *media->mediaInfo();
            made.slice = std::make_shared<EditVideoSlice>(mediaDurationToGrid(info.duration()), info,
                                                          material.path(), 0);
            made.natural = {static_cast<double>(info.width()), static_cast<double>(info.height())};
            break;
        }
        case EditMaterialType::image: {
            const auto* image = dynamic_cast<const EditImageData*>(&material);
            if (!image || !image->image()) return made;
            made.slice = std::make_shared<EditImageSlice>(kStillDuration, image->image(), material.path(), 0);
            made.natural = {static_cast<double>(image->image()->width),
                            static_cast<double>(image->image()->height)};
            break;
        }
        case EditMaterialType::music: {
            const auto* media = dynamic_cast<const EditMediaData*>(&material);
            if (!media || !media->mediaInfo()) return made;
            auto music = std::make_shared<EditMusicSlice>(mediaDurationToGrid(media->mediaInfo()->duration()),
                                                          material.path(), 0);
            // Unlike the video slice, the music slice does not get the media information through
            // its constructor.
            music->setMediaInfo(media->mediaInfo());
            made.slice = std::move(music);
            break;
        }
        case EditMaterialType::subtitle: {
            const auto* subtitle = dynamic_cast<const SubtitleData*>(&material);
            if (!subtitle) return made;
            const SubtitleData::Style& from = subtitle->style();
            // The two Style types are separate, so the fields are copied one by one; a field added
            // to both has to be added here too, or new text slices lose it.
            EditTextSlice::Style style;
            style.fontFamily = from.fontFamily;
            style.fontSize = from.fontSize;
            style.color = from.color;
            style.bold = from.bold;
            style.italic = from.italic;
            style.underline = from.underline;
            style.strikeOut = from.strikeOut;
            made.slice = std::make_shared<EditTextSlice>(kStillDuration, 0, subtitle->name(), style);
            break;
        }
        // No slice is built for these types, so addSliceToTrack() returns null for them.
        case EditMaterialType::audio:
        case EditMaterialType::none:
            break;
    }
    return made;
}

Made makeFromSticker(const StickerData& sticker) {
    Made made;
    // A sticker of no length would make an empty slice, so none is made.
    if (sticker.duration() == 0) return made;
    // Just the slice's length is snapped; the source below keeps the sticker's own duration.
    const std::int64_t duration = truncatingSnap(sticker.duration());
    const EditGifSlice::Sticker source{sticker.path(), sticker.name(), sticker.duration(), sticker.width(),
                                       sticker.height()};
    if (sticker.isLottie())
        made.slice = std::make_shared<EditSvgSlice>(duration, 0, source, 0);
    else
        made.slice = std::make_shared<EditGifSlice>(duration, 0, source, 0);
    made.natural = {static_cast<double>(sticker.width()), static_cast<double>(sticker.height())};
    made.sticker = true;
    return made;
}

}  // namespace

// Walks the slices held by tracks, not transitions_. Slices that are not selected are skipped,
// which spares their items a needless call.
void EditProject::unSelectedAll() {
    for (const std::shared_ptr<EditTrack>& track : tracks())
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            if (slice->selected()) slice->setSelected(false);
}

// Default tracks get no change, so they stay in the project.
std::vector<std::unique_ptr<Change>> EditProject::clearTrack() {
    std::vector<std::unique_ptr<Change>> changes;
    for (const std::shared_ptr<EditTrack>& track : tracks())
        if (!track->isDefault()) changes.push_back(std::make_unique<RemoveTrackChange>(*this, track));
    return changes;
}

// One change per slice, then one per transition: three slices and two transitions give five
// changes. clearAtOnce() gives three for the same project.
std::vector<std::unique_ptr<Change>> EditProject::clear() {
    std::vector<std::unique_ptr<Change>> changes;
    for (const std::shared_ptr<EditTrack>& track : tracks())
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            changes.push_back(std::make_unique<RemoveSliceChange>(*this, track, slice));
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_)
        changes.push_back(std::make_unique<RemoveTransitionChange>(*this, transition));
    return changes;
}

// Like clear(), but the slices of all tracks go into a single change, each paired with its track.
// The transitions still get one change each.
std::vector<std::unique_ptr<Change>> EditProject::clearAtOnce() {
    std::vector<std::unique_ptr<Change>> changes;
    std::vector<RemoveSlicesChange::Placement> placements;
    const std::vector<std::shared_ptr<EditTrack>> all = tracks();
    std::size_t count = 0;
    // Counted first so that the placements are stored without reallocation.
    for (const std::shared_ptr<EditTrack>& track : all)
        count += track->slices().size();
    placements.reserve(count);
    for (const std::shared_ptr<EditTrack>& track : all)
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            placements.emplace_back(track, slice);
    // With no slices on the tracks there is no slice change; transitions are still handled below.
    if (!placements.empty())
        changes.push_back(std::make_unique<RemoveSlicesChange>(*this, std::move(placements)));
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_)
        changes.push_back(std::make_unique<RemoveTransitionChange>(*this, transition));
    return changes;
}

// Turns the dropped resource into a slice, fits its item to the scene and wraps it in a change for
// the track. Returns null when the resource is neither material nor a sticker, or when no slice
// could be made from it, so the caller must check before pushing.
std::unique_ptr<AddSliceChange> EditProject::addSliceToTrack(const std::shared_ptr<EditTrack>& track,
                                                             const DraggableEditResource& resource) {
    Made made;
    if (const auto* material = dynamic_cast<const EditMaterialData*>(&resource))
        made = makeFromMaterial(*material);
    else if (const auto* sticker = dynamic_cast<const StickerData*>(&resource))
        made = makeFromSticker(*sticker);
    if (!made.slice) return nullptr;
    // Keeps zero sizes out of the divisions in fitFactor() and skips slices that have no item to
    // resize.
    if (made.natural.width > 0 && made.natural.height > 0 && made.slice->gsItem()) {
        nimbic::Size box = scene_->size();
        // A sticker is fitted to a quarter of the scene in each direction. In a 1920x1080 scene
        // the box is 480x270, so a 400x400 sticker gets min(1.2, 0.675) = 0.675 and becomes
        // 270x270.
        if (made.sticker) box = {box.width / 4, box.height / 4};
        const double factor = fitFactor(made.natural, box);
        if (factor != 1)
            made.slice->gsItem()->setSize({made.natural.width * factor, made.natural.height * factor});
    }
    return std::make_unique<AddSliceChange>(*this, track, std::move(made.slice));
}

// Gives the changes that take a slice away together with the transitions attached to it. The
// result is empty for null, for an unknown type and for a slice or transition the project does not
// hold.
std::vector<std::unique_ptr<Change>> EditProject::removeSlice(const std::shared_ptr<EditSlice>& slice) {
    std::vector<std::unique_ptr<Change>> changes;
    if (!slice) return changes;
    if (slice->type() == EditSliceType::transition) {
        // Found by pointer, not by content; the element found also supplies the transition type
        // that the change needs.
        const auto found = std::find(transitions_.begin(), transitions_.end(), slice);
        if (found != transitions_.end())
            changes.push_back(std::make_unique<RemoveTransitionChange>(*this, *found));
        return changes;
    }
    if (slice->type() == EditSliceType::unknow) return changes;
    std::shared_ptr<EditTrack> holder;
    for (const std::shared_ptr<EditTrack>& track : getTypeTracks(trackTypeOf(slice->type())))
        if (track->holds(*slice)) holder = track;
    if (!holder) return changes;
    // The transitions come first in the list, then the slice they are attached to.
    changes = removeTransitionBySrcSlice(*slice);
    changes.push_back(std::make_unique<RemoveSliceChange>(*this, holder, slice));
    return changes;
}

// At most two changes: the transition that has this slice on its left follows it, the one that has
// it on its right precedes it.
std::vector<std::unique_ptr<Change>> EditProject::removeTransitionBySrcSlice(const EditSlice& slice) {
    std::vector<std::unique_ptr<Change>> changes;
    if (!isPicture(slice)) return changes;
    if (auto after = getTransitionByLeftSlice(&slice))
        changes.push_back(std::make_unique<RemoveTransitionChange>(*this, std::move(after)));
    if (auto before = getTransitionByRightSlice(&slice))
        changes.push_back(std::make_unique<RemoveTransitionChange>(*this, std::move(before)));
    return changes;
}

std::vector<std::unique_ptr<Change>> EditProject::splitCurrentSlice() {
    const std::shared_ptr<EditSlice> current = getCurrentSlice();
    if (!current) return {};
    const std::shared_ptr<EditTrack> track = getSliceTrack(*current);
    if (!track) return {};
    // The cut lands on the frame the cursor shows.
    return splitSlice(track, current, gridFloor(previewPts_));
}

// Cuts a slice in two: the original becomes the first half, a copy the second. From start 1000 and
// duration 4000, a cut at 2000 gives 1000 to the first and start 2000, duration 3000 to the
// second. The selection and the transition's left side are switched here directly, while the first
// half's new length is carried by its change.
std::vector<std::unique_ptr<Change>> EditProject::splitSlice(const std::shared_ptr<EditTrack>& track,
                                                             const std::shared_ptr<EditSlice>& slice,
                                                             std::int64_t time) {
    std::vector<std::unique_ptr<Change>> changes;
    const std::int64_t start = slice->start();
    const std::int64_t duration = slice->duration();
    // A cut on or outside an edge would leave a half of no length.
    if (time <= start || time >= start + duration) return changes;
    std::shared_ptr<EditSlice> second = slice->copy();
    changes.push_back(std::make_unique<SliceDurationChange>(*this, slice, duration, time - start));
    slice->setSelected(false);
    second->setSelected(true);
    second->setStart(time);
    // Must follow setStart(), which recomputes the duration to keep the frame count of the full
    // copy. Set last, the length makes the second half end where the uncut slice ended.
    second->setDuration(start + duration - time);
    // The second half's media start moves by as many frames as its start: a grid time stays on the grid (an
    // offset off it keeps its distance to its frame).
    if (const std::optional<std::int64_t> offset = slice->offset()) {
        // With start 1000 (frame 30), cut 2000 (frame 60) and offset 505 (frame 15, at 500), the
        // new frame is 15 + 60 - 30 = 45, at 1500; the 5 ms left over are added back, giving 1505.
        const std::int64_t frame = frameIndexOf(*offset);
        second->setOffset(timeOfFrame(frame + nearestFrame(time) - nearestFrame(start)) +
                          (*offset - timeOfFrame(frame)));
    }
    changes.push_back(std::make_unique<AddSliceChange>(*this, track, second));
    if (!isPicture(*slice)) return changes;
    // The second half now holds the end that the following transition is attached to, so that
    // transition moves over to it. A transition before the slice stays with the first half, whose
    // start is unchanged.
    if (const std::shared_ptr<EditTransitionSlice> after = getTransitionByLeftSlice(slice.get())) {
        const std::shared_ptr<EditSlice> right = after->rightSlice();
        after->setLeftSlice(second);
        // Holds the pairs before and after the switch; the right side is the same in both.
        changes.push_back(std::make_unique<EditTransitionSliceChange>(
            after, WeakTransition{.leftSlice = slice, .rightSlice = right},
            WeakTransition{.leftSlice = second, .rightSlice = right}));
    }
    return changes;
}

// The source slice is left as it is, and its transitions are not copied along. setStart() may
// alter the copy's length by a few ms, because it keeps the number of frames.
std::unique_ptr<AddSliceChange> EditProject::copySlice(const std::shared_ptr<EditTrack>& track,
                                                       const EditSlice& slice, std::int64_t start) {
    std::shared_ptr<EditSlice> copy = slice.copy();
    copy->setStart(gridFloor(start));  // a cursor off the grid pastes on the frame it shows
    return std::make_unique<AddSliceChange>(*this, track, std::move(copy));
}

// Notes how each transition sits between its slices, and has to run before those slices are moved
// or resized: updateTransitionSlicePts() reads the lead-in and removeChangedTransition() the gap.
// With the left slice ending at 5000, the right one starting there and the transition starting at
// 4500, the gap is 0 and the lead-in 500.
void EditProject::recordTransitionTime() {
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_) {
        const std::shared_ptr<EditSlice> left = transition->leftSlice();
        const std::shared_ptr<EditSlice> right = transition->rightSlice();
        // A transition with one side missing has no gap to measure and keeps its earlier record.
        if (!left || !right) continue;
        transition->setRecordedGap(right->start() - left->end());
        transition->setRecordedLeadIn(std::max<std::int64_t>(0, left->end() - transition->start()));
    }
}

// Refits the transitions at both ends of a slice whose span has changed. The new values are set on
// the transitions at once, and the returned changes record the steps from old to new.
std::vector<std::unique_ptr<Change>> EditProject::updateTransitionSlicePts(
    const std::shared_ptr<EditSlice>& slice) {
    std::vector<std::unique_ptr<Change>> changes;
    if (!slice || !isPicture(*slice)) return changes;
    // The old value is read before it is overwritten, and an unchanged one adds no change;
    // setStart below works the same way.
    const auto setDuration = [&](const std::shared_ptr<EditTransitionSlice>& transition, std::int64_t after) {
        const std::int64_t before = transition->duration();
        if (after == before) return;
        changes.push_back(std::make_unique<SliceDurationChange>(*this, transition, before, after));
        transition->setDuration(after);
    };
    const auto setStart = [&](const std::shared_ptr<EditTransitionSlice>& transition, std::int64_t after) {
        const std::int64_t before = transition->start();
        if (after == before) return;
        changes.push_back(std::make_unique<SlicePtsChange>(*this, transition, before, after));
        transition->setStart(after);
    };

    if (const std::shared_ptr<EditTransitionSlice> after = getTransitionByLeftSlice(slice.get())) {
        const std::int64_t length = after->duration();
        const std::int64_t leadIn = after->recordedLeadIn();
        std::int64_t duration = 0;
        std::int64_t start = 0;
        if (const std::shared_ptr<EditSlice> right = after->rightSlice()) {
            // The part before the cut may not exceed this slice, nor the part after it the right
            // one. Length 1000 with lead-in 500 and a slice trimmed to 300 gives in 300 and, with
            // a long right slice, out 500: duration 800, starting 300 before the slice's end.
            const std::int64_t in = std::min(std::max<std::int64_t>(leadIn, 0), slice->duration());
            const std::int64_t out =
                std::min(std::min(std::max<std::int64_t>(length - leadIn, 0), length), right->duration());
            duration = in + out;
            start = slice->end() - in;
        } else {
            // With no right slice the whole transition lies inside this one and ends with it.
            duration = std::min(slice->duration(), length);
            start = slice->end() - duration;
        }
        setDuration(after, duration);
        setStart(after, start);
    }
    // Here the slice is on the right. While there is a left slice the start is not touched, since
    // the lead-in lies in that slice; just the length is refitted.
    if (const std::shared_ptr<EditTransitionSlice> before = getTransitionByRightSlice(slice.get())) {
        const std::int64_t length = before->duration();
        const std::int64_t leadIn = before->recordedLeadIn();
        std::int64_t duration = 0;
        if (const std::shared_ptr<EditSlice> left = before->leftSlice()) {
            // The lead-in is held within the old length before it is split off. Length 1000,
            // lead-in 400, a long left slice and a slice of 250 give in 400 and out min(250, 600)
            // = 250, so the duration becomes 650.
            const std::int64_t clamped = std::min(std::max<std::int64_t>(leadIn, 0), length);
            const std::int64_t in = std::min(clamped, left->duration());
            const std::int64_t out = std::max<std::int64_t>(length - clamped, 0);
            duration = in + std::min(slice->duration(), out);
        } else {
            // With no left slice the transition begins with this slice and cannot outlast it.
            setStart(before, slice->start());
            duration = std::min(slice->duration(), length);
        }
        setDuration(before, duration);
    }
    return changes;
}

// Compares the present gaps with those stored by recordTransitionTime(), so it relies on that call
// having come before the edit.
std::vector<std::unique_ptr<Change>> EditProject::removeChangedTransition() {
    std::vector<std::unique_ptr<Change>> changes;
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_) {
        const std::shared_ptr<EditSlice> left = transition->leftSlice();
        const std::shared_ptr<EditSlice> right = transition->rightSlice();
        if (!left || !right) continue;
        const std::int64_t gap = right->start() - left->end();
        // Overlapping slices or a gap wider than the recorded one end the transition; a narrower
        // gap keeps it. With 100 recorded, 40 stays, while 133 and -10 are removed.
        if (gap < 0 || transition->recordedGap() < gap)
            changes.push_back(std::make_unique<RemoveTransitionChange>(*this, transition));
    }
    return changes;
}

}  // namespace cutloom
