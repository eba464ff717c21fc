#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ui/widget/track/logic/rgba.h"
#include "ui/widget/track/logic/temp_select_model.h"

namespace cutloom {

class EditSlice;

// Tints the slices under a dragged transition. A slice keeps its tint while it stays under the box; a slice
// that comes under it gets one of the four highlight colours at random.
class HighlightColors {
  public:
    // Answers a uniformly chosen index below count. Injected so that tests can fix the choice.
    using Pick = std::function<std::size_t(std::size_t count)>;

    // Without a pick, each choice draws from a new random source.
    explicit HighlightColors(Pick pick = {});

    // The tint the slice has in the list, else a random highlight colour.
    Rgba colorFor(const EditSlice& slice, const std::vector<TempSelectModel>& selectList) const;

  private:
    Pick pick_;
};

}  // namespace cutloom
