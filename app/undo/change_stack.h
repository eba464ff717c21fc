#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include <QObject>

#include "undo/change.h"

namespace cutloom {

// The undo stack: executes the changes of each user gesture as one step, keeps up to 21 executed steps for
// undo and the undone ones for redo, remembers the step that was newest when the project was saved, and
// notifies its listeners after every step.
//
// One stack per thread, reached through instance(): the UI thread's is the application's; an export thread
// rebuilds its private project by executing changes directly and never touches the UI's stack. Used on its
// thread only; listeners run synchronously inside the notifying call.
class ChangeStack : public QObject {
    Q_OBJECT

  public:
    using Changes = std::vector<std::unique_ptr<Change>>;
    static constexpr std::size_t kMaxSteps = 21;

    // The calling thread's stack, made on first use.
    static ChangeStack& instance();

    // Pushes one change as a step of its own, or a list as one step (an empty list is a step like any other).
    // The changes run first, in list order; when one of them throws, the ones already run are undone (newest
    // first), nothing is pushed and the error passes to the caller. A push empties the redo steps and drops
    // the oldest step beyond 21. Works also while the stack is disabled.
    void add(std::unique_ptr<Change> change);
    void addGroup(Changes changes);
    // Undo runs the newest step's changes backwards (last first) and makes it the next to redo; redo runs the
    // next step forwards and makes it the newest again. Both refuse while disabled or without a step, and
    // notify in every case. A change that throws leaves the step where it was, its state as before, and the
    // error passes to the caller.
    void undo();
    void redo();
    bool canUndo() const { return !undoQueue_.empty() && !disabled_; }
    bool canRedo() const { return !redoQueue_.empty() && !disabled_; }
    std::size_t undoCount() const { return undoQueue_.size(); }
    std::size_t redoCount() const { return redoQueue_.size(); }

    // The project was saved: remembers the newest step (none when there is none). Does not notify.
    void mark();
    // Whether the project differs from its last saved state: the newest step is not the one remembered at the
    // save (an empty history counts as saved only when the save was made with an empty history), or an edit
    // was made outside the history since the save.
    bool isChanged() const;
    // For edits written straight to the model (volume, mute, keep-ratio, small preview moves): the project
    // counts as changed until the next save or clearHistory. Does not notify.
    void markEditedOutsideHistory() { editedOutside_ = true; }
    // Forgets every step and the saved state: the project counts as unchanged. Notifies.
    void clearHistory();
    // While disabled (a voice recording runs), undo and redo refuse. Both notify.
    void disable();
    void enable();
    bool isDisabled() const { return disabled_; }

  signals:
    void changed();

  private:
    // A step is compared by identity: the object pushed is the one kept, moved between the two queues and
    // remembered by mark().
    struct Step {
        Changes changes;
    };
    enum class Saved { None, AtStep, Lost };

    ChangeStack() = default;

    static EditProject* runForward(Changes& changes);
    static EditProject* runBackward(Changes& changes);
    static void refreshPreview(EditProject* project);
    void push(std::unique_ptr<Step> step);
    void drop(std::unique_ptr<Step> step);

    std::deque<std::unique_ptr<Step>> undoQueue_;  // oldest first
    std::deque<std::unique_ptr<Step>> redoQueue_;  // next to redo first
    Saved saved_ = Saved::None;
    // The remembered step while saved_ is AtStep; once that step is dropped the state becomes Lost, which
    // matches no step (a new step may reuse the address).
    const Step* savedStep_ = nullptr;
    bool disabled_ = false;
    bool editedOutside_ = false;
};

}  // namespace cutloom
