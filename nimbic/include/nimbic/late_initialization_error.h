#pragma once

#include <stdexcept>
#include <string>

namespace nimbic {

// A per-thread binding value read before this thread set it (the lookup function of a table before
// NimbicCore::ensureInitialized, or the plug-in entry), or a write-once value set a second time (a second
// ensureInitialized on one thread). field() names the value: "_lookup", "setTexturePtr".
class LateInitializationError : public std::logic_error {
  public:
    enum class Kind { NotInitialized, AlreadyInitialized };

    LateInitializationError(std::string field, Kind kind);

    const std::string& field() const noexcept { return field_; }
    Kind kind() const noexcept { return kind_; }

  private:
    std::string field_;
    Kind kind_;
};

}  // namespace nimbic
