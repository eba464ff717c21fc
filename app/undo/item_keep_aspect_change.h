#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditSlice;

// Toggles whether a slice's item keeps its aspect when resized (media panel): execute sets the negation of
// the flag it had, undo sets that flag back, so undo then redo leaves the toggled flag again. A slice without
// an item changes nothing.
class ItemKeepAspectChange : public Change {
  public:
    ItemKeepAspectChange(std::shared_ptr<EditSlice> slice, bool before);

    void execute() override;
    void undo() override;

  private:
    std::shared_ptr<EditSlice> slice_;
    bool before_;
};

}  // namespace cutloom
