#pragma once

#include <cstdint>
#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;

// Moves a slice (or transition) to another start. The slice re-reads its frame when it covers the cursor
// afterwards; the step then sets the cursor again, so whatever the move uncovered is refreshed too.
class SlicePtsChange : public Change {
  public:
    SlicePtsChange(EditProject& project, std::shared_ptr<EditSlice> slice, std::int64_t before,
                   std::int64_t after);

    void execute() override;
    void undo() override;
    EditProject* previewRefreshProject() const override;

  private:
    void apply(std::int64_t start);

    EditProject& project_;
    std::shared_ptr<EditSlice> slice_;
    std::int64_t before_;
    std::int64_t after_;
};

}  // namespace cutloom
