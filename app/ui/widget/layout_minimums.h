#pragma once

#include <QSize>

namespace cutloom {

// The main window layout's fixed measures and the smallest sizes its regions can be dragged to.
struct LayoutMinimums {
    static constexpr int kMenuStripHeight = 38;
    static constexpr int kHandleWidth = 4;
    static constexpr int kEditToolbarHeight = 52;
    static constexpr int kLeftWidth = 580;
    static constexpr int kPreviewWidth = 440;
    static constexpr int kUpperHeight = 440;
    static constexpr int kLowerHeight = 220;

    int leftWidth = kLeftWidth;
    int previewWidth = kPreviewWidth;
    int upperHeight = kUpperHeight;
    int lowerHeight = kLowerHeight;

    // The minimums for a layout of this size (the window's content). Where a pair does not fit beside its
    // divider (the heights need 38 + 440 + 4 + 220 = 702 px, more than the window's smallest 640), both are
    // scaled down by the same factor, so the window's minimum size stays reachable and every region keeps
    // its proportion.
    static LayoutMinimums forSize(QSize layoutSize);
};

}  // namespace cutloom
