#include "ui/widget/layout_minimums.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace cutloom {
namespace {

// The pair scaled down (rounding down) until it fits the space; unchanged when it fits.
std::pair<int, int> fitted(int first, int second, int space) {
    space = std::max(space, 0);
    if (first + second <= space) return {first, second};
    const double factor = static_cast<double>(space) / (first + second);
    return {static_cast<int>(first * factor), static_cast<int>(second * factor)};
}

}  // namespace

LayoutMinimums LayoutMinimums::forSize(QSize layoutSize) {
    LayoutMinimums minimums;
    std::tie(minimums.leftWidth, minimums.previewWidth) =
        fitted(kLeftWidth, kPreviewWidth, layoutSize.width() - kHandleWidth);
    std::tie(minimums.upperHeight, minimums.lowerHeight) =
        fitted(kUpperHeight, kLowerHeight, layoutSize.height() - kMenuStripHeight - kHandleWidth);
    return minimums;
}

}  // namespace cutloom
