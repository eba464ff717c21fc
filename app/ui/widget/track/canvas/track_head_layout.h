#pragma once

#include <memory>
#include <vector>

namespace cutloom {

class EditProject;
class EditTrack;
enum class EditTrackType;

// One visible track in the head column: its bottom and centre in head pixels (the stack starts at -offsetY)
// and whether it shows a fold arrow.
struct HeadRow {
    std::shared_ptr<EditTrack> track;
    double height = 0;
    double bottom = 0;
    double centre = 0;
    bool foldArrow = false;  // the default track of a type that has more than one track
};

// What a point of the head column is sought for: the plus or minus button, or the fold arrow.
enum class HeadTarget { button, foldArrow };

// The head column's geometry and hit boxes; a snapshot of the project's visible tracks. The column is `width`
// pixels wide (128 in the track area).
class TrackHeadLayout {
  public:
    TrackHeadLayout(const EditProject& project, double offsetY, double width);

    const std::vector<HeadRow>& rows() const { return rows_; }
    double width() const { return width_; }

    // The first track whose button (a 30 x 30 box at the right edge whose top lies 20 px above the row's
    // centre: W - 30 <= x < W, e - 20 <= y < e + 10) or fold arrow (0 <= x < 20, e - 12 <= y < e + 12, only
    // on a row that shows one) holds the point; null when none does.
    std::shared_ptr<EditTrack> findTrackAtPos(double x, double y, HeadTarget target) const;

  private:
    std::vector<HeadRow> rows_;
    double width_;
};

// What a head click does to the project.
class TrackHeadActions {
  public:
    // The plus of a default track: unfolds the extra tracks of its type, then adds one as an undo step. The
    // minus of an extra track: removes it with the transitions touching its slices as one undo step. Playback
    // stops first (the cursor takes the played position); the track notifier fires.
    static void tapButton(EditProject& project, const std::shared_ptr<EditTrack>& track);
    // Folds the extra tracks of the type, or unfolds them when they are folded; not an undo step. The track
    // notifier fires.
    static void toggleFold(EditProject& project, EditTrackType type);
};

}  // namespace cutloom
