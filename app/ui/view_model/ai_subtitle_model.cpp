/*
 * Matches slices to captions by address, so an equal copy does not count.
 */
#include "ui/view_model/ai_subtitle_model.h"

#include <algorithm>

namespace cutloom {

bool AISubtitleModel::containSlice(const EditSlice& slice) const {
    const auto fromSlice = [&slice](const CaptionData& caption) {
        // A destroyed slice locks to null and never matches.
        return caption.source.lock().get() == &slice;
    };
    return std::any_of(captions_.begin(), captions_.end(), fromSlice) ||
           std::any_of(pendingCaptions_.begin(), pendingCaptions_.end(), fromSlice);
}

}  // namespace cutloom
