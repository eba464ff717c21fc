#pragma once

#include <functional>
#include <utility>

namespace tolk {

// Scope guard: calls its callable once when the scope ends. The callable must not throw.
class Defer {
  public:
    explicit Defer(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~Defer() {
        if (fn_) fn_();
    }
    Defer(const Defer&) = delete;
    Defer& operator=(const Defer&) = delete;

  private:
    std::function<void()> fn_;
};

}  // namespace tolk
