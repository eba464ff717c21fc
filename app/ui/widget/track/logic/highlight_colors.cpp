/*
 * Gives a slice its tint. The first list entry that points at the same slice object supplies its
 * colour, and only without such an entry is the pick function asked for an index into the
 * highlight palette.
 */
#include "ui/widget/track/logic/highlight_colors.h"

#include <random>

#include "ui/widget/track/logic/timeline_palette.h"

namespace cutloom {

namespace {

std::size_t pickAtRandom(std::size_t count) {
    std::random_device seed;
    std::mt19937 source(seed());
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(source);
}

}  // namespace

HighlightColors::HighlightColors(Pick pick) : pick_(pick ? std::move(pick) : Pick(pickAtRandom)) {}

Rgba HighlightColors::colorFor(const EditSlice& slice, const std::vector<TempSelectModel>& selectList) const {
    for (const TempSelectModel& entry : selectList)
        if (entry.slice.get() == &slice) return entry.color;
    const std::size_t count = timeline_palette::kHighlights.size();
    // The modulo keeps an injected pick in range: with 4 colours an answer of 5 gives index 1.
    return timeline_palette::kHighlights[pick_(count) % count];
}

}  // namespace cutloom
