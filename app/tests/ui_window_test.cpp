// The real main window with a project of every slice kind, driven by keys and clicks in the orders a user
// meets them: every shell shortcut from every widget that can hold the keyboard (the maximised preview's F5
// among them, which replaces the widget the key is delivered to), the property panel of a slice that leaves
// the project by any path, a transition deleted while the cursor is inside it (the preview keeps its
// picture), and the last track at the window's minimum size.
#include <QMenu>

#include "ui/widget/track/logic/track_rows.h"
#include "ui_window_support.h"

namespace {

using namespace windowtest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_window"));

enum class Owner { None, MaterialTile, Timeline, PanelNameField, PreviewArea };

const char* nameOf(Owner owner) {
    switch (owner) {
        case Owner::None:
            return "nothing";
        case Owner::MaterialTile:
            return "a material tile";
        case Owner::Timeline:
            return "the timeline";
        case Owner::PanelNameField:
            return "a panel's name field";
        case Owner::PreviewArea:
            return "the preview";
    }
    return "?";
}

class Window : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openEveryKind();
    }

    // Puts the keyboard focus where a user's click would: the first material tile, the timeline canvas, the
    // name field of the first video's panel, the preview. Answers the widget that has it.
    QWidget* focusOn(Owner owner) {
        TrackViewportModel& viewport = editor().viewport();
        const bool panel = owner == Owner::PanelNameField;
        viewport.setEditingSlice(panel ? sliceOn(EditTrackType::video, 0) : nullptr);
        EXPECT_TRUE(waitUntil([&] {
            return home().leftPane() == (panel ? LeftPane::Video : LeftPane::Resources) &&
                   !home().showsMaximizedPreview();
        }));
        switch (owner) {
            case Owner::None:
                if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
                return nullptr;
            case Owner::MaterialTile: {
                auto* tiles = home().leftPanel()->findChild<MaterialList*>();
                EXPECT_NE(tiles, nullptr);
                if (!tiles) return nullptr;
                EXPECT_TRUE(waitUntil([&] { return tiles->isVisible() && !tiles->materials().empty(); }));
                QTest::mouseClick(tiles, Qt::LeftButton, {}, tiles->tileRect(0).center().toPoint());
                return tiles;
            }
            case Owner::Timeline:
                tracks()->canvas().setFocus(Qt::MouseFocusReason);
                return &tracks()->canvas();
            case Owner::PanelNameField: {
                auto* field = home().leftPanel()->findChild<QLineEdit*>(QStringLiteral("nameField"));
                EXPECT_NE(field, nullptr);
                if (field) field->setFocus(Qt::MouseFocusReason);
                return field;
            }
            case Owner::PreviewArea:
                preview()->canvasArea()->setFocusPolicy(Qt::ClickFocus);
                preview()->canvasArea()->setFocus(Qt::MouseFocusReason);
                return preview()->canvasArea();
        }
        return nullptr;
    }

    // A key as the platform delivers it: to the focus widget (the window when none), through the
    // application's filters.
    void key(int code, Qt::KeyboardModifiers modifiers = {}) {
        if (!QApplication::activeWindow()) {
            // A popup that closed leaves no window active on the offscreen platform; a user's key goes to
            // the editor's window again.
            window_.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        }
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_EQ(target->window(), &window_) << "the key would not reach the editor";
        QTest::keyClick(target, static_cast<Qt::Key>(code), modifiers);
    }

    // Lets a cursor refresh in progress end: its visibility step would hide what the test looks for.
    void settleRefresh() {
        ASSERT_TRUE(waitUntil([&] { return !project().isRefreshing(); }));
        QTest::qWait(100);
    }

    bool editorWhole() {
        return application_ && application_->home() && home().preview() != nullptr &&
               (home().showsMaximizedPreview() || (home().leftPanel() && tracks()));
    }
};

// F5 and back from each widget that holds the keyboard, then every other shortcut of the shell from each.
TEST_F(Window, EveryShellShortcutFromEveryFocusOwner) {
    const Owner owners[] = {Owner::MaterialTile, Owner::Timeline, Owner::PanelNameField, Owner::PreviewArea,
                            Owner::None};
    for (const Owner owner : owners) {
        SCOPED_TRACE(nameOf(owner));
        QWidget* focused = focusOn(owner);
        ASSERT_EQ(QApplication::focusWidget(), focused) << "the focus is not where the user put it";
        key(Qt::Key_F5);
        ASSERT_TRUE(waitUntil([&] { return home().showsMaximizedPreview(); })) << "F5 did not maximise";
        ASSERT_TRUE(waitUntil([&] { return preview()->view() != nullptr; }, 20s));
        key(Qt::Key_F5);
        ASSERT_TRUE(waitUntil([&] { return !home().showsMaximizedPreview() && editorWhole(); }))
            << "F5 did not restore";
    }
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Press presses[] = {{Qt::Key_Z, Qt::ControlModifier},
                             {Qt::Key_Y, Qt::ControlModifier},
                             {Qt::Key_Right, {}},
                             {Qt::Key_Left, {}},
                             {Qt::Key_Space, {}},
                             {Qt::Key_Space, {}},
                             {Qt::Key_Return, Qt::ControlModifier},
                             {Qt::Key_Space, {}},
                             {Qt::Key_S, Qt::ControlModifier},
                             {Qt::Key_Shift, Qt::ShiftModifier},
                             {Qt::Key_F5, {}},
                             {Qt::Key_F5, {}}};
    // A step for Control+Z and Control+Y to act on: the picture moved one second on.
    const std::shared_ptr<EditSlice> still = sliceOn(EditTrackType::image, 4000);
    ASSERT_TRUE(still);
    ChangeStack::instance().add(std::make_unique<SlicePtsChange>(project(), still, 4000, 5000));
    for (const Owner owner : owners) {
        SCOPED_TRACE(nameOf(owner));
        for (const Press& press : presses) {
            SCOPED_TRACE(press.key);
            if (!home().showsMaximizedPreview()) focusOn(owner);  // else the key goes where the focus went
            key(press.key, press.modifiers);
            QTest::qWait(20);
            ASSERT_TRUE(editorWhole());
        }
        ASSERT_TRUE(waitUntil([&] { return !home().showsMaximizedPreview() && editorWhole(); }));
        ASSERT_TRUE(runStep(options_.services.playback.stop(editor())));
    }
    EXPECT_EQ(still->start(), 5000) << "Control+Z and Control+Y came in pairs";
}

// The slice under edit leaves the project (its deletion on the timeline or in the preview, the undo of its
// addition with the focus in its panel, the deletion of a transition's slice while the transition's panel is
// open, the deletion with the crop tab open): the panel closes, the resource pane returns, and the gone
// slice holds no decoder.
TEST_F(Window, ThePanelOfASliceThatLeavesTheProjectCloses) {
    enum class Path {
        TimelineDelete,
        PreviewDelete,
        UndoOfItsAddition,
        TransitionsSliceDeleted,
        CropTabOpen
    };
    struct Case {
        const char* what;
        Path path;
        LeftPane pane;
    };
    const Case cases[] = {
        {"timeline Delete", Path::TimelineDelete, LeftPane::Video},
        {"the preview's delete", Path::PreviewDelete, LeftPane::Image},
        {"Control+Z of its addition", Path::UndoOfItsAddition, LeftPane::Image},
        {"its transition's slice deleted", Path::TransitionsSliceDeleted, LeftPane::Transition},
        {"deleted with the crop tab open", Path::CropTabOpen, LeftPane::Video}};
    ChangeStack& stack = ChangeStack::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t steps = stack.undoCount();
        std::shared_ptr<EditSlice> target = c.pane == LeftPane::Video ? sliceOn(EditTrackType::video, kJoin)
                                            : c.pane == LeftPane::Transition
                                                ? sliceOn(EditTrackType::video, 0)
                                                : sliceOn(EditTrackType::image, 4000);
        if (c.path == Path::UndoOfItsAddition) {
            std::unique_ptr<AddSliceChange> add =
                project().addSliceToTrack(project().getTypeTracks(EditTrackType::image).front(),
                                          *editor().resources().materials().at(2));
            target = add->slice();
            target->setStart(7000);
            target->setDuration(500);
            stack.add(std::move(add));
        }
        std::shared_ptr<EditSlice> edited = c.path == Path::TransitionsSliceDeleted ? transition() : target;
        ASSERT_TRUE(target && edited);
        editor().viewport().setEditingSlice(edited);
        ASSERT_TRUE(waitUntil([&] { return home().leftPane() == c.pane; }));
        const QPointer<QWidget> panel = home().leftPanel();
        if (c.path == Path::CropTabOpen) {
            auto* media = qobject_cast<MediaPanel*>(panel.data());
            ASSERT_NE(media, nullptr);
            media->selectTab(MediaPanel::Tab::Crop);
            ASSERT_TRUE(waitUntil([&] { return media->page()->findChild<QWidget*>("cropBox") != nullptr; }));
        }
        project().unSelectedAll();
        target->setSelected(true);
        switch (c.path) {
            case Path::TimelineDelete:
            case Path::TransitionsSliceDeleted:
            case Path::CropTabOpen:
                tracks()->canvas().setFocus(Qt::MouseFocusReason);
                key(Qt::Key_Delete);
                break;
            case Path::PreviewDelete:
                preview()->deleteSelectedSlice(target);
                break;
            case Path::UndoOfItsAddition: {
                // From a widget of the panel itself that lets Control+Z through (not a text field).
                QWidget* holder = nullptr;
                for (QWidget* child : panel->findChildren<QWidget*>())
                    if ((child->focusPolicy() & Qt::ClickFocus) && !qobject_cast<QLineEdit*>(child) &&
                        !qobject_cast<QAbstractSpinBox*>(child) && child->isVisible())
                        holder = child;
                if (holder) holder->setFocus(Qt::MouseFocusReason);
                key(Qt::Key_Z, Qt::ControlModifier);
                break;
            }
        }
        ASSERT_FALSE(project().holds(*target)) << "the slice is still in the project";
        EXPECT_TRUE(waitUntil([&] { return home().leftPane() == LeftPane::Resources; }))
            << "the panel of a slice that left the project stayed open";
        EXPECT_EQ(panel, nullptr);
        EXPECT_EQ(editor().viewport().editingSlice(), nullptr);
        QTest::qWait(100);
        if (auto* video = dynamic_cast<EditVideoSlice*>(target.get())) {
            EXPECT_FALSE(video->holdsVideoDecoder()) << "a decoder of the gone slice is open";
        }
        // Back as it was for the next case.
        while (stack.undoCount() > steps)
            stack.undo();
        if (c.path == Path::UndoOfItsAddition) stack.undo();
        ASSERT_TRUE(c.path == Path::UndoOfItsAddition || project().holds(*target));
    }
}

// A transition deleted while the cursor is inside it (picked on the timeline and Delete, the entry of its
// menu, the preview's delete of its right slice), and each undone: the preview shows a picture throughout.
TEST_F(Window, DeletingATransitionUnderTheCursorLeavesThePreviewDrawn) {
    project().setPreviewPts(1900);  // the first video under the transition
    ASSERT_TRUE(waitUntil([&] { return !dark(previewCentre()); }, 20s)) << "no picture at all";
    TimelineWidget& canvas = tracks()->canvas();
    const auto onMark = [&] {
        const double pps = editor().viewport().pixelsPerSecond();
        return QPoint(static_cast<int>(1900 * pps / 1000 - editor().viewport().offsetX()),
                      static_cast<int>(18 - editor().viewport().offsetY()));
    };
    enum class Path { DeleteKey, MenuEntry, PreviewDelete };
    for (const Path path : {Path::DeleteKey, Path::MenuEntry, Path::PreviewDelete}) {
        SCOPED_TRACE(static_cast<int>(path));
        ASSERT_EQ(project().transitions().size(), 1u);
        switch (path) {
            case Path::DeleteKey:
            case Path::MenuEntry: {
                // A secondary press on the mark picks the transition (a primary one picks its slice).
                QTest::mouseClick(&canvas, Qt::RightButton, {}, onMark());
                QMenu* menu = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
                }));
                ASSERT_EQ(menu->actions().size(), 2) << "edit and delete of the transition";
                // The press's own cursor refresh ends first (it would show the slices again by itself).
                settleRefresh();
                if (path == Path::MenuEntry) menu->actions().at(1)->trigger();
                menu->close();
                if (path == Path::DeleteKey) key(Qt::Key_Delete);
                break;
            }
            case Path::PreviewDelete: {
                const std::shared_ptr<EditSlice> right = sliceOn(EditTrackType::video, kJoin);
                project().unSelectedAll();
                right->setSelected(true);
                settleRefresh();
                preview()->deleteSelectedSlice(right);
                break;
            }
        }
        ASSERT_TRUE(project().transitions().empty()) << "the transition is still there";
        EXPECT_EQ(project().previewPts(), 1900);
        EXPECT_TRUE(previewStaysDrawn()) << "black after the delete";
        settleRefresh();
        key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(project().transitions().size(), 1u);
        EXPECT_TRUE(previewStaysDrawn()) << "black after the undo";
    }
}

// At the window's minimum size the last track scrolls fully into view above the horizontal bar.
TEST_F(Window, TheLastTrackScrollsIntoViewAtTheMinimumSize) {
    window_.resize(window_.minimumSize());
    ASSERT_EQ(window_.size(), QSize(1100, 640));
    ASSERT_TRUE(waitUntil([&] { return tracks()->height() > 0 && tracks()->verticalBar().maximum() > 0; }));
    tracks()->verticalBar().setValue(tracks()->verticalBar().maximum());
    QCoreApplication::processEvents();
    const double bottom = TrackRows::of(project()).totalHeight() - editor().viewport().offsetY();
    EXPECT_LE(bottom, tracks()->canvas().height()) << "the last track's lowest pixels stay hidden";
}

}  // namespace
