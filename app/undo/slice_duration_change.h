#pragma once

#include <cstdint>
#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;

// Trims a slice (or transition) to another duration. The slice re-reads its frame when it covers the cursor
// afterwards; the step then sets the cursor again.
class SliceDurationChange : public Change {
  public:
    SliceDurationChange(EditProject& project, std::shared_ptr<EditSlice> slice, std::int64_t before,
                        std::int64_t after);

    void execute() override;
    void undo() override;
    EditProject* previewRefreshProject() const override;

  private:
    void apply(std::int64_t duration);

    EditProject& project_;
    std::shared_ptr<EditSlice> slice_;
    std::int64_t before_;
    std::int64_t after_;
};

}  // namespace cutloom
