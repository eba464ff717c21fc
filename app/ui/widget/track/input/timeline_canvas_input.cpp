/*
 * Translates Qt mouse, key and drag events into plain values for three controllers that hold the
 * editing logic. Pointer events go to the gestures, keys to the actions, which find their targets
 * in the same gestures object, and drags to the drop controller. All three are built with one
 * completed set of services, so a request raised in a controller, such as opening the menu, comes
 * back to a method here. A press and a release each end by copying the gestures' touch mode to the
 * canvas.
 */
#include "ui/widget/track/input/timeline_canvas_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>

#include "l10n.h"
#include "ui/view_model/draggable_edit_resource.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/track/canvas/timeline_widget.h"
#include "ui/widget/track/input/input_playback.h"
#include "ui/widget/track/input/timeline_actions.h"
#include "ui/widget/track/input/timeline_context_menu.h"
#include "ui/widget/track/input/timeline_drop_controller.h"
#include "ui/widget/track/input/timeline_gesture_controller.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"

namespace cutloom {

namespace {

CanvasPoint canvasPoint(QPointF point) {
    return CanvasPoint{point.x(), point.y()};
}

// The mask holds the buttons that are down once the event has happened, because
// QMouseEvent::buttons() leaves out the one just released. Releasing the only held button
// therefore gives 0, and holding left and right together gives primary | secondary.
PointerEvent pointerEvent(const QMouseEvent& event) {
    unsigned buttons = 0;
    if (event.buttons() & Qt::LeftButton) buttons |= static_cast<unsigned>(PointerButton::primary);
    if (event.buttons() & Qt::RightButton) buttons |= static_cast<unsigned>(PointerButton::secondary);
    if (event.buttons() & Qt::MiddleButton) buttons |= static_cast<unsigned>(PointerButton::middle);
    // Mouse is the fallback for a missing device and for device types not tested below. A touchpad
    // counts as touch, like a touch screen.
    PointerKind kind = PointerKind::mouse;
    if (const QPointingDevice* device = event.pointingDevice()) {
        if (device->type() == QInputDevice::DeviceType::TouchScreen ||
            device->type() == QInputDevice::DeviceType::TouchPad)
            kind = PointerKind::touch;
        else if (device->type() == QInputDevice::DeviceType::Stylus)
            kind = PointerKind::pen;
    }
    return PointerEvent{canvasPoint(event.position()), buttons, kind};
}

// Qt key codes do not depend on letter case, so c and Shift+C both arrive as Key_C. Keys without a
// case of their own become `other` and are still passed to the actions, which decide whether they
// are taken.
TimelineKey timelineKey(int key) {
    switch (key) {
        case Qt::Key_Delete:
            return TimelineKey::deleteKey;
        case Qt::Key_Backspace:
            return TimelineKey::backspace;
        case Qt::Key_C:
            return TimelineKey::c;
        case Qt::Key_V:
            return TimelineKey::v;
        case Qt::Key_B:
            return TimelineKey::b;
        default:
            return TimelineKey::other;
    }
}

}  // namespace

// The order matters: the actions keep a reference to the gestures, so the gestures are created
// first, and because the members are destroyed in reverse order of declaration they also go last.
TimelineCanvasInput::TimelineCanvasInput(TimelineWidget& canvas, Options options)
    : QObject(&canvas), canvas_(canvas), options_(std::move(options)) {
    // Works on a copy: options_.services keeps its empty fields, and only the controllers see the
    // defaults.
    const TimelineInputServices services = completed(options_.services);
    gestures_ = std::make_unique<TimelineGestureController>(
        canvas_.project(), canvas_.viewport(), canvas_.tempEditModel(), canvas_.facts(), services);
    drops_ = std::make_unique<TimelineDropController>(canvas_.project(), canvas_.viewport(),
                                                      canvas_.tempEditModel(), services);
    actions_ = std::make_unique<TimelineActions>(canvas_.project(), canvas_.viewport(), *gestures_, services);
    // Attached only once all three controllers exist, since the handlers and the event filter
    // dereference them without a check.
    canvas_.setInputHandler(this);
    qApp->installEventFilter(this);
}

// Runs while the canvas deletes its children, after its own part is gone: the canvas is not touched.
TimelineCanvasInput::~TimelineCanvasInput() {
    // Has to happen while gestures_ is still alive, as eventFilter uses it for each Control key
    // event of the application.
    qApp->removeEventFilter(this);
}

// Fills only the callbacks the caller left empty. Two of the defaults capture `this`, so the
// returned services must not be called after this object is gone.
TimelineInputServices TimelineCanvasInput::completed(TimelineInputServices services) {
    // The canvas reports its presses to the track area itself.
    if (!services.openContextMenu) services.openContextMenu = [this](CanvasPoint point) { openMenu(point); };
    if (!services.showNoFileTips)
        services.showNoFileTips = [this](MissingMediaKind kind) { showNoFileTips(kind); };
    if (!services.storeThumbnail)
        services.storeThumbnail = [](const QString& path, const QByteArray& thumbnail) {
            // Bytes that do not decode give a null image, which is not inserted, so the cache
            // keeps whatever it had for that path.
            const QImage image = QImage::fromData(thumbnail);
            if (!image.isNull()) VideoThumbnailManager::imageCache().insert(path, image);
        };
    return services;
}

// Called after the gestures have handled an event; reading the mode earlier would hand the canvas
// the state from before it.
void TimelineCanvasInput::syncTouchMode() {
    canvas_.setTouchMode(gestures_->touchMode());
}

bool TimelineCanvasInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Each window's event arrives once more through its focus widget's parents; the state is idempotent.
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat())
            gestures_->setControlDown(event->type() == QEvent::KeyPress);
    }
    // The base implementation returns false, so the key goes on to its receiver, and the canvas
    // can still get the same event in keyPress.
    return QObject::eventFilter(watched, event);
}

// Focus is taken first because Qt sends key events to the focus widget: without it, Delete or the
// letter keys would not reach keyPress after a click on a slice.
void TimelineCanvasInput::mousePress(QMouseEvent& event) {
    canvas_.setFocus(Qt::MouseFocusReason);
    gestures_->press(pointerEvent(event));
    syncTouchMode();
    event.accept();
}

void TimelineCanvasInput::mouseDoubleClick(QMouseEvent& event) {
    // The second press of a double click: the gestures tell double presses apart by their own clock.
    mousePress(event);
}

// With no button down the pointer only hovers and its position is enough; with a button held the
// gestures also need the mask and the pointer kind.
void TimelineCanvasInput::mouseMove(QMouseEvent& event) {
    if (event.buttons() == Qt::NoButton)
        gestures_->hover(canvasPoint(event.position()));
    else
        gestures_->move(pointerEvent(event));
    event.accept();
}

void TimelineCanvasInput::mouseRelease(QMouseEvent& event) {
    gestures_->release(pointerEvent(event));
    syncTouchMode();
    event.accept();
}

// Entering counts as a hover at the entry point, so the hover state is up to date before the first
// move.
void TimelineCanvasInput::enter(QEnterEvent& event) {
    gestures_->hover(canvasPoint(event.position()));
}

void TimelineCanvasInput::leave(QEvent&) {
    gestures_->exit();
}

// A key that is not taken leaves the event ignored, and Qt then offers it to the parent widget.
void TimelineCanvasInput::keyPress(QKeyEvent& event) {
    const bool taken = actions_->keyDown(timelineKey(event.key()),
                                         event.isAutoRepeat() ? KeyRepeat::autoRepeat : KeyRepeat::first);
    event.setAccepted(taken);
}

void TimelineCanvasInput::contextMenu(QContextMenuEvent& event) {
    // The menu opens at the release of the secondary press, not here.
    event.accept();
}

// A missing resourceOf and foreign mime data both end as a null resource, and the drag is refused;
// Qt then sends this widget no moves for it. An accepted drag is treated as a first move at once,
// so feedback does not wait for the pointer to move again.
void TimelineCanvasInput::dragEnter(QDragEnterEvent& event) {
    const DraggedResource dragged =
        options_.resourceOf ? options_.resourceOf(event.mimeData()) : DraggedResource{};
    if (!dragged.resource) {
        event.ignore();
        return;
    }
    event.acceptProposedAction();
    // The controller works with the top-left of the drag image, not the pointer: a pointer at
    // (200, 80) holding the image at (30, 10) gives (170, 70).
    drops_->dragOver(*dragged.resource, canvasPoint(event.position() - dragged.grabOffset));
}

// The resource is looked up again for each event; nothing about the drag is kept in this class
// between calls.
void TimelineCanvasInput::dragMove(QDragMoveEvent& event) {
    const DraggedResource dragged =
        options_.resourceOf ? options_.resourceOf(event.mimeData()) : DraggedResource{};
    if (!dragged.resource) {
        event.ignore();
        return;
    }
    event.acceptProposedAction();
    drops_->dragOver(*dragged.resource, canvasPoint(event.position() - dragged.grabOffset));
}

void TimelineCanvasInput::dragLeave(QDragLeaveEvent&) {
    drops_->dragLeave();
}

void TimelineCanvasInput::drop(QDropEvent& event) {
    const DraggedResource dragged =
        options_.resourceOf ? options_.resourceOf(event.mimeData()) : DraggedResource{};
    if (!dragged.resource) {
        event.ignore();
        return;
    }
    event.acceptProposedAction();
    // The drop target's corner: the dragged image's top-left, the pointer less the held point.
    drops_->drop(*dragged.resource, canvasPoint(event.position() - dragged.grabOffset));
}

// Entries are built at each opening, so they reflect the gestures' state at this press. Playback
// is stopped before that. The point is in canvas coordinates while popup() expects global ones,
// and popup() returns at once, leaving the menu to delete itself.
void TimelineCanvasInput::openMenu(CanvasPoint point) {
    stopTimelinePlayback(options_.services, canvas_.project(), StopCursor::TakePlayedPosition);
    QMenu* menu = makeTimelineContextMenu(
        timelineContextMenuEntries(intl::S::of(&canvas_), *gestures_, *actions_), &canvas_);
    menu->popup(canvas_.mapToGlobal(QPointF(point.x, point.y).toPoint()));
}

// Any kind other than image or audio is named as video. The box belongs to the canvas's window and
// frees itself on closing, so no pointer to it is kept.
void TimelineCanvasInput::showNoFileTips(MissingMediaKind kind) {
    const intl::S& s = intl::S::of(&canvas_);
    const QString name = kind == MissingMediaKind::image   ? s.image()
                         : kind == MissingMediaKind::audio ? s.audio()
                                                           : s.video();
    MessageDialog::Options options{QSize(300, 140),
                                   s.hint(),
                                   s.materialInvail(name),
                                   {{s.confirm(), 0}},
                                   MessageDialog::ButtonAlignment::End};
    auto* box = new MessageDialog(options, canvas_.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();  // the drop does not wait for it
}

}  // namespace cutloom
