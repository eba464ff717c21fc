#pragma once

#include <functional>
#include <string>

namespace nimbic::detail {

// The symbol-lookup function of one opened library: the address of a named C function, or a LoaderError.
using LookupFunction = std::function<void*(const char* symbol)>;

// One resolved C function: the lookup it came from, its name and its address, resolved at construction.
// A failed resolution throws (LoaderError) and leaves nothing behind, so the next use tries again.
class NativeDetailBase {
  public:
    NativeDetailBase(LookupFunction lookup, const char* symbol)
        : lookup_(std::move(lookup)), symbol_(symbol), address_(lookup_(symbol)) {}

    const LookupFunction& lookup() const { return lookup_; }
    const std::string& symbol() const { return symbol_; }
    void* address() const { return address_; }

  private:
    LookupFunction lookup_;
    std::string symbol_;
    void* address_;
};

// The same with the native signature Fn (the exported prototype).
template <typename Fn>
class NativeDetail : public NativeDetailBase {
  public:
    using NativeDetailBase::NativeDetailBase;
    Fn* function() const { return reinterpret_cast<Fn*>(address()); }
};

}  // namespace nimbic::detail
