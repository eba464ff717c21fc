/*
 * Compares, merges and prints bands; the merge sets empty bands aside first, so that they cannot
 * stretch the result.
 */
#include "ff_xrect.h"

#include <algorithm>
#include <cstdio>

namespace ff {

namespace {

bool is_empty(const XRect& r) {
    if (r.h < 1 || r.rg.start.den == 0 || r.rg.end.den == 0) return true;
    // Only an end before the start is empty here; a range of zero length still counts as a band.
    return r.rg.end - r.rg.start < Rational{0, 1};
}

}  // namespace

bool XRect::operator==(const XRect& o) const {
    return y == o.y && h == o.h && rg == o.rg;
}
bool XRect::operator!=(const XRect& o) const {
    return !(*this == o);
}

XRect XRect::operator|(const XRect& o) const {
    if (is_empty(*this)) return o;
    if (is_empty(o)) return *this;
    XRect r;
    r.rg = rg | o.rg;
    r.y = std::min(y, o.y);
    // 64-bit sums: y + h of two 32-bit values may not fit.
    const int64_t bottom = std::max(int64_t{y} + h, int64_t{o.y} + o.h);
    // Bands y=10, h=20 and y=50, h=10 reach bottom 60 and give h=50, gap included.
    r.h = static_cast<int32_t>(bottom - r.y);
    return r;
}

char* XRect::toString(char* buf) const {
    char a[Range::kTextSize];
    std::snprintf(buf, kTextSize, "{rg:%s, y:%d,h=%d}", rg.toString(a), y, h);
    return buf;
}

}  // namespace ff
