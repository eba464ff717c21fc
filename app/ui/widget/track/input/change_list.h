#pragma once

#include <memory>
#include <set>
#include <vector>

#include "undo/change.h"

namespace cutloom {

class EditTransitionSlice;

// The changes of one gesture, drop, key or menu action, pushed as one undo step. A transition can be named
// for removal twice in one step (its slice left the track and it no longer fits; two removed slices shared
// it): only the first removal is kept, so that undo restores it once.
class ChangeList {
  public:
    using Changes = std::vector<std::unique_ptr<Change>>;

    void add(std::unique_ptr<Change> change);
    void add(Changes changes);

    bool empty() const { return changes_.empty(); }
    // The changes, leaving the list empty.
    Changes take();

  private:
    Changes changes_;
    std::set<const EditTransitionSlice*> removedTransitions_;
};

}  // namespace cutloom
