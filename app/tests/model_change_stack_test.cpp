// The undo stack on its own: step limits, the order of undo and redo, the saved-state rule, disabling, edits
// outside the history, a change that fails halfway, and one stack per thread.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "undo/change_stack.h"

namespace {

using namespace cutloom;

// A value edited by the test's changes; the log records every execute ("+name") and undo ("-name").
struct Document {
    int value = 0;
    std::vector<std::string> log;
};

// Both values are handed in rather than read while running, so a step fits only if it runs when
// the document holds its before value. Running it again gives the same result, which lets redo
// call execute a second time.
class SetValue : public Change {
  public:
    SetValue(Document& document, std::string name, int before, int after, bool failsOnExecute = false)
        : document_(document),
          name_(std::move(name)),
          before_(before),
          after_(after),
          fails_(failsOnExecute) {}
    void execute() override {
        // Throws before the value or the log is touched, so a refused execute leaves nothing that
        // would need an undo.
        if (fails_) throw std::runtime_error("refused");
        document_.value = after_;
        document_.log.push_back("+" + name_);
    }
    void undo() override {
        document_.value = before_;
        document_.log.push_back("-" + name_);
    }

  private:
    // Held by reference, so the document must outlive each step that is still in a history.
    Document& document_;
    std::string name_;
    int before_;
    int after_;
    bool fails_;
};

class ChangeStackTest : public ::testing::Test {
  protected:
    // The stack outlives a single test, so it is emptied and enabled first. The counter is
    // connected last, so that preparing the stack does not add to notified_.
    void SetUp() override {
        stack_.clearHistory();
        stack_.enable();
        QObject::connect(&stack_, &ChangeStack::changed, &context_, [this] { ++notified_; });
    }
    // The steps refer to document_, which dies with the fixture while the stack lives on.
    void TearDown() override { stack_.clearHistory(); }

    // A step setting the value from its current value to value.
    void push(int value) {
        // The current value becomes the step's before value, so pushes chain: push(1) then push(2)
        // gives the steps 0 to 1 and 1 to 2.
        stack_.add(std::make_unique<SetValue>(document_, std::to_string(value), document_.value, value));
    }

    ChangeStack& stack_ = ChangeStack::instance();
    Document document_;
    // The receiver of the connection: when it is destroyed Qt drops the lambda, which holds this.
    QObject context_;
    int notified_ = 0;
};

TEST_F(ChangeStackTest, KeepsTwentyOneStepsAndDropsTheOldest) {
    for (int i = 1; i <= 22; ++i)
        push(i);
    // Push 22 drops the step from 0 to 1. The 21 undos then walk from 22 down to 1, and 0 is out
    // of reach.
    EXPECT_EQ(stack_.undoCount(), 21u);
    int undone = 0;
    while (stack_.canUndo()) {
        stack_.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 21);
    EXPECT_EQ(document_.value, 1) << "the state after the first push, which can no longer be undone";
    EXPECT_EQ(stack_.redoCount(), 21u);
}

TEST_F(ChangeStackTest, UndoRunsAStepBackwardsAndRedoForwards) {
    Document& d = document_;
    ChangeStack::Changes group;
    group.push_back(std::make_unique<SetValue>(d, "a", 0, 1));
    group.push_back(std::make_unique<SetValue>(d, "b", 1, 2));
    group.push_back(std::make_unique<SetValue>(d, "c", 2, 3));
    stack_.addGroup(std::move(group));
    stack_.undo();
    stack_.redo();
    // Undo runs the group last to first, because b's before value is what a left behind; redo runs
    // it first to last.
    EXPECT_EQ(d.log, (std::vector<std::string>{"+a", "+b", "+c", "-c", "-b", "-a", "+a", "+b", "+c"}));
    EXPECT_EQ(d.value, 3);
    // One each for addGroup, undo and redo: a group of three changes notifies once.
    EXPECT_EQ(notified_, 3);
}

TEST_F(ChangeStackTest, APushAfterUndoEndsRedo) {
    push(1);
    push(2);
    stack_.undo();
    EXPECT_TRUE(stack_.canRedo());
    // Made while the value is 1, so this step is 1 to 5 and its undo gives 1, not 2.
    push(5);
    EXPECT_FALSE(stack_.canRedo());
    stack_.undo();
    EXPECT_EQ(document_.value, 1);
}

TEST_F(ChangeStackTest, NothingToDoChangesNothingButStillNotifies) {
    stack_.undo();
    stack_.redo();
    EXPECT_EQ(notified_, 2);
    push(1);
    stack_.disable();
    // Read after disable, so that only the two calls below are counted.
    const int before = notified_;
    stack_.undo();
    stack_.redo();
    EXPECT_EQ(document_.value, 1);
    EXPECT_FALSE(stack_.canUndo());
    EXPECT_EQ(notified_, before + 2);
}

TEST_F(ChangeStackTest, WhileDisabledPushesStillRunAndEmptyRedo) {
    push(1);
    push(2);
    stack_.undo();
    stack_.disable();
    // The value is 1 here, since push(2) was undone. If the empty step were not kept, the second
    // undo at the end would take back push(1) and leave 0.
    stack_.addGroup({});  // an empty list is a step like any other
    push(3);
    EXPECT_EQ(document_.value, 3);
    EXPECT_EQ(stack_.redoCount(), 0u);
    EXPECT_FALSE(stack_.canUndo());
    stack_.enable();
    EXPECT_TRUE(stack_.canUndo());
    stack_.undo();
    stack_.undo();  // the empty step
    EXPECT_EQ(document_.value, 1);
}

TEST_F(ChangeStackTest, SavedStateFollowsTheRememberedStep) {
    EXPECT_FALSE(stack_.isChanged());
    push(1);  // A
    push(2);  // B
    EXPECT_TRUE(stack_.isChanged());
    stack_.mark();
    EXPECT_FALSE(stack_.isChanged());
    // The top step is now A, while B is the remembered one.
    stack_.undo();
    EXPECT_TRUE(stack_.isChanged());
    stack_.redo();
    EXPECT_FALSE(stack_.isChanged());

    // Undoing everything after a save made with steps present.
    stack_.undo();
    // B now waits in redo, so an empty undo side does not count as saved.
    stack_.undo();
    EXPECT_TRUE(stack_.isChanged());
    // A save with every step undone counts until the next push.
    stack_.mark();
    EXPECT_FALSE(stack_.isChanged());
    stack_.redo();
    EXPECT_TRUE(stack_.isChanged());

    stack_.clearHistory();
    EXPECT_FALSE(stack_.isChanged());
    EXPECT_FALSE(stack_.canUndo());
    EXPECT_FALSE(stack_.canRedo());
}

TEST_F(ChangeStackTest, ADroppedSavedStepNeverMatchesAgain) {
    push(1);
    stack_.mark();
    // Steps 20 to 40 stay, so step 1 is long gone. The loop below checks before each undo, and the
    // line after it checks with no step left to undo.
    for (int i = 2; i <= 40; ++i)  // the saved step is trimmed; new steps may reuse its address
        push(i);
    for (int i = 0; i < 21; ++i) {
        EXPECT_TRUE(stack_.isChanged()) << "after " << i << " undos";
        stack_.undo();
    }
    EXPECT_TRUE(stack_.isChanged());

    stack_.clearHistory();
    push(1);
    stack_.mark();
    stack_.undo();
    // The undo side is empty again after the next undo, as it was before the save, yet that must
    // not read as saved.
    push(7);  // the saved step, then in redo, is dropped
    EXPECT_TRUE(stack_.isChanged());
    stack_.undo();
    EXPECT_TRUE(stack_.isChanged());
}

TEST_F(ChangeStackTest, EditsOutsideTheHistoryCountUntilTheNextSave) {
    push(1);
    stack_.mark();
    const int before = notified_;
    stack_.markEditedOutsideHistory();
    EXPECT_EQ(notified_, before);
    EXPECT_TRUE(stack_.isChanged());
    // The saved step leaves the top and returns to it, which alone would read as unchanged; the
    // outside edit has to be remembered apart from the steps.
    stack_.undo();
    stack_.redo();
    EXPECT_TRUE(stack_.isChanged()) << "undo and redo do not take the direct edit back";
    stack_.mark();
    EXPECT_FALSE(stack_.isChanged());
    stack_.markEditedOutsideHistory();
    stack_.clearHistory();
    EXPECT_FALSE(stack_.isChanged()) << "a freshly loaded project is unchanged";
}

TEST_F(ChangeStackTest, AGroupThatFailsHalfwayChangesNothing) {
    push(1);
    ChangeStack::Changes group;
    group.push_back(std::make_unique<SetValue>(document_, "a", 1, 2));
    group.push_back(std::make_unique<SetValue>(document_, "b", 2, 3));
    group.push_back(std::make_unique<SetValue>(document_, "c", 3, 4, true));
    // Drops the "+1" of the first push, so the log shows the group alone.
    document_.log.clear();
    EXPECT_THROW(stack_.addGroup(std::move(group)), std::runtime_error);
    EXPECT_EQ(document_.value, 1);
    // c threw before logging, so it is not undone; b and a are, in reverse. The group is not
    // recorded, and the next undo takes back push(1).
    EXPECT_EQ(document_.log, (std::vector<std::string>{"+a", "+b", "-b", "-a"}));
    EXPECT_EQ(stack_.undoCount(), 1u);
    stack_.undo();
    EXPECT_EQ(document_.value, 0);
}

TEST_F(ChangeStackTest, EachThreadHasItsOwnStack) {
    push(1);
    ChangeStack* other = nullptr;
    // Starts at a value no fresh stack would give, so the 0 below must come from the other thread.
    std::size_t otherSteps = 99;
    std::thread([&] {
        // The other stack is queried on its own thread; after the join only its address is
        // compared.
        other = &ChangeStack::instance();
        otherSteps = other->undoCount();
    }).join();
    EXPECT_NE(other, &stack_);
    EXPECT_EQ(otherSteps, 0u);
    EXPECT_EQ(stack_.undoCount(), 1u);
}

}  // namespace
