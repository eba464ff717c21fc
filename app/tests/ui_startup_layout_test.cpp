// The main window layout at the window's usual and smallest sizes: the strip and the regions, the left panel
// by the kind of the slice under edit, the smallest sizes the dividers can be dragged to (scaled so that
// 1100 x 640 stays reachable), the dividers back at their shares after a resize, and the maximised preview
// replacing the work area with new regions on its return.
#include <QSplitterHandle>

#include <map>
#include <string>

#include "ui/view_model/app_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/home_widget.h"
#include "ui/widget/share_splitter.h"
#include "ui_startup_support.h"

namespace {

using namespace uitest;

// This program registers its own environment under its own name; GoogleTest takes over the object
// and deletes it at the end.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_startup_layout"));

// The names serve as object names, as keys of `madeCount_` and as failure text, so a changed
// string here must also be changed where tests spell it out. The switch has no default, which lets
// the compiler warn about a pane without a name.
const char* paneName(LeftPane pane) {
    switch (pane) {
        case LeftPane::Resources:
            return "resources";
        case LeftPane::Video:
            return "video panel";
        case LeftPane::Image:
            return "image panel";
        case LeftPane::Subtitle:
            return "subtitle panel";
        case LeftPane::Audio:
            return "audio panel";
        case LeftPane::Transition:
            return "transition panel";
    }
    return "?";
}

// The fixture replaces the editor's real regions with bare widgets, so the tests measure only what
// HomeWidget does: where it puts a region, when it builds one and when it drops it. `regions_` has
// to be final before showHome() hands it over.
class LayoutTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check
        // makeEditor() would run in a skipped test.
        if (IsSkipped()) return;
        makeEditor();
        // Every region made here is named after what it stands for and counted.
        auto maker = [this](const char* name) {
            // The lambda keeps the bare pointer to the name, which is fine for the string literals
            // passed here but would dangle with a temporary string.
            return [this, name](EditorContext&, QWidget* parent) { return made(name, parent); };
        };
        regions_.menuBar = maker("menu bar");
        regions_.preview = maker("preview");
        regions_.resourcePane = maker(paneName(LeftPane::Resources));
        regions_.editToolbar = maker("edit toolbar");
        regions_.trackArea = maker("track area");
        // One factory serves all the edit panels, so the name is looked up from the pane on each
        // call.
        regions_.editPanel = [this](EditorContext&, LeftPane pane, QWidget* parent) {
            return made(paneName(pane), parent);
        };
    }

    // The parent owns the new widget. The count goes up on each build and never down, so it shows
    // rebuilds that a look at the current widgets would miss.
    QWidget* made(const char* name, QWidget* parent) {
        ++madeCount_[name];
        auto* widget = new QWidget(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    HomeWidget& showHome(QSize size) {
        home_ = new HomeWidget(*editor_, regions_);
        // The window takes ownership of the home widget, and `home_` is only a borrowed pointer.
        window_->setCentralWidget(home_);
        window_->resize(size);
        window_->show();
        // Sizes are only meaningful once the window is exposed and the layout requests that follow
        // have run.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        settle();
        return *home_;
    }

    void resizeWindow(QSize size) {
        window_->resize(size);
        settle();
    }

    // Lets posted layout requests run.
    static void settle() {
        // Handling one event can post another, for instance a resize that asks for a new layout.
        // The second and third calls deliver what the first one caused.
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    // Drags the splitter's divider as a user does, to `position` along the splitter.
    static void dragDivider(QSplitter* splitter, int position) {
        // Qt numbers handles by the widget that follows them: handle 0 is always hidden, and
        // handle 1 lies between the two panes.
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint start = handle->rect().center();
        // The handle's geometry is in splitter coordinates while mouse events use the handle's
        // own. With the handle's left edge at 878 and `position` 1000, the target lies 122 px
        // right of the handle's centre, which brings its left edge to 1000. It is worked out
        // before the press because the handle's coordinates move along with it.
        QPoint target = handle->mapFrom(splitter, handle->geometry().center());
        if (splitter->orientation() == Qt::Horizontal) {
            target.setX(target.x() + position - handle->geometry().left());
        } else {
            target.setY(target.y() + position - handle->geometry().top());
        }
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, target);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
        settle();
    }

    static int paneLength(QSplitter* splitter, int index) {
        QWidget* pane = splitter->widget(index);
        return splitter->orientation() == Qt::Horizontal ? pane->width() : pane->height();
    }

    HomeRegions regions_;
    HomeWidget* home_ = nullptr;
    // Looking up a name that was never built yields 0.
    std::map<std::string, int> madeCount_;
};

TEST_F(LayoutTest, StripOverTwoSplitsWithTheirRegions) {
    HomeWidget& home = showHome(QSize(1600, 1000));
    EXPECT_EQ(home.menuStrip()->height(), 38);
    // The search starts at the strip and not at the home widget, so it also proves that the menu
    // bar was built inside the strip.
    EXPECT_NE(home.menuStrip()->findChild<QWidget*>(QStringLiteral("menu bar")), nullptr);
    ASSERT_NE(home.outerSplit(), nullptr);
    EXPECT_EQ(home.outerSplit()->handleWidth(), 4);
    EXPECT_EQ(home.upperSplit()->handleWidth(), 4);
    EXPECT_EQ(home.outerSplit()->mapTo(&home, QPoint(0, 0)), QPoint(0, 38));
    EXPECT_EQ(home.outerSplit()->height(), 1000 - 38);
    EXPECT_EQ(home.leftPanel()->objectName(), QStringLiteral("resources"));
    EXPECT_EQ(home.preview()->objectName(), QStringLiteral("preview"));
    QWidget* toolbar = home.lowerRegion()->findChild<QWidget*>(QStringLiteral("edit toolbar"));
    QWidget* track = home.lowerRegion()->findChild<QWidget*>(QStringLiteral("track area"));
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(toolbar->height(), 52);
    EXPECT_EQ(track->geometry().top(), 52);
    EXPECT_EQ(track->height(), home.lowerRegion()->height() - 52);

    // Initial shares: 55 % / 45 % of the upper split, halves of the outer one.
    EXPECT_EQ(paneLength(home.upperSplit(), 0), 878);  // 0.55 x (1600 - 4), rounded
    // 0.55 x 1596 is 877.8, so the left pane gets 878 and the preview the remaining 718.
    EXPECT_EQ(paneLength(home.upperSplit(), 1), 1596 - 878);
    EXPECT_EQ(paneLength(home.outerSplit(), 0), 479);  // (1000 - 38 - 4) / 2
    EXPECT_EQ(paneLength(home.outerSplit(), 1), 479);
}

TEST_F(LayoutTest, TheLeftPanelFollowsTheKindOfTheSliceUnderEdit) {
    HomeWidget& home = showHome(QSize(1600, 1000));
    struct PaneCase {
        std::optional<EditSliceType> editing;  // none: no slice under edit
        LeftPane pane;
    };
    // Audio and music stand next to each other because they share a panel. The two cases for
    // Resources come after a transition, so the first of them has to switch back from an edit
    // panel.
    const PaneCase cases[] = {
        {EditSliceType::video, LeftPane::Video},   {EditSliceType::image, LeftPane::Image},
        {EditSliceType::text, LeftPane::Subtitle}, {EditSliceType::audio, LeftPane::Audio},
        {EditSliceType::music, LeftPane::Audio},   {EditSliceType::transition, LeftPane::Transition},
        {std::nullopt, LeftPane::Resources},       {EditSliceType::unknow, LeftPane::Resources}};
    TrackViewportModel& viewport = editor_->viewport();
    for (const PaneCase& c : cases) {
        // No events are processed before the checks, so the panel has to change within
        // setEditingSlice() itself.
        viewport.setEditingSlice(c.editing ? std::make_shared<KindSlice>(*c.editing, 0, 1000) : nullptr);
        EXPECT_EQ(home.leftPane(), c.pane) << paneName(c.pane);
        ASSERT_NE(home.leftPanel(), nullptr);
        EXPECT_EQ(home.leftPanel()->objectName(), QLatin1String(paneName(c.pane)));
        // A single match also holds for music after audio, where a second audio panel beside the
        // first would give two.
        EXPECT_EQ(home.findChildren<QWidget*>(QLatin1String(paneName(c.pane))).size(), 1)
            << "the old one went";
    }

    // Another slice of the kind shown keeps the panel (which follows the slice itself).
    viewport.setEditingSlice(std::make_shared<KindSlice>(EditSliceType::music, 0, 1000));
    // A QPointer turns null when its widget is destroyed. A plain pointer could compare equal by
    // chance if a new panel were allocated at the old address.
    const QPointer<QWidget> panel = home.leftPanel();
    const int made = madeCount_["audio panel"];
    viewport.setEditingSlice(std::make_shared<KindSlice>(EditSliceType::audio, 0, 500));
    EXPECT_EQ(home.leftPanel(), panel.data());
    EXPECT_EQ(madeCount_["audio panel"], made);
}

// The expected values stand in the order left width, preview width, upper height, lower height.
struct SizeCase {
    QSize window;
    LayoutMinimums expected;
};

// TEST_P needs a fixture that also carries the parameter; the layout helpers come from LayoutTest
// unchanged.
class Minimums : public LayoutTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Minimums, DividersStopAtTheSmallestSizesAndTheWindowsMinimumStaysReachable) {
    const SizeCase& c = GetParam();
    HomeWidget& home = showHome(c.window);
    // Each number below depends on the window's size, so the test stops if the window did not get
    // the size it asked for.
    ASSERT_EQ(home.size(), c.window);
    const LayoutMinimums& minimums = home.minimums();
    EXPECT_EQ(minimums.leftWidth, c.expected.leftWidth);
    EXPECT_EQ(minimums.previewWidth, c.expected.previewWidth);
    EXPECT_EQ(minimums.upperHeight, c.expected.upperHeight);
    EXPECT_EQ(minimums.lowerHeight, c.expected.lowerHeight);

    // Every region fits at this size at once.
    EXPECT_GE(paneLength(home.upperSplit(), 0), minimums.leftWidth);
    EXPECT_GE(paneLength(home.upperSplit(), 1), minimums.previewWidth);
    EXPECT_GE(paneLength(home.outerSplit(), 0), minimums.upperHeight);
    EXPECT_GE(paneLength(home.outerSplit(), 1), minimums.lowerHeight);
    EXPECT_EQ(home.menuStrip()->height() + home.outerSplit()->height(), c.window.height());

    // Dragged as far as the divider goes, each way.
    dragDivider(home.upperSplit(), 0);
    // The drag aims at position 0, well past the limit, so the minimum is what stops the divider.
    // A collapsible pane would shrink to nothing instead.
    EXPECT_EQ(paneLength(home.upperSplit(), 0), minimums.leftWidth);
    dragDivider(home.upperSplit(), c.window.width());
    EXPECT_EQ(paneLength(home.upperSplit(), 1), minimums.previewWidth);
    dragDivider(home.outerSplit(), 0);
    EXPECT_EQ(paneLength(home.outerSplit(), 0), minimums.upperHeight);
    dragDivider(home.outerSplit(), c.window.height());
    EXPECT_EQ(paneLength(home.outerSplit(), 1), minimums.lowerHeight);
}

// The two heights share the window's height less 42 px: 958, 598 and 718. Only 598 is below the
// 660 they need, so only there are they scaled, to 398.67 and 199.33, both cut down to whole
// pixels. Their sum of 597 leaves the outer divider one pixel to move. The widths need 1020 px and
// fit even into 1096, so they stay the same in each case.
INSTANTIATE_TEST_SUITE_P(WindowSizes, Minimums,
                         ::testing::Values(SizeCase{QSize(1600, 1000), {580, 440, 440, 220}},
                                           // 640 - 38 - 4 = 598 px for 440 + 220: both scaled by 598 / 660.
                                           SizeCase{QSize(1100, 640), {580, 440, 398, 199}},
                                           SizeCase{QSize(1280, 760), {580, 440, 440, 220}}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, as in 1600x1000.
                             return std::to_string(info.param.window.width()) + "x" +
                                    std::to_string(info.param.window.height());
                         });

TEST_F(LayoutTest, AResizePutsBothDividersBackAtTheirShares) {
    HomeWidget& home = showHome(QSize(1600, 1000));
    // The steps change both sides at first, then only the height, then only the width, so a reset
    // tied to one direction would be noticed.
    for (const QSize size : {QSize(1500, 960), QSize(1500, 1000), QSize(1600, 1000)}) {
        dragDivider(home.upperSplit(), 1000);
        dragDivider(home.outerSplit(), 700);
        // This guards the test itself: had the drag not moved the divider, the check after the
        // resize would prove nothing.
        ASSERT_NE(paneLength(home.upperSplit(), 0), static_cast<int>(std::lround(0.55 * (home.width() - 4))));
        resizeWindow(size);
        EXPECT_EQ(paneLength(home.upperSplit(), 0), static_cast<int>(std::lround(0.55 * (size.width() - 4))))
            << size.width() << "x" << size.height();
        // The heights to share are 918, 958 and 958, with halves of 459 and 479; one pixel either
        // way is left to the splitter's rounding.
        const int halves = size.height() - 38 - 4;
        EXPECT_LE(std::abs(paneLength(home.outerSplit(), 0) - halves / 2), 1)
            << size.width() << "x" << size.height();
    }

    // Dragging the outer divider leaves the upper one where the user put it.
    dragDivider(home.upperSplit(), 700);
    // The length is read back after the drag, so the check does not rely on the divider landing
    // exactly on 700.
    const int left = paneLength(home.upperSplit(), 0);
    dragDivider(home.outerSplit(), 600);
    EXPECT_EQ(paneLength(home.upperSplit(), 0), left);
}

TEST_F(LayoutTest, TheMaximisedPreviewReplacesTheWorkAreaAndReturnsWithNewRegions) {
    HomeWidget& home = showHome(QSize(1600, 1000));
    editor_->viewport().setEditingSlice(std::make_shared<KindSlice>(EditSliceType::text, 0, 1000));
    // The divider is moved off its share so that the 878 at the end shows a fresh start and not a
    // position that was never changed.
    dragDivider(home.upperSplit(), 1000);
    // Both pointers turn null when their widgets are destroyed, which is how the test sees that
    // the old work area is gone and not merely hidden.
    const QPointer<QWidget> oldPreview = home.preview();
    const QPointer<QWidget> oldPanel = home.leftPanel();

    editor_->appModel().setPreviewMaximized(true);
    settle();
    EXPECT_TRUE(home.showsMaximizedPreview());
    EXPECT_EQ(oldPreview, nullptr) << "a new preview canvas";
    EXPECT_EQ(oldPanel, nullptr);
    EXPECT_EQ(home.outerSplit(), nullptr);
    ASSERT_NE(home.preview(), nullptr);
    // The position is mapped into the home widget, so the result does not depend on how deeply the
    // preview is nested.
    EXPECT_EQ(QRect(home.preview()->mapTo(&home, QPoint(0, 0)), home.preview()->size()),
              QRect(0, 38, 1600, 1000 - 38))
        << "the whole area under the strip";
    EXPECT_TRUE(home.menuStrip()->isVisible());
    EXPECT_EQ(madeCount_["preview"], 2);

    editor_->appModel().setPreviewMaximized(false);
    settle();
    EXPECT_FALSE(home.showsMaximizedPreview());
    ASSERT_NE(home.upperSplit(), nullptr);
    EXPECT_EQ(madeCount_["preview"], 3);
    // The text slice stays under edit the whole time, so the return builds the subtitle panel a
    // second time and not the resources.
    EXPECT_EQ(madeCount_["subtitle panel"], 2);
    EXPECT_EQ(madeCount_["edit toolbar"], 2);
    EXPECT_EQ(madeCount_["track area"], 2);
    EXPECT_EQ(madeCount_["menu bar"], 1) << "the strip stays in both layouts";
    EXPECT_EQ(home.leftPane(), LeftPane::Subtitle);
    EXPECT_EQ(paneLength(home.upperSplit(), 0), 878) << "the dividers start at their shares again";
    EXPECT_EQ(paneLength(home.outerSplit(), 0), 479);
}

TEST_F(LayoutTest, RegionsWithoutTheirScreenStayEmptyPlaceholders) {
    // This drops the makers set up by the fixture and has to come before showHome(), which builds
    // the regions.
    regions_ = HomeRegions{};
    HomeWidget& home = showHome(QSize(1280, 760));
    for (const char* name : {"menuBarPlaceholder", "previewPlaceholder", "resourcePanePlaceholder",
                             "editToolbarPlaceholder", "trackAreaPlaceholder"}) {
        QWidget* placeholder = home.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(placeholder, nullptr) << name;
        EXPECT_TRUE(placeholder->children().isEmpty()) << name;
    }
    // The edit panel is built only once a slice is under edit, so its placeholder cannot be
    // checked in the loop above.
    editor_->viewport().setEditingSlice(std::make_shared<KindSlice>(EditSliceType::video, 0, 1000));
    EXPECT_NE(home.findChild<QWidget*>(QStringLiteral("editPanelPlaceholder")), nullptr);
}

}  // namespace
