#pragma once

#include "ui/widget/track/logic/slice_facts_source.h"

namespace cutloom {

// The facts of the model's slice kinds: file, media and picture size of video and image slices, sticker name
// and animation length of GIF and vector stickers, file, media and recording state of music and recorded
// slices, the text of subtitles. Slices of other types get what the slice base tells.
class ModelSliceFactsSource : public SliceFactsSource {
  public:
    SliceFacts describe(const EditSlice& slice) const override;
};

}  // namespace cutloom
