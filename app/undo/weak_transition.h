#pragma once

#include <memory>

namespace cutloom {

class EditSlice;

// The two slices of a transition as a value kept in the undo history: held weakly, so that a change kept
// there never keeps a deleted slice alive; a slice that is gone reads as none. Either may be missing:
// WeakTransition{.leftSlice = slice}.
struct WeakTransition {
    std::weak_ptr<EditSlice> leftSlice{};
    std::weak_ptr<EditSlice> rightSlice{};
};

}  // namespace cutloom
