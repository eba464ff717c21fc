#pragma once

#include <QRgb>

namespace cutloom::control_colors {

// The inks of the shared controls, matching the pictures of the asset bundle (assets/icons/icons.txt).
inline constexpr QRgb kInk = 0xff333333;             // dark grey text
inline constexpr QRgb kGrey = 0xff999999;            // disabled text, idle outlines (153, 153, 153)
inline constexpr QRgb kLightGrey = 0xffbbbbbb;       // disabled labels, lighter text
inline constexpr QRgb kDisabledBorder = 0xffededed;  // a disabled box's border (237, 237, 237)
inline constexpr QRgb kBlue = 0xff009fff;            // hover, press, current, values
inline constexpr QRgb kDarkBlue = 0xff0077cc;        // pressed
inline constexpr QRgb kLightBlue = 0xffd6eeff;       // selected or hovered picture buttons
inline constexpr QRgb kMutedBlue = 0xffa6dbff;       // the inactive look's filled track
inline constexpr QRgb kTrack = 0xffd8d8d8;           // unfilled track, progress track
inline constexpr QRgb kLightTrack = 0xffeeeeee;      // the inactive look's unfilled track
inline constexpr QRgb kBar = 0xfff2f2f2;             // a dialog's button bar
inline constexpr QRgb kHairline = 0xffdcdcdc;        // thin grey borders of bars and lists
inline constexpr QRgb kRow = 0xfff5f5f5;             // a list row at rest
inline constexpr QRgb kMenu = 0xfffafafa;            // the ground of a scrolling drop-down list
inline constexpr QRgb kCloseRed = 0xffe81123;        // a hovered close button

}  // namespace cutloom::control_colors
