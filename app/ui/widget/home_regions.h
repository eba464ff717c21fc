#pragma once

#include <functional>

class QWidget;

namespace cutloom {

class EditorContext;
class EditSlice;

// What the main window's left panel shows: the resource pane, or the property panel of the slice under edit.
enum class LeftPane { Resources, Video, Image, Subtitle, Audio, Transition };

// The panel for the slice under edit (none: the resource pane): video, image (pictures and stickers), text,
// audio or music (both the audio panel), transition; a slice of no known kind keeps the resource pane.
LeftPane leftPaneFor(const EditSlice* editingSlice);

// The widgets of the main window's regions, each made by the screen that owns it. A region whose maker is
// empty stays an empty placeholder. Makers are called with the editor and the region's parent; the layout
// owns what they make and deletes it when the region is rebuilt: the preview on every switch between the
// normal layout and the maximised preview, the left panel when its kind changes and, on return from the
// maximised preview, the left panel, the edit toolbar and the track area as well.
struct HomeRegions {
    using Maker = std::function<QWidget*(EditorContext& editor, QWidget* parent)>;

    Maker menuBar;       // in the 38 px strip across the top, in both layouts
    Maker preview;       // the preview canvas with its player toolbar
    Maker resourcePane;  // the left panel while no slice is under edit
    // The property panel of a slice kind (never asked for LeftPane::Resources).
    std::function<QWidget*(EditorContext& editor, LeftPane panel, QWidget* parent)> editPanel;
    Maker editToolbar;  // 52 px high, above the track area
    Maker trackArea;    // the rest of the lower region
};

}  // namespace cutloom
