/*
 * Places the track heads for a scroll offset, finds the track whose button or fold arrow lies
 * under a point, and carries out the taps. The layout is a snapshot, so it must be made again
 * after a scroll or a track change. The actions alter the project first and fire the track
 * notifier last, so listeners see the finished state.
 */
#include "ui/widget/track/canvas/track_head_layout.h"

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/project_preview_controller.h"
#include "drawable/track_update_notifier.h"
#include "ui/widget/track/logic/track_rows.h"
#include "undo/add_track_change.h"
#include "undo/change_stack.h"

namespace cutloom {

namespace {

constexpr double kButtonSize = 30;
constexpr double kButtonAbove = 20;  // the button's top above the row's centre
constexpr double kArrowWidth = 20;
constexpr double kArrowHalfHeight = 12;

}  // namespace

TrackHeadLayout::TrackHeadLayout(const EditProject& project, double offsetY, double width) : width_(width) {
    const TrackRows rows = TrackRows::of(project);
    for (const TrackRow& row : rows.rows()) {
        const EditTrack& track = *row.track;
        // A row 40 high with its bottom at 100 and an offset of 30 gets bottom 70 and centre 50.
        const double bottom = row.bottom() - offsetY;
        rows_.push_back(HeadRow{row.track, row.height, bottom, bottom - row.height / 2,
                                track.isDefault() && project.getTrackCount(track.type()) > 1});
    }
}

// Returns null when nothing is hit. Ranges include their start and exclude their end: with width
// 128 and centre 100, the button covers x 98 to 128 and y 80 to 110, the arrow x 0 to 20 and y 88
// to 112.
std::shared_ptr<EditTrack> TrackHeadLayout::findTrackAtPos(double x, double y, HeadTarget target) const {
    for (const HeadRow& row : rows_) {
        const double e = row.centre;
        if (target == HeadTarget::button) {
            if (width_ - kButtonSize <= x && x < width_ && e - kButtonAbove <= y &&
                y < e + kButtonSize - kButtonAbove)
                return row.track;
        } else if (row.foldArrow && 0 <= x && x < kArrowWidth && e - kArrowHalfHeight <= y &&
                   y < e + kArrowHalfHeight) {
            return row.track;
        }
    }
    return nullptr;
}

// A default track's button adds a track of its type; another track's button removes that track.
// Preview playback is told to stop before either edit.
void TrackHeadActions::tapButton(EditProject& project, const std::shared_ptr<EditTrack>& track) {
    if (ProjectPreviewController* controller = project.previewController())
        controller->stop(StopCursor::TakePlayedPosition).detach();
    if (track->isDefault()) {
        // A new track of a folded type would be made unseen: the type unfolds first.
        project.setFolded(track->type(), false);
        ChangeStack::instance().add(project.addTrack(track->type()));
    } else {
        ChangeStack::instance().addGroup(project.removeTrack(track));
    }
    project.trackNotifier().update();
}

// Folds or unfolds a whole track type; nothing is put on the change stack here.
void TrackHeadActions::toggleFold(EditProject& project, EditTrackType type) {
    project.setFolded(type, !project.isFolded(type));
    project.trackNotifier().update();
}

}  // namespace cutloom
