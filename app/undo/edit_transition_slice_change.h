#pragma once

#include <memory>

#include "undo/change.h"
#include "undo/weak_transition.h"

namespace cutloom {

class EditTransitionSlice;

// Re-links a transition to another pair of slices (the left slice first, then the right one, through the
// transition's setters); undo links the former pair again.
class EditTransitionSliceChange : public Change {
  public:
    EditTransitionSliceChange(std::shared_ptr<EditTransitionSlice> transition, WeakTransition before,
                              WeakTransition after);

    void execute() override;
    void undo() override;

  private:
    void apply(const WeakTransition& pair);

    std::shared_ptr<EditTransitionSlice> transition_;
    WeakTransition before_;
    WeakTransition after_;
};

}  // namespace cutloom
