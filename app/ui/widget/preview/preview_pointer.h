#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nimbic/geometry.h"
#include "nimbic/gs_item.h"

namespace nimbic {
class GsView;
}

namespace cutloom {

class EditProject;
class EditSlice;
class TrackViewportModel;

// The pointer rules of the preview canvas: hover, handles, click selection, double click, moving with
// snapping, stretching, rotating, and one undo step per finished gesture. Works directly on the media core's
// scene items while the pointer moves; every handler reads the items afresh. Positions given to it are in the
// canvas area's logical pixels, the unit the view is sized in. UI thread only.
class PreviewPointer {
  public:
    enum class Cursor { Default, Precise, Move };
    struct Hooks {
        // The canvas's view, or null while there is none.
        std::function<const nimbic::GsView*()> view;
        // Quick redraws of the preview thread before each handler's work.
        std::function<void()> notifyRealTime;
        std::function<void(Cursor)> setCursor;
        // A secondary click on an item owned by a slice: its menu at the given canvas position.
        std::function<void(nimbic::Offset canvasPos, const std::shared_ptr<EditSlice>& slice)> showMenu;
        // Milliseconds since the epoch (replaceable for tests).
        std::function<std::int64_t()> now;
    };
    enum class Button { Primary, Secondary, Other };

    PreviewPointer(EditProject& project, TrackViewportModel& viewport, Hooks hooks);
    ~PreviewPointer();

    void hover(nimbic::Offset canvasPos);
    // buttons: what is held after the press (exactly the primary, exactly the secondary, or anything else).
    void press(nimbic::Offset canvasPos, Button buttons);
    void move(nimbic::Offset canvasPos);
    void release(nimbic::Offset canvasPos);

    // Canvas position to scene position and view pixels to scene pixels; (0, 0) without a view.
    nimbic::Offset viewPosToScenePos(nimbic::Offset canvasPos) const;
    nimbic::Size viewSizeToSceneSize(nimbic::Size size) const;

    int handleId() const { return handleId_; }
    nimbic::Offset anchorPos() const { return anchorPos_; }
    double aspectRatio() const { return aspectRatio_; }
    bool isMouseDown() const { return isMouseDown_; }

  private:
    double previewScale() const;
    bool selectedAtPos(nimbic::Offset p) const;
    void findHandleAtPos(nimbic::Offset p);
    void processClick(nimbic::Offset p);
    void moveItems(nimbic::Offset p);
    nimbic::Offset snapItemMovement(nimbic::Offset wanted);
    void stretchItem(nimbic::Offset p);
    void rotateItem(nimbic::Offset p);
    void openMenuAt(nimbic::Offset canvasPos);
    void recordGesture();
    void hideGuides() const;

    EditProject& project_;
    TrackViewportModel& viewport_;
    Hooks hooks_;

    bool isMouseDown_ = false;
    bool isMoved_ = false;
    bool isPressOnSelected_ = false;
    nimbic::Offset pressPos_;
    nimbic::Offset movedOffset_;
    std::optional<nimbic::GsItem> handleItem_;  // one reference of its own, released when replaced
    int handleId_ = 0;
    nimbic::Offset anchorPos_;
    double aspectRatio_ = 1;
    // Positions before the drag; holds one reference per item until dropped.
    std::optional<std::vector<std::pair<nimbic::GsItem, nimbic::Offset>>> moveStartPositions_;
    struct Rect {
        nimbic::Offset centre;
        nimbic::Size size;
    };
    std::optional<Rect> stretchStartRect_;
    std::optional<double> rotateStartAngle_;
    bool isRightDown_ = false;
    std::int64_t lastClickTime_ = 0;
    nimbic::Offset lastClickPos_;
};

}  // namespace cutloom
