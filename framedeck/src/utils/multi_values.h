#pragma once

#include <string>

#include "framedeck_api.h"

namespace tolk {

// Abstract base of the two value containers (ValueArray, ValueMap).
class FRAMEDECK_API MultiValues {
  public:
    virtual ~MultiValues();
    // The compact text form ("{list:N}..." or "{map:N}...").
    virtual std::string write() const = 0;
    // Parses the text form; `used` receives the characters consumed.
    virtual bool read(const char* text, int* used) = 0;
    // A new deep copy of the container; the caller owns it.
    virtual MultiValues* clone() const = 0;
    virtual bool readJson(const char* text, int* used) = 0;
    virtual std::string writeJson(bool pretty, int indent) const = 0;
};

}  // namespace tolk
