#pragma once

#include <memory>
#include <utility>

#include "undo/change.h"

namespace cutloom {

class EditTextSlice;

// When a text slice draws its picture again after one of its values changed.
enum class Rerender { Never, Always, WhileBorder, WhileOutline };

// Starts the text slice's new picture (not awaited) when the rule asks for one: always, or only while its
// border (outline) is switched on, since those values show nowhere else.
void rerenderText(EditTextSlice& slice, Rerender rule);

// One value of a slice changed through the slice's own setter, so that the setter's side effects (constant
// buffers rewritten, item crop set, transition item's program set) happen in both directions; a text value
// then re-renders by the rule. execute writes the value after, undo the value before.
template <typename Target, typename Value, auto Setter, Rerender Rule = Rerender::Never>
class PropertyChange : public Change {
  public:
    PropertyChange(std::shared_ptr<Target> target, Value before, Value after)
        : target_(std::move(target)), before_(std::move(before)), after_(std::move(after)) {}

    void execute() override { apply(after_); }
    void undo() override { apply(before_); }

    const std::shared_ptr<Target>& target() const { return target_; }
    const Value& before() const { return before_; }
    const Value& after() const { return after_; }

  private:
    void apply(const Value& value) {
        ((*target_).*Setter)(value);
        if constexpr (Rule != Rerender::Never) rerenderText(*target_, Rule);
    }

    std::shared_ptr<Target> target_;
    Value before_;
    Value after_;
};

}  // namespace cutloom
