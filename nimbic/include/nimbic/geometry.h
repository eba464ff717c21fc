#pragma once

namespace nimbic {

// Two reals as the wrappers answer and take them: a position (item centres, preview offsets) and a size.
struct Offset {
    double x = 0;
    double y = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace nimbic
