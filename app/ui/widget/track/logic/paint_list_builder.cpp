/*
 * Turns the slices of the track rows into records that a painter can draw without asking the
 * project again. Each slice gets a rectangle from the gesture state and the viewport, is dropped
 * when that lies off the canvas, and is then filled in from the facts of its kind, with gesture
 * values laid over the stored ones. Transition marks are worked out from how far a transition
 * reaches into the slice. A separate pass collects media by path and does not cull by viewport.
 */
#include "ui/widget/track/logic/paint_list_builder.h"

#include <algorithm>
#include <cmath>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "ui/widget/track/logic/slice_facts_source.h"
#include "ui/widget/track/logic/slice_position.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_palette.h"

namespace cutloom {

namespace {

// Space left between the row's edges and a thumbnail.
constexpr double kThumbnailMargin = 6;

// The bounds themselves still count as visible: a slice whose left equals the width, or whose
// right equals 1, gets a record.
bool culled(const CanvasRect& rect, const TimelineView& view) {
    return rect.left > view.width || rect.right < 1 || rect.top > view.height || rect.bottom < 1;
}

bool showsTransitions(EditTrackType type) {
    return type == EditTrackType::video || type == EditTrackType::image;
}

}  // namespace

// The project, gesture state and facts source are held by reference and must outlive the builder.
// The view is copied and the rows are taken here, so a later scroll or zoom needs a new builder.
PaintListBuilder::PaintListBuilder(const EditProject& project, const TempEditModel& temp, TouchMode touchMode,
                                   const SliceFactsSource& facts, const TimelineView& view)
    : project_(project),
      temp_(temp),
      touchMode_(touchMode),
      facts_(facts),
      view_(view),
      rows_(TrackRows::of(project)) {}

std::vector<SlicePaintData> PaintListBuilder::build(SliceSelection selection) const {
    const bool selected = selection == SliceSelection::selected;
    std::vector<SlicePaintData> records;
    for (const TrackRow& row : rows_.rows()) {
        // Row tops are unscrolled, so the vertical scroll is taken off here; the horizontal one
        // goes into getSlicePosition.
        const double rowTop = row.top - view_.offsetY;
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices()) {
            // One call yields one half of the slices, so a full canvas takes a call for each
            // selection value.
            if (slice->selected() != selected) continue;
            const CanvasRect rect =
                getSlicePosition(*slice, temp_, view_.offsetX, rowTop, row.height, view_.pixelsPerSecond);
            if (culled(rect, view_)) continue;
            records.push_back(record(slice, row, rect));
        }
    }
    return records;
}

SlicePaintData PaintListBuilder::record(const std::shared_ptr<EditSlice>& slice, const TrackRow& row,
                                        const CanvasRect& rect) const {
    const SliceFacts facts = facts_.describe(*slice);
    SlicePaintData data;
    data.slice = slice;
    data.rect = rect;
    data.color = kindColor(facts.kind, slice->hover());
    // While something is dragged over the timeline, a slice listed in the gesture state shows its
    // entry's tint instead of the fill of its kind, hovered or not.
    if (temp_.isDragOver)
        if (const TempSelectModel* entry = temp_.selectEntryOf(*slice)) data.color = entry->color;

    std::optional<PictureSize> picture;
    switch (facts.kind) {
        case SliceKind::video:
            data.paintType = PaintType::video;
            data.path = facts.path;
            data.mediaInfo = facts.media;
            // Without media information the slice still gets a record, but is marked as not valid.
            data.isValid = facts.media.has_value();
            data.offset = slice->offset().value_or(0);
            data.name = facts.name;
            picture = facts.pictureSize;
            break;
        case SliceKind::image:
            data.paintType = PaintType::image;
            data.path = facts.path;
            data.isValid = facts.imageLoaded;
            data.name = facts.name;
            picture = facts.pictureSize;
            break;
        case SliceKind::text:
        // Neither kind hands on a picture size here, so the thumbnail size stays 0 by 0.
        case SliceKind::sticker:
            data.name = facts.name;
            break;
        case SliceKind::audio:
            data.paintType = PaintType::audio;
            data.path = facts.path;
            data.mediaInfo = facts.media;
            // A recording in progress has no media information yet but still counts as valid.
            data.isValid = facts.media.has_value() || facts.recording;
            data.offset = slice->offset().value_or(0);
            data.name = facts.name;
            break;
        case SliceKind::transition:
        case SliceKind::other:
            break;
    }
    // An absent size or a side of 0 or 1 leaves the thumbnail at 0 by 0, which also keeps the
    // division below away from zero.
    if (picture && picture->width > 1 && picture->height > 1) {
        data.thumbHeight = static_cast<int>(std::trunc(row.height - kThumbnailMargin));
        // The width follows from the height already cut to whole pixels: in a row 56 high the
        // height is 50, and a 1920 by 1080 picture gives 88.9, cut to 88.
        data.thumbWidth = static_cast<int>(
            std::trunc(static_cast<double>(picture->width) * data.thumbHeight / picture->height));
    }
    if (showsTransitions(row.track->type()))
        data.transitionRects = transitionMarks(*slice, rect.width(), row.height);

    data.duration = slice->duration();
    // The project keeps the old values until the gesture is committed, so the edited slice shows
    // its provisional length. With an in-point of 200, a start of 1000 and a provisional start of
    // 1400, a left trim shows an in-point of 600.
    if (temp_.isEditing && temp_.slice == slice) {
        data.duration = temp_.duration;
        // While the left end is dragged the shown in-point follows the edge.
        if (touchMode_ == TouchMode::left &&
            (facts.kind == SliceKind::video || facts.kind == SliceKind::audio))
            data.offset += temp_.startPts - slice->start();
    }
    return data;
}

std::vector<std::pair<QString, SliceMedia>> PaintListBuilder::audioPaintList() const {
    std::vector<std::pair<QString, SliceMedia>> list;
    for (const TrackRow& row : rows_.rows()) {
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices()) {
            const SliceFacts facts = facts_.describe(*slice);
            if (facts.kind != SliceKind::video && facts.kind != SliceKind::audio) continue;
            if (!facts.media || facts.path.isEmpty()) continue;
            const auto same = std::find_if(list.begin(), list.end(),
                                           [&](const auto& entry) { return entry.first == facts.path; });
            // Replacing only the media keeps the path at its first position, so each path is
            // listed once.
            if (same != list.end())
                same->second = *facts.media;
            else
                list.emplace_back(facts.path, *facts.media);
        }
    }
    return list;
}

Rgba PaintListBuilder::kindColor(SliceKind kind, bool hovered) {
    namespace palette = timeline_palette;
    // Video, image, sticker, transition and other slices share the picture fill through the
    // default.
    switch (kind) {
        case SliceKind::text:
            return hovered ? palette::kTextSliceHovered : palette::kTextSlice;
        case SliceKind::audio:
            return hovered ? palette::kAudioSliceHovered : palette::kAudioSlice;
        default:
            return hovered ? palette::kPictureSliceHovered : palette::kPictureSlice;
    }
}

std::vector<TransitionRect> PaintListBuilder::transitionMarks(const EditSlice& slice, double width,
                                                              double rowHeight) const {
    const double pps = view_.pixelsPerSecond;
    // The marks stand in the middle band of the row: r = h / 2.4 rounded, halves away from zero.
    const double r = std::round(rowHeight / 2.4);
    // The band is exactly r high and ends 4 px below the middle. A row 48 high gives r = 20, top 8
    // and bottom 28.
    const double top = rowHeight / 2 - (r - 4);
    const double bottom = rowHeight / 2 + 4;
    std::vector<TransitionRect> marks;

    if (const auto atEnd = project_.getTransitionByLeftSlice(&slice)) {
        // The part of the slice that lies after the transition's start. At 100 pixels per second
        // an overlap of 500 ms is 50 px wide, held within the slice box. The last field of the
        // mark is true when the transition has no slice on its other side.
        const std::int64_t overlap = slice.end() - atEnd->start();
        if (overlap > 0)
            marks.push_back(
                TransitionRect{CanvasRect{std::max(0.0, width - static_cast<double>(overlap) * pps / 1000),
                                          top, width, bottom},
                               MarkAlignment::centerRight, atEnd->rightSlice() == nullptr});
    }
    if (const auto atStart = project_.getTransitionByRightSlice(&slice)) {
        const std::shared_ptr<EditSlice> left = atStart->leftSlice();
        // With a left slice, what counts is the part of the transition after that slice's end: a
        // transition from 900 to 1300 and a left end of 1000 give 400 - 100 = 300 ms. Without one
        // it is the time that the slice and the transition share.
        const std::int64_t overlap =
            left ? atStart->duration() - std::max<std::int64_t>(0, left->end() - atStart->start())
                 : std::min(slice.end(), atStart->end()) - std::max(atStart->start(), slice.start());
        if (overlap > 0)
            marks.push_back(TransitionRect{
                CanvasRect{0, top, std::min(width, static_cast<double>(overlap) * pps / 1000), bottom},
                MarkAlignment::centerLeft, left == nullptr});
    }
    return marks;
}

}  // namespace cutloom
