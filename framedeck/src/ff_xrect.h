#pragma once

#include <cstdint>

#include "ff_range.h"
#include "framedeck_api.h"

namespace ff {

// A band over a time range and a vertical span; h below 1 counts as empty.
struct FRAMEDECK_API XRect {
    Range rg;
    int32_t y = 0;
    int32_t h = 0;

    bool operator==(const XRect& o) const;
    bool operator!=(const XRect& o) const;
    // The band covering both; an empty band gives the other one.
    XRect operator|(const XRect& o) const;
    // Writes "{rg:..., y:..,h=..}"; buf must hold kTextSize bytes.
    char* toString(char* buf) const;
    static constexpr int kTextSize = Range::kTextSize + 40;
};

}  // namespace ff
