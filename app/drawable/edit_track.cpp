#include "drawable/edit_track.h"

#include <algorithm>

#include "drawable/edit_slice.h"
#include "drawable/timeline_index.h"
#include "nimbic/gs_scene.h"

namespace cutloom {

EditTrack::EditTrack(TrackRole role, const nimbic::GsScene* scene, EditTrackType type)
    : role_(role), scene_(scene), type_(type) {}

EditTrack::~EditTrack() = default;

bool EditTrack::holds(const EditSlice& slice) const {
    return std::any_of(slices_.begin(), slices_.end(),
                       [&slice](const std::shared_ptr<EditSlice>& held) { return held.get() == &slice; });
}

void EditTrack::addEditSlice(const std::shared_ptr<EditSlice>& slice) {
    if (!slice || holds(*slice)) return;
    slices_.push_back(slice);
    if (index_) index_->addSlice(*slice);
    const nimbic::GsItem* item = slice->gsItem();
    if (item && scene_ && slice->isExists()) {
        scene_->addItem(*item);
        scene_->sortItem();
    }
}

void EditTrack::removeSlice(const EditSlice& slice) {
    const auto found =
        std::find_if(slices_.begin(), slices_.end(),
                     [&slice](const std::shared_ptr<EditSlice>& held) { return held.get() == &slice; });
    if (found == slices_.end()) return;
    const std::shared_ptr<EditSlice> removed = *found;  // keeps the slice alive until its item is out
    slices_.erase(found);
    if (index_) index_->removeSlice(*removed);
    if (const nimbic::GsItem* item = removed->gsItem(); item && scene_) scene_->removeItem(*item);
}

}  // namespace cutloom
