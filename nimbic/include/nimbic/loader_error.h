#pragma once

#include <stdexcept>
#include <string>

namespace nimbic {

// The dynamic loader's refusal: a library that cannot be opened, or a C function the library does not
// export. what() carries the loader's own text.
class LoaderError : public std::runtime_error {
  public:
    explicit LoaderError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace nimbic
