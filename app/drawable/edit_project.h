#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "drawable/edit_types.h"
#include "drawable/project_preview_controller.h"
#include "drawable/timeline_index.h"
#include "drawable/track_update_notifier.h"
#include "embedder/task.h"
#include "undo/add_track_change.h"
#include "undo/change.h"

namespace nimbic {
class GsItem;
class GsScene;
}  // namespace nimbic

namespace cutloom {

class AddSliceChange;
class DraggableEditResource;
class EditSlice;
class EditTrack;
class EditTransitionSlice;

// The open project: the media core scene every visual slice draws into, the five ordered track lists (each
// led by its default track), the transitions, the play cursor and the duration. The UI thread keeps one for
// the application's life and empties and refills it through undoable changes; an export thread builds a
// private one from the saved text. Everything runs on the thread that made the project; there is no lock on
// the model.
//
// Setting the play cursor refreshes the preview: the slices and transitions that matter at the new time
// read their content (awaiting the host's decoders), then, under the media core's device lock, they set
// their visibility. One refresh runs at a time; cursor changes meanwhile cost a notification and lead to one
// more refresh at the newest cursor.
class EditProject : public QObject {
    Q_OBJECT

  public:
    // The project listens to the calling thread's undo stack (duration upkeep, track notification). Without a
    // factory the project has no preview controller (an export thread's project).
    explicit EditProject(const PreviewControllerFactory& makeController = {}, QObject* parent = nullptr);
    // Also forgets the calling thread's undo history, whose steps refer to this project.
    ~EditProject() override;

    // The scene: 1280 x 720 until reset. Resetting makes a new scene of that size, re-points every track to
    // it (an empty scene of that size already is kept) and, for a width above 80, makes the width the
    // subtitle wrap width; items are not carried over, so callers reset only while no slice is on the
    // timeline. Notifies.
    const nimbic::GsScene& gsScene() const { return *scene_; }
    void resetScene(std::uint32_t width, std::uint32_t height);

    // Heard by the preview canvas and the panels (preview-side edits) and by the track area (every cursor
    // change and undo-stack notification).
    TrackUpdateNotifier& previewNotifier() { return previewNotifier_; }
    TrackUpdateNotifier& trackNotifier() { return trackNotifier_; }
    ProjectPreviewController* previewController() const { return controller_.get(); }

    // Queries; none changes the project.
    // All tracks: video, image, music, audio, text, each list in its order.
    std::vector<std::shared_ptr<EditTrack>> tracks() const;
    // The stored list of a type; an empty list for `unknow`.
    const std::vector<std::shared_ptr<EditTrack>>& getTypeTracks(EditTrackType type) const;
    // For `unknow`, the number of video tracks.
    int getTrackCount(EditTrackType type) const;
    bool isFolded(EditTrackType type) const;
    // No track holds a slice (transitions do not count).
    bool isEmpty() const;
    std::vector<std::shared_ptr<EditSlice>> selectedSlices() const;
    // The one selected slice of an unfolded track whose span strictly contains the cursor; null when none or
    // several.
    std::shared_ptr<EditSlice> getCurrentSlice() const;
    std::shared_ptr<EditTrack> getSliceTrack(const EditSlice& slice) const;
    // Whether the slice is in the project now: on one of its tracks, or a transition in its list.
    bool holds(const EditSlice& slice) const { return index_.holds(slice); }
    std::shared_ptr<EditSlice> findSliceByGsItem(const nimbic::GsItem& item) const;
    // The first transition whose left (right) slice is this slice; null for null or when none.
    std::shared_ptr<EditTransitionSlice> getTransitionByLeftSlice(const EditSlice* slice) const;
    std::shared_ptr<EditTransitionSlice> getTransitionByRightSlice(const EditSlice* slice) const;
    const std::vector<std::shared_ptr<EditTransitionSlice>>& transitions() const { return transitions_; }

    // The play cursor. Setting it (even to the same value) notifies the track notifier and the project's
    // listeners, then refreshes the preview at the new time.
    std::int64_t previewPts() const { return previewPts_; }
    void setPreviewPts(std::int64_t time);
    // Whether a refresh is waiting for frame reads.
    bool isRefreshing() const { return refreshing_; }
    // One frame forward (never past the duration) or back (never below 0).
    void nextFrame();
    void previousFrame();
    static QString formatDuration(std::int64_t frames);

    // The largest end of any slice on a track (transitions do not count); kept after every undo-stack
    // notification.
    std::int64_t duration() const { return duration_; }
    // Takes the duration from the slices; a cursor beyond it moves to the duration's last frame.
    void updateDuration();

    // Set when the user chose a canvas size; while false an empty project takes the first dropped picture's.
    bool isFixedSize() const { return fixedSize_; }
    void setFixedSize(bool fixedSize) { fixedSize_ = fixedSize; }

    // Track list upkeep for the track changes: the list of the track's own type (a track of type `unknow` is
    // in none). A track entering a list is pointed at the project's scene.
    void appendTrack(const std::shared_ptr<EditTrack>& track);
    // The position is clamped to the list; a track already in its list stays where it is.
    void insertTrack(std::size_t index, const std::shared_ptr<EditTrack>& track);
    // The track's former position in its list, or -1 when it was not there.
    int removeTrackFromList(const EditTrack& track);
    int trackIndex(const EditTrack& track) const;

    // Transition list upkeep for the transition changes. Adding puts a transition not yet in the list at the
    // position (clamped to the list; the end by default) and its item in the scene (re-sorted by z); removing
    // takes it and its item out, hides it and answers its former position (-1 when it was not listed), which
    // an undone removal gives back so that the list and the saved order are as before.
    void addTransitionItem(const std::shared_ptr<EditTransitionSlice>& transition,
                           std::size_t position = static_cast<std::size_t>(-1));
    int removeTransitionItem(EditTransitionSlice& transition);

    // Editing operations: they build changes for the caller to push as one step, and execute nothing.
    // A new extra track of the type on the project's scene.
    std::unique_ptr<AddTrackChange> addTrack(EditTrackType type);
    // The transitions touching a slice of the track (list order), then the track itself: a removed track
    // leaves no transition drawing its slices behind. Empty for a default track or one not in the project.
    std::vector<std::unique_ptr<Change>> removeTrack(const std::shared_ptr<EditTrack>& track);
    // Applied at once, outside the undo stack: every extra track of the type gets the flag, and folding
    // unselects their slices. Default tracks never fold; `unknow` does nothing.
    void setFolded(EditTrackType type, bool folded);
    // Applied at once: every selected slice of every track (its item too) becomes unselected.
    void unSelectedAll();
    // The removal of every extra track, in tracks() order. Pushed after clear() in one step with the
    // materials' clearing when a project is created or opened.
    std::vector<std::unique_ptr<Change>> clearTrack();
    // The removal of every slice of every track (tracks() order, each track in slice order), then of every
    // transition in list order.
    std::vector<std::unique_ptr<Change>> clear();
    // The same removals with every slice in one change (RemoveSlicesChange), for emptying a large project.
    std::vector<std::unique_ptr<Change>> clearAtOnce();

    // A slice at start 0 made from a dropped resource: a video, image or music material (none without its
    // media information or picture), a subtitle template, or a sticker of the library (none when its length
    // is 0); null for anything else. A picture larger than the scene shrinks to fit it, one smaller than a
    // quarter of it in both directions grows until it fills a quarter in one; a sticker fits a quarter of the
    // scene the same way. The timeline adds the move to the drop time in the same step. Kinds whose
    // constructor starts a read must be made on the thread's loop.
    std::unique_ptr<AddSliceChange> addSliceToTrack(const std::shared_ptr<EditTrack>& track,
                                                    const DraggableEditResource& resource);
    // A transition in the list: its removal. Another slice: for a video or image slice the removals of
    // removeTransitionBySrcSlice() first, then the slice's own. Empty (push nothing) for a transition not in
    // the list, an unknown kind or a slice on no track.
    std::vector<std::unique_ptr<Change>> removeSlice(const std::shared_ptr<EditSlice>& slice);
    // For a video or image slice: the removal of the transition after it, then of the one before it, each
    // when present; empty for other kinds.
    std::vector<std::unique_ptr<Change>> removeTransitionBySrcSlice(const EditSlice& slice);
    // splitSlice() of the current slice at the cursor; empty without a current slice on a track.
    std::vector<std::unique_ptr<Change>> splitCurrentSlice();
    // Cuts the slice at the time: its duration change, then the second half's addition (a copy starting at
    // the time, its media offset moved on by the cut so that it continues where the first half stops), then,
    // for a video or image slice with a transition after it, that transition's move to the second half.
    // Applied at once outside the undo stack: the first half is unselected, the second selected, and the
    // transition's left slice is the second half.
    std::vector<std::unique_ptr<Change>> splitSlice(const std::shared_ptr<EditTrack>& track,
                                                    const std::shared_ptr<EditSlice>& slice,
                                                    std::int64_t time);
    // The addition of a copy of the slice starting at the start.
    std::unique_ptr<AddSliceChange> copySlice(const std::shared_ptr<EditTrack>& track, const EditSlice& slice,
                                              std::int64_t start);
    // One level down (up) in the stacking order among the slices overlapping this one on screen at their
    // current geometry: the slice passes the nearest overlapping visible, selectable slice below (above) it,
    // and every slice of its band between the two moves one place towards it. Video and image tracks are
    // searched for a video, image or sticker slice, text tracks for a subtitle; empty when nothing moves.
    std::vector<std::unique_ptr<Change>> moveToNext(const std::shared_ptr<EditSlice>& slice);
    std::vector<std::unique_ptr<Change>> moveToPrevious(const std::shared_ptr<EditSlice>& slice);

    // Transitions around a timeline drag. At its start: every transition with both slices records the gap
    // between them and the part of it lying before its left slice's end.
    void recordTransitionTime();
    // After a video or image slice was moved or trimmed: the transitions at its two ends fit it again. The
    // new timing is applied at once, and the changes (after's duration, after's start, before's start,
    // before's duration, each when it changed) record it for the step.
    std::vector<std::unique_ptr<Change>> updateTransitionSlicePts(const std::shared_ptr<EditSlice>& slice);
    // The removal of every transition with both slices that now overlap, or whose gap grew since the drag
    // began.
    std::vector<std::unique_ptr<Change>> removeChangedTransition();

  signals:
    void changed();
    // A refresh has put the pictures it read for a cursor time on the scene's items (they arrive after the
    // cursor moved, when the host's decoders answer): whoever draws the scene draws it again now.
    void framesShown();

  private:
    std::vector<std::shared_ptr<EditTrack>>* listOf(EditTrackType type);
    const std::vector<std::shared_ptr<EditTrack>>* listOf(EditTrackType type) const;
    template <typename Visit>
    void forEachSlice(Visit&& visit) const;
    std::vector<std::unique_ptr<Change>> moveInStack(const std::shared_ptr<EditSlice>& slice, bool down);
    embedder::Task<void> refresh(std::int64_t time);
    void showAt(std::int64_t time, const TimelineIndex::Visits& reads);

    TimelineIndex index_;
    std::unique_ptr<nimbic::GsScene> scene_;
    TrackUpdateNotifier previewNotifier_;
    TrackUpdateNotifier trackNotifier_;
    std::array<std::vector<std::shared_ptr<EditTrack>>, 5> trackLists_;  // video, image, music, audio, text
    std::vector<std::shared_ptr<EditTransitionSlice>> transitions_;
    std::unique_ptr<ProjectPreviewController> controller_;
    std::int64_t previewPts_ = 0;
    std::int64_t duration_ = 0;
    bool fixedSize_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;  // the cursor was set while a refresh ran
    // Expires with the project: a refresh resuming after the project is gone stops there.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace cutloom
