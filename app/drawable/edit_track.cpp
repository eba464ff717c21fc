/*
 * Keeps a track's slices in order and passes each arrival and departure on to the timeline index
 * and the scene. A slice records its track and slot, which makes look-up constant time; removal
 * from the middle leaves a null hole so that the other slots stay valid, and compact() closes the
 * holes later. A slice on two tracks has only one such record, so both tracks then set searching_
 * and scan their lists instead. Positions taken and returned count live slices, not holes.
 */
#include "drawable/edit_track.h"

#include <algorithm>
#include <cstddef>

#include "drawable/edit_slice.h"
#include "drawable/timeline_index.h"
#include "nimbic/gs_scene.h"

namespace cutloom {

EditTrack::EditTrack(TrackRole role, const nimbic::GsScene* scene, EditTrackType type)
    : role_(role), scene_(scene), type_(type) {}

EditTrack::~EditTrack() = default;

std::size_t EditTrack::find(const EditSlice& slice) const {
    if (searching_) {
        const auto found =
            std::find_if(slices_.begin(), slices_.end(),
                         [&slice](const std::shared_ptr<EditSlice>& held) { return held.get() == &slice; });
        return found == slices_.end() ? kNone : static_cast<std::size_t>(found - slices_.begin());
    }
    const std::size_t slot = slice.trackSlot_;
    if (slice.track_ != this || slot >= slices_.size() || slices_[slot].get() != &slice) return kNone;
    return slot;
}

void EditTrack::compact() const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        if (!slices_[i]) continue;
        if (kept != i) slices_[kept] = std::move(slices_[i]);
        // A slice last taken by another track keeps the slot that track recorded.
        if (slices_[kept]->track_ == this) slices_[kept]->trackSlot_ = kept;
        ++kept;
    }
    slices_.resize(kept);
    holes_ = 0;
}

void EditTrack::addEditSlice(const std::shared_ptr<EditSlice>& slice, std::size_t position) {
    if (!slice || holds(*slice)) return;
    // On another track too: both tracks stop trusting the positions their slices keep.
    if (const EditTrack* other = slice->track_; other != nullptr && other->find(*slice) != kNone) {
        const_cast<EditTrack*>(other)->searching_ = true;
        searching_ = true;
    }
    const bool atEnd = position >= slices_.size() - holes_;
    // An insertion in the middle needs slots equal to positions, and a searching track erases
    // entries rather than leaving holes. Otherwise appending tolerates holes up to half the list:
    // 5 of 10 stay, 6 of 10 are closed.
    if (holes_ > 0 && (!atEnd || searching_ || holes_ * 2 > slices_.size())) compact();
    if (atEnd) {
        slices_.push_back(slice);
        slice->trackSlot_ = slices_.size() - 1;
    } else {
        slices_.insert(slices_.begin() + static_cast<std::ptrdiff_t>(position), slice);
        for (std::size_t i = position + 1; i < slices_.size(); ++i)
            if (slices_[i]->track_ == this) slices_[i]->trackSlot_ = i;
        slice->trackSlot_ = position;
    }
    slice->track_ = this;
    if (index_) index_->addSlice(*slice);
    const nimbic::GsItem* item = slice->gsItem();
    if (item && scene_ && slice->isExists()) {
        scene_->addItem(*item);
        scene_->sortItem();
    }
}

std::size_t EditTrack::removeSlice(const EditSlice& slice) {
    const std::size_t slot = find(slice);
    if (slot == kNone) return kEnd;
    // In [A, hole, B], removing B from slot 2 reports position 1, which addEditSlice can take to
    // put it back after A.
    const std::size_t position =
        holes_ == 0 ? slot
                    : static_cast<std::size_t>(
                          std::count_if(slices_.begin(), slices_.begin() + static_cast<std::ptrdiff_t>(slot),
                                        [](const auto& held) { return held != nullptr; }));
    const std::shared_ptr<EditSlice> removed = std::move(slices_[slot]);  // alive until its item is out
    // Left alone when another track has taken the slice since, so that track's record survives.
    if (removed->track_ == this) removed->track_ = nullptr;
    if (searching_) {
        slices_.erase(slices_.begin() + static_cast<std::ptrdiff_t>(slot));
    } else if (slot + 1 == slices_.size()) {
        slices_.pop_back();
        // Holes now at the tail go as well; holes_ above 0 means the list is not empty, which
        // back() needs.
        while (holes_ > 0 && !slices_.back()) {
            slices_.pop_back();
            --holes_;
        }
    } else {
        ++holes_;
    }
    if (index_) index_->removeSlice(*removed);
    if (const nimbic::GsItem* item = removed->gsItem(); item && scene_) scene_->removeItem(*item);
    return position;
}

}  // namespace cutloom
