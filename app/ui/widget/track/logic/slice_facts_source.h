#pragma once

#include "ui/widget/track/logic/slice_facts.h"

namespace cutloom {

class EditSlice;

// Answers the kind-specific fields of a slice. The base implementation knows only what the slice base
// tells (its type and whether its media exist); the kinds' own fields come from a source that knows them.
class SliceFactsSource {
  public:
    virtual ~SliceFactsSource() = default;
    virtual SliceFacts describe(const EditSlice& slice) const;

    // The kind that a slice type alone gives (stickers cannot be told from images by type).
    static SliceKind kindOfType(const EditSlice& slice);
};

}  // namespace cutloom
