/*
 * Runs changes as steps and moves each step between an undo and a redo queue. A new step is
 * executed before it is queued, so a change that throws leaves both queues as they were. Undo and
 * redo take the step out first and put it back at the same end if it throws. The saved state is a
 * bare pointer to a step, so push() discards steps through drop(), which keeps that pointer from
 * dangling.
 */
#include "undo/change_stack.h"

#include "drawable/edit_project.h"

namespace cutloom {

ChangeStack& ChangeStack::instance() {
    thread_local ChangeStack stack;
    return stack;
}

EditProject* ChangeStack::runForward(Changes& changes) {
    EditProject* refresh = nullptr;
    std::size_t done = 0;
    try {
        for (; done < changes.size(); ++done) {
            changes[done]->execute();
            // The first project reported wins; later changes are not asked once one is known.
            if (!refresh) refresh = changes[done]->previewRefreshProject();
        }
    } catch (...) {
        // The change at index done threw and is not undone itself. If the third of five throws,
        // done is 2, and changes 1 and 0 are undone.
        while (done-- > 0) {
            try {
                changes[done]->undo();
            } catch (...) {  // the first failure is the one the caller hears of
            }
        }
        throw;
    }
    return refresh;
}

EditProject* ChangeStack::runBackward(Changes& changes) {
    EditProject* refresh = nullptr;
    std::size_t remaining = changes.size();
    try {
        for (; remaining > 0; --remaining) {
            changes[remaining - 1]->undo();
            if (!refresh) refresh = changes[remaining - 1]->previewRefreshProject();
        }
    } catch (...) {
        // The change at remaining - 1 threw; those from remaining on were already undone and run
        // forward again. If the second of four throws, remaining is 2, and changes 2 and 3 are
        // executed again.
        for (std::size_t i = remaining; i < changes.size(); ++i) {
            try {
                changes[i]->execute();
            } catch (...) {  // the first failure is the one the caller hears of
            }
        }
        throw;
    }
    return refresh;
}

void ChangeStack::refreshPreview(EditProject* project) {
    if (project) project->setPreviewPts(project->previewPts());
}

void ChangeStack::drop(std::unique_ptr<Step> step) {
    // Save, undo, then make a new edit: the saved step is dropped with the redo queue, and
    // isChanged() stays true until the next save or clearHistory().
    if (saved_ == Saved::AtStep && savedStep_ == step.get()) {
        saved_ = Saved::Lost;
        savedStep_ = nullptr;
    }
}

void ChangeStack::push(std::unique_ptr<Step> step) {
    undoQueue_.push_back(std::move(step));
    // The undone steps built on a state that the new step has replaced, so they can no longer be
    // redone.
    while (!redoQueue_.empty()) {
        drop(std::move(redoQueue_.front()));
        redoQueue_.pop_front();
    }
    // One removal is enough because a push adds one step: the 22nd drops the oldest and leaves 21.
    if (undoQueue_.size() > kMaxSteps) {
        drop(std::move(undoQueue_.front()));
        undoQueue_.pop_front();
    }
}

void ChangeStack::add(std::unique_ptr<Change> change) {
    auto step = std::make_unique<Step>();
    step->changes.push_back(std::move(change));
    EditProject* refresh = runForward(step->changes);
    push(std::move(step));
    refreshPreview(refresh);
    emit changed();
}

void ChangeStack::addGroup(Changes changes) {
    auto step = std::make_unique<Step>(Step{std::move(changes)});
    refreshPreview(runForward(step->changes));
    push(std::move(step));
    emit changed();
}

void ChangeStack::undo() {
    if (canUndo()) {
        std::unique_ptr<Step> step = std::move(undoQueue_.back());
        undoQueue_.pop_back();
        EditProject* refresh = nullptr;
        try {
            refresh = runBackward(step->changes);
        } catch (...) {
            undoQueue_.push_back(std::move(step));
            emit changed();
            throw;
        }
        refreshPreview(refresh);
        redoQueue_.push_front(std::move(step));
    }
    emit changed();
}

void ChangeStack::redo() {
    if (canRedo()) {
        std::unique_ptr<Step> step = std::move(redoQueue_.front());
        redoQueue_.pop_front();
        EditProject* refresh = nullptr;
        try {
            refresh = runForward(step->changes);
        } catch (...) {
            redoQueue_.push_front(std::move(step));
            emit changed();
            throw;
        }
        refreshPreview(refresh);
        undoQueue_.push_back(std::move(step));
    }
    emit changed();
}

void ChangeStack::mark() {
    editedOutside_ = false;
    if (undoQueue_.empty()) {
        saved_ = Saved::None;
        savedStep_ = nullptr;
    } else {
        saved_ = Saved::AtStep;
        savedStep_ = undoQueue_.back().get();
    }
}

bool ChangeStack::isChanged() const {
    if (editedOutside_) return true;
    // Saving after one step and then undoing it leaves the queue empty with saved_ at AtStep,
    // which counts as changed.
    if (undoQueue_.empty()) return saved_ != Saved::None;
    return !(saved_ == Saved::AtStep && savedStep_ == undoQueue_.back().get());
}

void ChangeStack::clearHistory() {
    undoQueue_.clear();
    redoQueue_.clear();
    saved_ = Saved::None;
    savedStep_ = nullptr;
    editedOutside_ = false;
    emit changed();
}

void ChangeStack::disable() {
    disabled_ = true;
    emit changed();
}

void ChangeStack::enable() {
    disabled_ = false;
    emit changed();
}

}  // namespace cutloom
