// The input attached to an offscreen timeline canvas, driven by Qt events with the clock moved by hand: drags
// by time and distance through the widget, Qt's double-click event as a second press, secondary presses and
// the menu's place, Control held anywhere in the application, keys with auto-repeat, and drops whose point
// is the dragged image's corner.
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "drawable/edit_transition_slice.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/track/canvas/timeline_widget.h"
#include "ui/widget/track/input/timeline_canvas_input.h"
#include "ui/widget/track/input/timeline_gesture_controller.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui_timeline_support.h"

namespace cutloom {
namespace {

using namespace timelinetest;

// Drives a canvas and the input attached to it with synthetic Qt events, then checks what changed
// in the project, the viewport, the canvas's edit state and the recorded callbacks. Events are
// sent synchronously, so a result can be checked on the next line. Time enters the input only
// through the fixture's clock, which stands still unless a test advances it; gestures judged by
// elapsed time therefore need the clock moved between the events, and separate clicks need it
// moved past the double-press interval.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

// The canvas is a child of the base fixture's root widget, which deletes it, so both pointers here
// are plain observers.
class CanvasInputTest : public WidgetFixture {
  protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The base set-up can skip the test, and what follows needs the project it would have
        // made.
        if (IsSkipped()) return;
        TimelineWidget::Options options;
        options.painters = services();
        options.facts = &facts_;
        // Touch reports are recorded from the canvas's own option, not from the input's services,
        // so they prove the whole way from the Qt event through the input to the canvas's owner.
        options.onTouchChanged = [this](bool pressed) { touches_.push_back(pressed); };
        canvas_ = new TimelineWidget(*project(), viewport_, std::move(options), &root_);
        canvas_->resize(600, 200);
        TimelineCanvasInput::Options input;
        input.services.now = [this] { return clock_; };
        input.services.openContextMenu = [this](CanvasPoint point) { menus_.push_back(point); };
        // Ignores the mime data and reads the two members at the time of the call, so a test can
        // choose or clear the dragged resource after set-up.
        input.resourceOf = [this](const QMimeData*) { return DraggedResource{dragged_, grab_}; };
        input_ = new TimelineCanvasInput(*canvas_, std::move(input));
    }

    // At the default 25.6 px per second and no scroll, 6000 ms gives 153.6 px.
    double x(std::int64_t time) const {
        return timeToX(time, viewport_.pixelsPerSecond(), viewport_.offsetX());
    }
    // Carries no modifier flags, even for the Control key itself, so the input has to learn of
    // Control from the press and release events.
    void sendKey(QWidget& to, QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(&to, &event);
    }

    TimelineWidget* canvas_ = nullptr;
    TimelineCanvasInput* input_ = nullptr;  // owned by the canvas
    std::int64_t clock_ = 50000;
    std::vector<bool> touches_;
    std::vector<CanvasPoint> menus_;
    std::shared_ptr<DraggableEditResource> dragged_;
    QPointF grab_;
};

// One drag: the clock's advance between press and move, the horizontal distance in pixels, and
// whether the slice should move.
struct WidgetDragCase {
    const char* name;
    std::int64_t ms;
    double dx;
    bool moves;
};

class WidgetDrag : public CanvasInputTest, public ::testing::WithParamInterface<WidgetDragCase> {};

TEST_P(WidgetDrag, ThePointerMovesTheSliceOnlyPastTheThresholds) {
    const WidgetDragCase& c = GetParam();
    auto slice = put(EditTrackType::video, modeltest::probe("s", EditSliceType::video, 4000, 4000));
    // The middle of the slice, which spans 4000 to 8000 ms, so the press takes its body and not an
    // edge.
    const QPointF from(x(6000), 20);
    press(*canvas_, from);
    EXPECT_EQ(canvas_->touchMode(), TouchMode::center) << "the canvas paints the press's mode";
    EXPECT_TRUE(canvas_->tempEditModel().isEditing);
    clock_ += c.ms;
    moveTo(*canvas_, from + QPointF(c.dx, 0));
    release(*canvas_, from + QPointF(c.dx, 0));
    // Checks only that the start changed, not where it landed: 49 px is about 1914 ms before any
    // rounding or snapping.
    EXPECT_EQ(slice->start() != 4000, c.moves);
    EXPECT_EQ(canvas_->touchMode(), TouchMode::none);
    EXPECT_EQ(touches_, (std::vector<bool>{true, false}));
    // A drag below the thresholds must leave no empty step in the undo history.
    EXPECT_EQ(ChangeStack::instance().undoCount(), c.moves ? 1u : 0u);
}

// Either threshold is enough by itself, and both are inclusive: 49 px is too short at 299 ms but
// moves the slice at 300 ms, while 50 px moves it after only 10 ms.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetDrag,
                         ::testing::Values(WidgetDragCase{"Early", 299, 49, false},
                                           WidgetDragCase{"Late", 300, 49, true},
                                           WidgetDragCase{"Far", 10, 50, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasInputTest, QtsDoubleClickIsASecondPressJudgedByTheClock) {
    auto slice = put(EditTrackType::video, modeltest::probe("s", EditSliceType::video, 0, 10000));
    const QPointF at(x(3000), 20);
    // The slow pair comes first and must not open the slice for editing, although Qt calls its
    // second press a double click; the pair 100 ms apart must.
    for (const std::int64_t gap : {600, 100}) {
        viewport_.setEditingSlice(nullptr);
        click(*canvas_, at);
        clock_ += gap;
        // Qt sends this event in place of the second ordinary press, so an input that handled only
        // presses would miss it.
        sendMouse(*canvas_, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        release(*canvas_, at);
        EXPECT_EQ(viewport_.editingSlice() == slice, gap < 500) << gap;
        // Keeps the next round's first click from pairing with this round's last press.
        clock_ += 1000;
    }
}

TEST_F(CanvasInputTest, ASecondaryPressOpensTheMenuAtItsReleaseAndReportsNoTouch) {
    put(EditTrackType::video, modeltest::probe("s", EditSliceType::video, 0, 10000));
    press(*canvas_, QPointF(x(3000), 20), Qt::RightButton);
    EXPECT_TRUE(menus_.empty());
    // Released 5 px right and 2 px below the press, so the menu's point shows which of the two was
    // used.
    release(*canvas_, QPointF(x(3000) + 5, 22), Qt::RightButton);
    ASSERT_EQ(menus_.size(), 1u);
    EXPECT_EQ(menus_[0], (CanvasPoint{x(3000) + 5, 22}));
    EXPECT_TRUE(touches_.empty());
    EXPECT_NE(input_->gestures().menuSlice(), nullptr);
}

TEST_F(CanvasInputTest, ControlHeldAnywhereMakesAClickAddToTheSelection) {
    auto a = put(EditTrackType::video, modeltest::probe("a", EditSliceType::video, 0, 2000));
    auto b = put(EditTrackType::video, modeltest::probe("b", EditSliceType::video, 4000, 2000));
    click(*canvas_, QPointF(x(1000), 20));
    clock_ += 1000;
    // A separate top-level widget, unrelated to the canvas, so the canvas is never the receiver of
    // these Control events.
    QWidget elsewhere;
    sendKey(elsewhere, QEvent::KeyPress, Qt::Key_Control);
    EXPECT_TRUE(input_->gestures().isControlDown());
    // The click itself carries no modifier, so only the remembered Control state can keep the
    // first slice selected.
    click(*canvas_, QPointF(x(5000), 20));
    EXPECT_TRUE(a->selected() && b->selected());
    sendKey(elsewhere, QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_FALSE(input_->gestures().isControlDown());
    clock_ += 1000;
    // 9000 ms lies beyond the second slice's end at 6000, so this is a plain click on empty
    // canvas, which clears the selection.
    click(*canvas_, QPointF(x(9000), 20));
    EXPECT_FALSE(a->selected() || b->selected());
}

TEST_F(CanvasInputTest, KeysActOnTheFirstKeyDownOnly) {
    auto a = put(EditTrackType::video, modeltest::probe("a", EditSliceType::video, 0, 2000));
    click(*canvas_, QPointF(x(1000), 20));
    sendKey(*canvas_, QEvent::KeyPress, Qt::Key_C);
    EXPECT_EQ(viewport_.copiedSlice(), a);
    // Puts the cursor beyond the copied slice's end at 2000 ms before pasting.
    project()->setPreviewPts(3000);
    sendKey(*canvas_, QEvent::KeyPress, Qt::Key_V);
    sendKey(*canvas_, QEvent::KeyPress, Qt::Key_V, true);
    sendKey(*canvas_, QEvent::KeyPress, Qt::Key_V, true);
    sendKey(*canvas_, QEvent::KeyRelease, Qt::Key_V);
    // The original and one paste; acting on the two auto-repeats as well would give four.
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 2u);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    QApplication::sendEvent(canvas_, &other);
    EXPECT_FALSE(other.isAccepted()) << "other keys pass on";
}

// The pointer is at (150, 17) and the grab offset is (40, 12), which puts the corner at (110, 5).
TEST_F(CanvasInputTest, ADropLandsAtTheDraggedImagesCornerNotAtThePointer) {
    put(EditTrackType::video, modeltest::probe("a", EditSliceType::video, 0, 5000));
    put(EditTrackType::video, modeltest::probe("b", EditSliceType::video, 5000, 5000));
    dragged_ = std::make_shared<TransitionData>(QStringLiteral("Fade"), QStringLiteral("clip_banding"));
    grab_ = QPointF(40, 12);
    QMimeData data;
    // The image's corner at (110, 5): its box (y 22 to 39) lies over the joint at 128 px.
    const QPointF pointer = QPointF(110, 5) + grab_;
    QDragEnterEvent enter(pointer.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas_, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(canvas_->tempEditModel().dragPosition, (CanvasPoint{110, 22}));
    QDropEvent drop(pointer, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas_, &drop);
    ASSERT_EQ(project()->transitions().size(), 1u);
    // The transition is centred on the joint: 4000 plus half of 2000 is 5000 ms, where the first
    // slice ends and the second begins.
    EXPECT_EQ(project()->transitions().front()->start(), 4000);
    EXPECT_EQ(project()->transitions().front()->duration(), 2000);

    dragged_.reset();  // a drag of something else is refused
    QDragEnterEvent foreign(pointer.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas_, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
}

}  // namespace
}  // namespace cutloom
