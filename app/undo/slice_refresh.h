#pragma once

#include <cstdint>
#include <memory>

namespace cutloom {

class EditSlice;
class EditTransitionSlice;

// What the changes do to bring slices up to date at the play cursor outside the project's own refresh.

// Refreshing a slice: its frame read at the time and, once that has completed, its visibility (under the
// device lock). Not awaited; the slice is kept alive until it ends.
void refreshSlice(const std::shared_ptr<EditSlice>& slice, std::int64_t time);
// Refreshing the two slices of a transition: for the left and then the right slice where set, the frame read
// (not awaited) and the visibility at once.
void refreshTransitionSlices(const EditTransitionSlice& transition, std::int64_t time);
// Hides the slice's item, where it has one.
void hideSlice(const EditSlice& slice);

}  // namespace cutloom
