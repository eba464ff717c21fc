#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace nimbic {

// A native address as the binding passes it: made from a 64-bit integer handle (what the wrappers and the
// channels hold) or from a pointer. 0 is the null address, which stands for an absent object.
class Address {
  public:
    constexpr Address() noexcept = default;
    constexpr Address(std::nullptr_t) noexcept {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) constexpr Address(I value) noexcept
        : value_(static_cast<std::uint64_t>(value)) {}
    Address(const volatile void* pointer) noexcept : value_(reinterpret_cast<std::uintptr_t>(pointer)) {}

    // The address as the wrappers hold it.
    constexpr std::int64_t value() const noexcept { return static_cast<std::int64_t>(value_); }
    void* pointer() const noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value_)); }
    template <typename T>
    T* as() const noexcept {
        return static_cast<T*>(pointer());
    }
    constexpr bool isNull() const noexcept { return value_ == 0; }

    friend constexpr bool operator==(Address, Address) noexcept = default;

  private:
    std::uint64_t value_ = 0;
};

}  // namespace nimbic
