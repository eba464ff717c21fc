#pragma once

namespace cutloom {

class EditProject;

// One undoable edit: it holds its target and the values it needs, applies itself (execute) and reverts itself
// (undo), both through the target's own setters so that their side effects happen in both directions. Making
// a change does not touch its target; a change never pushes itself or notifies the undo stack. Frame reads
// and renders a change starts finish later on the same thread and are not awaited.
class Change {
  public:
    virtual ~Change() = default;

    virtual void execute() = 0;
    virtual void undo() = 0;

    // The project whose play cursor must be set again once the step that ran this change (forward or back)
    // has finished, because the change may have altered what the preview shows there; null when it cannot.
    // Asked right after the change has run.
    virtual EditProject* previewRefreshProject() const { return nullptr; }
};

}  // namespace cutloom
