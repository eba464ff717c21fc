/*
 * Turns pointer events on the canvas into selecting, moving, stretching and rotating scene items.
 * Hovering finds the handle under the pointer and keeps its item, id, anchor and aspect ratio; a
 * press keeps the start position, and each move then chooses between rotating, stretching and
 * dragging from that state. The first step of a gesture fills one of three optional start values,
 * and the release turns the filled one into changes for the undo stack. A handle is therefore only
 * grabbed if a hover found it before the press.
 */
#include "ui/widget/preview/preview_pointer.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_track.h"
#include "drawable/item_limits.h"
#include "nimbic/gs_item_ffi.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/preview/preview_geometry.h"
#include "undo/change_stack.h"
#include "undo/item_property_change.h"

namespace cutloom {
namespace {

using nimbic::GsItem;
using nimbic::Offset;
using nimbic::Size;
using preview::ItemGeometry;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kDoubleClickMs = 500;
constexpr double kDoubleClickDistance = 50;
constexpr double kSmallestRecordedMove = 2;

bool isSelected(const GsItem& item) {
    return nimbic::GsItemFFI::gsItemIsSelected(nimbic::Address(item.handle()));
}
bool isSelectable(const GsItem& item) {
    return nimbic::GsItemFFI::gsItemIsSelectable(nimbic::Address(item.handle()));
}
bool isHoverable(const GsItem& item) {
    return nimbic::GsItemFFI::gsItemIsHoverable(nimbic::Address(item.handle()));
}
ItemGeometry geometryOf(const GsItem& item) {
    return {item.pos(), item.size(), item.rotation()};
}
bool hasPoint(const GsItem& item, Offset p) {
    return preview::containsPoint(geometryOf(item), p);
}

std::int64_t systemNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

PreviewPointer::PreviewPointer(EditProject& project, TrackViewportModel& viewport, Hooks hooks)
    : project_(project), viewport_(viewport), hooks_(std::move(hooks)) {
    // The clock gets a default here. The hooks notifyRealTime and setCursor are called without a
    // test, so the owner must supply both; view and showMenu may be empty.
    if (!hooks_.now) hooks_.now = systemNow;
}

PreviewPointer::~PreviewPointer() = default;

double PreviewPointer::previewScale() const {
    const nimbic::GsView* view = hooks_.view ? hooks_.view() : nullptr;
    // Scale 1 without a view keeps the divisions by it defined.
    return view ? view->previewScale() : 1;
}

Offset PreviewPointer::viewPosToScenePos(Offset canvasPos) const {
    const nimbic::GsView* view = hooks_.view ? hooks_.view() : nullptr;
    if (!view) return {};
    const Offset offset = view->previewOffset();
    const double scale = view->previewScale();
    // The offset is in view pixels, so it is added before dividing: canvas (100, 50) with offset
    // (-400, -300) and scale 0.5 is scene (-600, -500).
    return {(canvasPos.x + offset.x) / scale, (canvasPos.y + offset.y) / scale};
}

Size PreviewPointer::viewSizeToSceneSize(Size size) const {
    const nimbic::GsView* view = hooks_.view ? hooks_.view() : nullptr;
    if (!view) return {};
    const double scale = view->previewScale();
    return {size.width / scale, size.height / scale};
}

void PreviewPointer::hover(Offset canvasPos) {
    hooks_.notifyRealTime();
    const Offset p = viewPosToScenePos(canvasPos);
    std::vector<GsItem> items = project_.gsScene().items();
    int hovered = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const GsItem& item = items[static_cast<std::size_t>(i)];
        // A later match overwrites an earlier one, so the last item in the scene's order is
        // hovered. Selected items are passed over.
        if (item.isVisible() && isHoverable(item) && !isSelected(item) && hasPoint(item, p)) hovered = i;
    }
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        items[static_cast<std::size_t>(i)].setHovered(i == hovered);
    // Lets go of these item references before findHandleAtPos fetches its own list.
    items.clear();
    findHandleAtPos(p);
    hooks_.setCursor(handleId_ != 0 ? Cursor::Precise : Cursor::Default);
}

void PreviewPointer::findHandleAtPos(Offset p) {
    const nimbic::GsView* view = hooks_.view ? hooks_.view() : nullptr;
    // Without a view the last handle found stays as it was.
    if (!view) return;
    handleItem_.reset();
    handleId_ = 0;
    const double scale = view->previewScale();
    std::vector<GsItem> items = project_.gsScene().items();
    for (GsItem& item : items) {
        if (!isSelected(item)) continue;
        const int id = preview::hitHandle(geometryOf(item), p, scale);
        if (id == 0) continue;
        // When several selected items have a handle here, the last one wins. Item and id are set
        // together, so a non-zero id comes with an item.
        handleItem_ = std::move(item);
        handleId_ = id;
    }
    if (!handleItem_) return;
    const ItemGeometry geometry = geometryOf(*handleItem_);
    // Taken once, before the gesture: stretching changes the item at each step, and an anchor or
    // ratio read again each time would drift with the rounding.
    anchorPos_ = preview::anchorPosition(geometry, handleId_);
    aspectRatio_ = geometry.size.width / geometry.size.height;
}

bool PreviewPointer::selectedAtPos(Offset p) const {
    for (const GsItem& item : project_.gsScene().items())
        if (isSelected(item) && hasPoint(item, p)) return true;
    return false;
}

void PreviewPointer::press(Offset canvasPos, Button buttons) {
    isRightDown_ = buttons == Button::Secondary;
    // Any other combination leaves a gesture in progress untouched. Adding the primary button to a
    // held secondary one also clears isRightDown_, so no menu follows.
    if (buttons != Button::Primary) return;
    hooks_.notifyRealTime();
    const Offset p = viewPosToScenePos(canvasPos);
    isMouseDown_ = true;
    isPressOnSelected_ = selectedAtPos(p);
    pressPos_ = p;
    movedOffset_ = {};
    // recordGesture tells the kind of gesture by which of these three is filled, so none may be
    // left from an earlier one.
    moveStartPositions_.reset();
    stretchStartRect_.reset();
    rotateStartAngle_.reset();
}

void PreviewPointer::move(Offset canvasPos) {
    if (!isMouseDown_) return;
    hooks_.notifyRealTime();
    const Offset p = viewPosToScenePos(canvasPos);
    // The first move of a press that began off the selection selects what is under the pointer, so
    // one gesture can both select and drag.
    if (!isMoved_ && !isPressOnSelected_ && handleId_ == 0) {
        processClick(p);
        isPressOnSelected_ = selectedAtPos(p);
    }
    if (handleId_ == preview::kHandleRotate) {
        // Read before rotateItem changes the angle, and only once, because undo needs the angle
        // from before the gesture.
        if (!rotateStartAngle_ && handleItem_) rotateStartAngle_ = handleItem_->rotation();
        rotateItem(p);
    } else if (handleId_ != 0) {
        stretchItem(p);
    } else if (isPressOnSelected_) {
        hooks_.setCursor(Cursor::Move);
        moveItems(p);
    }
    // Set by any move, however small, and it keeps release from treating the gesture as a click.
    isMoved_ = true;
}

void PreviewPointer::moveItems(Offset p) {
    // Measured from the press rather than from the last event, so a snap does not lose pointer
    // travel. With a centre at x = -30 and a reach of 10, 25 px of travel snaps it to 0 with a
    // step of 30; at 28 px the wanted -2 is snapped back to 0; at 45 px the wanted 15 frees it,
    // and it stands at 15, just as without a snap.
    const Offset wanted{p.x - pressPos_.x - movedOffset_.x, p.y - pressPos_.y - movedOffset_.y};
    const Offset step = snapItemMovement(wanted);
    movedOffset_ = {movedOffset_.x + step.x, movedOffset_.y + step.y};
    std::vector<std::pair<GsItem, Offset>> positions;
    for (GsItem& item : project_.gsScene().items()) {
        if (!isSelected(item)) continue;
        const Offset at = item.pos();
        item.setPos(ItemLimits::position({at.x + step.x, at.y + step.y}));
        positions.emplace_back(std::move(item), at);
    }
    // Only the first step's list is kept, since later ones hold positions from the middle of the
    // drag.
    if (!moveStartPositions_) moveStartPositions_ = std::move(positions);
}

Offset PreviewPointer::snapItemMovement(Offset wanted) {
    const nimbic::GsView* view = hooks_.view ? hooks_.view() : nullptr;
    const double scale = previewScale();
    Offset guide{kNaN, kNaN};
    Offset step = wanted;
    // The first selected item alone decides the snap; the others take the same step and keep their
    // distances to it.
    for (const GsItem& item : project_.gsScene().items()) {
        if (!isSelected(item)) continue;
        const Offset at = item.pos();
        const preview::Snap snap =
            preview::getSnapOffset({at.x + wanted.x, at.y + wanted.y}, item.size(), project_.gsScene().size(),
                                   item.rotation(), 10 / scale);
        step = {wanted.x + snap.correction.x, wanted.y + snap.correction.y};
        guide = snap.guide;
        break;
    }
    if (view) {
        // Scene distances become view pixels here. NaN stays NaN when multiplied, which clears the
        // guide of an axis that did not snap.
        view->setClampX(guide.x * scale);
        view->setClampY(guide.y * scale);
    }
    return step;
}

void PreviewPointer::stretchItem(Offset p) {
    if (!handleItem_) return;
    const ItemGeometry geometry = geometryOf(*handleItem_);
    if (!stretchStartRect_) stretchStartRect_ = Rect{geometry.pos, geometry.size};
    Size size = preview::stretchSize(geometry, handleId_, p, aspectRatio_);
    if (const auto slice = project_.findSliceByGsItem(*handleItem_)) {
        if (const auto* text = dynamic_cast<const EditTextSlice*>(slice.get())) {
            // A text box may not become smaller than its text. Each side is raised on its own, so
            // a corner drag can leave the aspect ratio at this limit.
            const Size measured =
                EditTextSlice::measureSize(text->contextText(), text->fontFamily(), text->italic(),
                                           text->fontSize() * EditTextSlice::kDensity);
            size.width = std::max(size.width, std::round(measured.width));
            size.height = std::max(size.height, std::round(measured.height));
        }
    }
    size = ItemLimits::size(size);  // no larger than a project file holds
    // Worked out from the limited size; with the size before the limits the anchor would shift.
    handleItem_->setPos(
        ItemLimits::position(preview::calcStretchPos(anchorPos_, size, geometry.rotation, handleId_)));
    handleItem_->setSize(size);
}

void PreviewPointer::rotateItem(Offset p) {
    if (!handleItem_) return;
    handleItem_->setRotation(preview::rotationFor(handleItem_->pos(), p));
}

void PreviewPointer::processClick(Offset p) {
    std::vector<GsItem> items = project_.gsScene().items();
    GsItem* candidate = nullptr;
    for (GsItem& item : items) {
        if (!item.isVisible() || !isSelectable(item)) continue;
        if (hasPoint(item, p)) {
            // The last match in the scene's order wins, and the earlier candidate loses its
            // selection. The candidate points into items, so that list must outlive the loops
            // below.
            if (candidate) candidate->setSelected(false);
            candidate = &item;
        } else {
            item.setSelected(false);
        }
    }
    for (const std::shared_ptr<EditTrack>& track : project_.tracks()) {
        for (const std::shared_ptr<EditSlice>& slice : track->slices()) {
            const nimbic::GsItem* own = slice->gsItem();
            // Compared by handle, because the slice has a GsItem object of its own. Without a
            // candidate every slice is deselected.
            const bool select = candidate && own && own->handle() == candidate->handle();
            slice->setSelected(select);
            // A click moves editing over to another slice only if one is already being edited; it
            // does not start editing by itself.
            if (select && viewport_.editingSlice() && viewport_.editingSlice() != slice)
                viewport_.setEditingSlice(slice);
        }
    }
    project_.trackNotifier().update();
}

void PreviewPointer::release(Offset canvasPos) {
    if (isRightDown_) {
        isRightDown_ = false;
        openMenuAt(canvasPos);
        return;
    }
    if (!isMouseDown_) return;
    hooks_.notifyRealTime();
    const Offset p = viewPosToScenePos(canvasPos);
    // A press on a handle leaves the selection alone even if the pointer never moved.
    if (!isMoved_ && handleId_ == 0) processClick(p);

    const std::int64_t now = hooks_.now();
    // Both clicks are measured at their release and in canvas pixels, so the zoom has no
    // influence. Releases 400 ms and 30 px apart count; exactly 500 ms or 50 px does not.
    const bool doubleClick = now - lastClickTime_ < kDoubleClickMs &&
                             std::abs(canvasPos.x - lastClickPos_.x) < kDoubleClickDistance &&
                             std::abs(canvasPos.y - lastClickPos_.y) < kDoubleClickDistance;
    lastClickTime_ = now;
    lastClickPos_ = canvasPos;
    if (doubleClick && !viewport_.editingSlice()) {
        // Read after processClick, so the slice just clicked is the one opened.
        const std::vector<std::shared_ptr<EditSlice>> selected = project_.selectedSlices();
        if (!selected.empty()) viewport_.setEditingSlice(selected.front());
    }

    isMouseDown_ = false;
    isMoved_ = false;
    hooks_.setCursor(handleId_ != 0 ? Cursor::Precise : Cursor::Default);
    recordGesture();
    hideGuides();
    project_.previewNotifier().update();
}

void PreviewPointer::recordGesture() {
    ChangeStack& stack = ChangeStack::instance();
    // The handle stays the same while a button is held, so at most one of the three start values
    // is filled.
    if (moveStartPositions_) {
        auto positions = std::move(*moveStartPositions_);
        moveStartPositions_.reset();
        // Length in scene pixels: a drag by (1, 1) is about 1.4 and goes unrecorded, one by (2, 1)
        // is about 2.2 and is recorded.
        if (std::hypot(movedOffset_.x, movedOffset_.y) > kSmallestRecordedMove) {
            ChangeStack::Changes changes;
            for (const auto& [item, before] : positions)
                if (auto slice = project_.findSliceByGsItem(item))
                    changes.push_back(std::make_unique<PositionChange>(std::move(slice), before, item.pos()));
            stack.addGroup(std::move(changes));
        } else if (movedOffset_.x != 0 || movedOffset_.y != 0) {
            // The items stay where the small drag put them, outside the history: the project must still
            // count as changed, or closing would lose the move.
            stack.markEditedOutsideHistory();
        }
    } else if (stretchStartRect_) {
        // Unlike a move, a stretch or rotation is recorded however small it is.
        const Rect start = *stretchStartRect_;
        stretchStartRect_.reset();
        if (handleItem_)
            if (auto slice = project_.findSliceByGsItem(*handleItem_)) {
                ChangeStack::Changes changes;
                changes.push_back(std::make_unique<PositionChange>(slice, start.centre, handleItem_->pos()));
                changes.push_back(std::make_unique<SizeChange>(slice, start.size, handleItem_->size()));
                // Grouped so that one undo brings back the centre and the size together.
                stack.addGroup(std::move(changes));
            }
    } else if (rotateStartAngle_) {
        const double start = *rotateStartAngle_;
        rotateStartAngle_.reset();
        if (handleItem_)
            if (auto slice = project_.findSliceByGsItem(*handleItem_))
                stack.add(std::make_unique<RotateChange>(slice, start, handleItem_->rotation()));
    }
}

void PreviewPointer::hideGuides() const {
    const nimbic::GsView* view = hooks_.view ? hooks_.view() : nullptr;
    if (!view) return;
    view->setClampX(kNaN);
    view->setClampY(kNaN);
}

void PreviewPointer::openMenuAt(Offset canvasPos) {
    const Offset p = viewPosToScenePos(canvasPos);
    std::vector<GsItem> items = project_.gsScene().items();
    const GsItem* chosen = nullptr;
    for (const GsItem& item : items) {
        if (!isSelectable(item) || !item.isVisible() || !hasPoint(item, p)) continue;
        // A selected item ends the search, so the menu acts on the selection even where other
        // items overlap it.
        if (isSelected(item)) {
            chosen = &item;
            break;
        }
        chosen = &item;  // the last one under the pointer unless a selected one comes
    }
    if (!chosen) return;
    if (auto slice = project_.findSliceByGsItem(*chosen))
        if (hooks_.showMenu) hooks_.showMenu(canvasPos, slice);
}

}  // namespace cutloom
