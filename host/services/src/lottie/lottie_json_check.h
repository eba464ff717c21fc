#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// One pass over untrusted animation JSON before rlottie parses it. rlottie's parser recurses once per
// nesting level, and its loader multiplies small files into large trees: each precomposition layer builds
// its own copy of the referenced asset's layers (assets may reference assets), each repeater copies the
// items before it, and embedded pictures are decoded at their declared size. Files that would grow that way
// are refused here, as are files that are not well-formed JSON.
class LottieJsonCheck {
  public:
    struct Limits {
        int maxNesting = 128;                    // objects and arrays inside one another
        double maxItems = 100'000;               // layers and shape items rlottie builds, copies included
        std::int64_t maxImagePixels = 32 << 20;  // all embedded pictures together
    };

    // True when the text is one well-formed JSON value within the limits, whose pictures are all embedded
    // PNG or JPEG data (rlottie would read any other picture from a path the file names).
    static bool acceptable(std::string_view json, const Limits& limits);
    static bool acceptable(std::string_view json) { return acceptable(json, Limits{}); }
};

}  // namespace host
