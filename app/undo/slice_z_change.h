#pragma once

#include <cstdint>
#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;

// Gives a slice's item another z and re-sorts the project's scene. The step sets the cursor again only when
// the slice covers it, since the order shows only there.
class SliceZChange : public Change {
  public:
    SliceZChange(EditProject& project, std::shared_ptr<EditSlice> slice, std::int32_t before,
                 std::int32_t after);

    void execute() override;
    void undo() override;
    EditProject* previewRefreshProject() const override;

    const std::shared_ptr<EditSlice>& slice() const { return slice_; }
    std::int32_t before() const { return before_; }
    std::int32_t after() const { return after_; }

  private:
    void apply(std::int32_t z);

    EditProject& project_;
    std::shared_ptr<EditSlice> slice_;
    std::int32_t before_;
    std::int32_t after_;
};

}  // namespace cutloom
