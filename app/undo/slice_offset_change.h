#pragma once

#include <cstdint>
#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;

// Changes the media time shown at a slice's start (video, sticker and audio slices; other kinds keep theirs)
// and re-reads the frame when the slice covers the cursor; the step then sets the cursor again.
class SliceOffsetChange : public Change {
  public:
    SliceOffsetChange(EditProject& project, std::shared_ptr<EditSlice> slice, std::int64_t before,
                      std::int64_t after);

    void execute() override;
    void undo() override;
    EditProject* previewRefreshProject() const override;

  private:
    void apply(std::int64_t offset);

    EditProject& project_;
    std::shared_ptr<EditSlice> slice_;
    std::int64_t before_;
    std::int64_t after_;
};

}  // namespace cutloom
