#pragma once

#include <cstdint>

#include <QString>

#include "drawable/edit_text_slice.h"
#include "undo/property_change.h"

namespace cutloom {

// The values of a subtitle (subtitle panel). Each draws the picture again; the border's and the outline's
// colour and width only while the border (outline) is on, since they show nowhere else: switching it on
// later draws with them.
using TextContentChange =
    PropertyChange<EditTextSlice, QString, &EditTextSlice::setContextText, Rerender::Always>;
using TextAlphaChange = PropertyChange<EditTextSlice, int, &EditTextSlice::setTextAlpha, Rerender::Always>;
using BackgroundAlphaChange =
    PropertyChange<EditTextSlice, int, &EditTextSlice::setDefaultBackgroundAlpha, Rerender::Always>;
using EnableBorderChange =
    PropertyChange<EditTextSlice, bool, &EditTextSlice::setEnableBorder, Rerender::Always>;
using EnableOutlineChange =
    PropertyChange<EditTextSlice, bool, &EditTextSlice::setEnableOutline, Rerender::Always>;
using BorderColorChange =
    PropertyChange<EditTextSlice, std::uint32_t, &EditTextSlice::setBorderColor, Rerender::WhileBorder>;
using BorderWidthChange =
    PropertyChange<EditTextSlice, int, &EditTextSlice::setBorderWidth, Rerender::WhileBorder>;
using OutlineColorChange =
    PropertyChange<EditTextSlice, std::uint32_t, &EditTextSlice::setOutlineColor, Rerender::WhileOutline>;
using OutlineWidthChange =
    PropertyChange<EditTextSlice, int, &EditTextSlice::setOutlineWidth, Rerender::WhileOutline>;
using OutlineAlphaChange =
    PropertyChange<EditTextSlice, int, &EditTextSlice::setOutlineAlpha, Rerender::WhileOutline>;

}  // namespace cutloom
