#include "ui/widget/edit/crop_frame_region.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "drawable/edit_graphics_slice.h"
#include "undo/change_stack.h"
#include "undo/graphics_property_changes.h"

namespace cutloom {
namespace {

const QColor kOutline(255, 140, 0);
const QColor kHandle(255, 190, 110);

}  // namespace

CropFrameRegion::CropFrameRegion(std::shared_ptr<EditGraphicsSlice> slice,
                                 std::function<void()> notifyRealTime, QWidget* parent)
    : QWidget(parent), slice_(std::move(slice)), notifyRealTime_(std::move(notifyRealTime)) {
    setObjectName(QStringLiteral("cropFrame"));
    setMouseTracking(true);
    connect(&ChangeStack::instance(), &ChangeStack::changed, this, &CropFrameRegion::onHistoryStep);
}

CropFrameRegion::~CropFrameRegion() {
    disconnect(&ChangeStack::instance(), nullptr, this, nullptr);
}

QSizeF CropFrameRegion::origin() const {
    const nimbic::Size size = slice_->originSize();
    return {size.width, size.height};
}

QRectF CropFrameRegion::frame() const {
    return crop_geometry::paintRect(QSizeF(size()), origin(), slice_->cropRect());
}

void CropFrameRegion::notifyRealTime() const {
    if (notifyRealTime_) notifyRealTime_();
}

void CropFrameRegion::setCursorShape(Cursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    switch (cursor) {
        case Cursor::Precise:
            setCursor(Qt::CrossCursor);
            break;
        case Cursor::Move:
            setCursor(Qt::SizeAllCursor);
            break;
        case Cursor::Default:
            unsetCursor();
            break;
    }
}

void CropFrameRegion::findHandleAt(QPointF p) {
    const std::optional<crop_geometry::Handle> handle = crop_geometry::handleAt(p, frame());
    drag_.handle = handle.value_or(crop_geometry::Handle{});
}

void CropFrameRegion::onHistoryStep() {
    if (!pressed_ || slice_->cropRect() == written_) return;
    // The step replaced the crop this drag wrote: what the drag did so far is the step's to undo or redo now,
    // and the rest of the drag starts anew at the pointer, from the crop and its frame as they are.
    pressCrop_ = slice_->cropRect();
    written_ = pressCrop_;
    moved_ = false;
    drag_.press = pointer_;
    drag_.applied = {};
    if (drag_.handle.id != 0) {
        const QRectF shown = frame();
        drag_.handle.point = crop_geometry::handlePoint(drag_.handle.id, shown);
        drag_.handle.anchor = crop_geometry::anchorPoint(drag_.handle.id, shown);
    }
    update();
}

void CropFrameRegion::paintEvent(QPaintEvent*) {
    const QRectF shown = frame();
    if (shown.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kOutline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(shown);
    for (const int id : crop_geometry::kHitOrder)
        painter.fillRect(crop_geometry::handleSquare(id, shown), kHandle);
}

void CropFrameRegion::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (!pressed_) {
        findHandleAt(p);
        setCursorShape(drag_.handle.id != 0 ? Cursor::Precise : Cursor::Default);
        return;
    }
    const QRectF shown = frame();
    pointer_ = p;
    if (!moved_ && drag_.handle.id == 0 && !inside_) inside_ = shown.contains(p);
    if (drag_.handle.id != 0) {
        written_ = crop_geometry::stretchRect(p, QSizeF(size()), origin(), slice_->cropRect(), drag_);
        slice_->setCropRect(written_);
        update();
    } else if (inside_) {
        setCursorShape(Cursor::Move);
        written_ = crop_geometry::moveRect(p, shown, QSizeF(size()), origin(), slice_->cropRect(), drag_);
        slice_->setCropRect(written_);
        update();
    }
    moved_ = true;
    notifyRealTime();
}

void CropFrameRegion::mousePressEvent(QMouseEvent* event) {
    // Exactly the primary button; a second button during a drag is ignored as well.
    if (event->buttons() != Qt::LeftButton || pressed_ || !crop_geometry::takesDrags(QSizeF(size()))) return;
    const QPointF p = event->position();
    // The handle under the press: the hover before it found the same one, unless there was none (a press
    // that no pointer movement preceded).
    findHandleAt(p);
    pressed_ = true;
    inside_ = frame().contains(p);
    drag_.press = p;
    drag_.applied = {};
    pointer_ = p;
    pressCrop_ = slice_->cropRect();
    written_ = pressCrop_;
}

void CropFrameRegion::commitPending() {
    if (!pressed_) return;
    pressed_ = false;
    if (std::exchange(moved_, false)) {
        // Executing it writes the current rectangle once more.
        ChangeStack::instance().add(std::make_unique<CropChange>(slice_, pressCrop_, slice_->cropRect()));
    }
}

void CropFrameRegion::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    commitPending();
    setCursorShape(drag_.handle.id != 0 ? Cursor::Precise : Cursor::Default);
    notifyRealTime();
    update();
}

}  // namespace cutloom
