#pragma once

#include <stdexcept>
#include <string>

namespace cutloom {

// A project file that cannot be read or written: damaged, outside the limits of what the editor opens, or
// holding a value the format cannot carry. The message names what was wrong, for the error box and the log.
class WorksError : public std::runtime_error {
  public:
    explicit WorksError(const std::string& message) : std::runtime_error(message) {}
};

// An opening stopped before it ended (the window closes): nothing of the open project was touched.
class WorksCancelled : public WorksError {
  public:
    WorksCancelled() : WorksError("the opening was stopped") {}
};

}  // namespace cutloom
