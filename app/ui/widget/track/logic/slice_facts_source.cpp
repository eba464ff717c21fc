/*
 * Derives a slice's facts from its type alone, adding for images whether the media exist; the
 * other fields keep their defaults, so callers must cope with an empty path and no media.
 */
#include "ui/widget/track/logic/slice_facts_source.h"

#include "drawable/edit_slice.h"

namespace cutloom {

SliceFacts SliceFactsSource::describe(const EditSlice& slice) const {
    SliceFacts facts;
    facts.kind = kindOfType(slice);
    // For other kinds this stays false without isExists being asked.
    facts.imageLoaded = facts.kind == SliceKind::image && slice.isExists();
    return facts;
}

SliceKind SliceFactsSource::kindOfType(const EditSlice& slice) {
    switch (slice.type()) {
        case EditSliceType::video:
            return SliceKind::video;
        case EditSliceType::image:
            return SliceKind::image;
        case EditSliceType::music:
        case EditSliceType::audio:
            return SliceKind::audio;
        case EditSliceType::text:
            return SliceKind::text;
        case EditSliceType::transition:
            return SliceKind::transition;
        case EditSliceType::unknow:
            return SliceKind::other;
    }
    // Reached when the type holds a value that no case names.
    return SliceKind::other;
}

}  // namespace cutloom
