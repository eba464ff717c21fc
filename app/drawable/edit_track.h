#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "drawable/edit_types.h"

namespace nimbic {
class GsScene;
}

namespace cutloom {

class EditSlice;
class TimelineIndex;

// Whether a track is the one made with the project for its type (never removed or folded) or one added later.
enum class TrackRole { Default, Extra };

// One row of the timeline: slices of one kind in the order they were added (not sorted by time), sharing the
// project's scene. Tracks are shared (the project's lists and the track changes hold them) and belong to the
// thread of their project.
class EditTrack {
  public:
    // scene: the project's scene, or null for a track that is in no project yet.
    EditTrack(TrackRole role, const nimbic::GsScene* scene, EditTrackType type);
    ~EditTrack();
    EditTrack(const EditTrack&) = delete;
    EditTrack& operator=(const EditTrack&) = delete;

    EditTrackType type() const { return type_; }
    bool isDefault() const { return role_ == TrackRole::Default; }
    // Re-pointed by the project when it resets its scene; the track's items are not carried over.
    const nimbic::GsScene* gsScene() const { return scene_; }
    void setGsScene(const nimbic::GsScene* scene) { scene_ = scene; }

    // In the order of addition. Removals leave holes that the next read closes, so that taking many slices
    // off a track in one step is linear.
    const std::vector<std::shared_ptr<EditSlice>>& slices() const {
        if (holes_ > 0) compact();
        return slices_;
    }
    bool holds(const EditSlice& slice) const { return find(slice) != kNone; }

    // Set by the track head while the pointer is over the track.
    bool hover() const { return hover_; }
    void setHover(bool hover) { hover_ = hover; }
    // Shown collapsed; only extra tracks are folded (the project's folding sees to it).
    bool folded() const { return folded_; }
    void setFolded(bool folded) { folded_ = folded; }

    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

    // Puts the slice at a position of slices() (clamped; the end by default) unless the track holds it
    // already. Its item enters the scene (and the scene is re-sorted by z) only when the slice's media exist:
    // a slice with missing media stays on the track unseen.
    void addEditSlice(const std::shared_ptr<EditSlice>& slice, std::size_t position = kEnd);
    // Removes the slice and takes its item out of the scene. Answers the position it had in slices(), where
    // an undone removal puts it back (the saved order is the track's order); kEnd when it was not here.
    std::size_t removeSlice(const EditSlice& slice);

  private:
    friend class TimelineIndex;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The slice's position in slices_, or kNone.
    std::size_t find(const EditSlice& slice) const;
    // Closes the holes and renews the positions the slices keep.
    void compact() const;

    TrackRole role_;
    const nimbic::GsScene* scene_;
    EditTrackType type_;
    // May hold null entries (holes) while holes_ > 0; slices() closes them.
    mutable std::vector<std::shared_ptr<EditSlice>> slices_;
    mutable std::size_t holes_ = 0;
    // A slice of this track was also put on another track (the model never does, but the track allows it):
    // the position a slice keeps may name the other track, so this track searches its list.
    bool searching_ = false;
    bool hover_ = false;
    bool folded_ = false;
    // The index of the project whose track list holds this track; null otherwise. Set by that index.
    TimelineIndex* index_ = nullptr;
};

}  // namespace cutloom
