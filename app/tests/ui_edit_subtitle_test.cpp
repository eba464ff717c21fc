// The subtitle panel on a real project: text edits as one undo step per keystroke with the box grown first
// when the text needs it, the angle, the style toggles and drop-downs, the colour dialog's OK and Cancel,
// refreshes in place, a family that is not installed, and the editor's keys staying in the text field. Every
// step is undone and redone against the saved project text.

#include <QColorDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <numbers>

#include "embedder/app_entry.h"
#include "embedder/qt/qt_embedding.h"
#include "ui/widget/app_wiring.h"
#include "ui/widget/edit/color_pick_dialog.h"
#include "ui/widget/edit/media_panel.h"
#include "ui/widget/edit/subtitle_edit_widget.h"
#include "ui/widget/editor_shortcuts.h"
#include "ui/widget/font/font_sizes.h"
#include "ui/widget/font/system_font_selector.h"
#include "ui/widget/home_widget.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/drop_down_list.h"
#include "ui/widget/parts/selectable_button.h"
#include "ui/widget/parts/timer_source.h"
#include "ui/widget/shell_services.h"
#include "ui/widget/ui_application.h"
#include "ui_edit_support.h"
#include "undo/item_property_change.h"
#include "undo/text_property_changes.h"
#include "undo/text_style_change.h"

namespace {

using namespace edittest;
using Box = SubtitleEditWidget::Box;
using Style = SubtitleEditWidget::Style;
using Colour = SubtitleEditWidget::Colour;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_edit_subtitle"));

const QString kFamily = QStringLiteral("DejaVu Sans");

nimbic::Size measuredBox(const QString& text, bool italic, double size) {
    const nimbic::Size raw =
        EditTextSlice::measureSize(text, kFamily, italic, size * EditTextSlice::kDensity);
    return {std::round(raw.width), std::round(raw.height)};
}

class SubtitlePanelTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped()) return;
        text_ = addText(QStringLiteral("Hi"), kFamily, 24);
        text_->gsItem()->setPos({0, 0});
    }
    SubtitleEditWidget* openPanel() { return open<SubtitleEditWidget>(text_); }
    // Undo then redo the newest step: the saved texts before and after it come back.
    void expectUndoRedo(const std::string& before) {
        const std::string after = saved();
        ASSERT_NE(after, before);
        stack().undo();
        EXPECT_EQ(saved(), before);
        stack().redo();
        EXPECT_EQ(saved(), after);
    }
    // Chooses a row of a drop-down as the user does.
    template <typename T>
    static void choose(CoustomDropDownMenu<T>* menu, int index) {
        menu->open();
        DropDownList* list = menu->list();
        ASSERT_NE(list, nullptr);
        const QPoint row = list->rowRect(index).center();
        QTest::mouseMove(list->rowArea(), row);
        QTest::mouseClick(list->rowArea(), Qt::LeftButton, {}, row);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<EditTextSlice> text_;
};

// One keystroke is one step; it carries a growth of the box (two changes) only when the new text needs more
// room than the box has, and the box never shrinks.
TEST_F(SubtitlePanelTest, EachKeystrokeIsOneStepAndGrowsTheBoxFirstWhenTheTextNeedsIt) {
    struct Case {
        const char* name;
        nimbic::Size box;
        bool grows;
    };
    const nimbic::Size needed = measuredBox(QStringLiteral("Hia"), false, 24);
    const std::vector<Case> cases = {
        {"small box", {10, 10}, true},
        {"narrow box", {needed.width - 3, needed.height + 40}, true},
        {"large box", {needed.width + 200, needed.height + 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text_->gsItem()->setSize(c.box);
        SubtitleEditWidget* panel = openPanel();
        QPlainTextEdit* field = panel->textField();
        EXPECT_TRUE(field->hasFocus()) << "the text field takes the focus when the panel opens";
        field->moveCursor(QTextCursor::End);
        const std::string before = saved();
        QTest::keyClicks(field, QStringLiteral("a"));
        ASSERT_EQ(stack().undoCount(), 1U);
        EXPECT_EQ(text_->contextText(), QStringLiteral("Hia"));
        const nimbic::Size size = text_->gsItem()->size();
        if (c.grows) {
            EXPECT_EQ(size, (nimbic::Size{std::max(std::round(c.box.width), needed.width),
                                          std::max(std::round(c.box.height), needed.height)}));
        } else {
            EXPECT_EQ(size, c.box);
        }
        expectUndoRedo(before);
        stack().undo();
        EXPECT_EQ(text_->gsItem()->size(), c.box) << "one undo takes back the growth with the text";
        EXPECT_EQ(field->toPlainText(), QStringLiteral("Hi"));
        stack().clearHistory();
        delete panel_.data();
    }
}

TEST_F(SubtitlePanelTest, TypingThreeLettersGivesThreeStepsAndTheEditorKeysStayInTheField) {
    ShellServices services;
    int plays = 0;
    services.playback.isPlaying = [](EditorContext&) { return false; };
    services.playback.isRecording = [](EditorContext&) { return false; };
    services.playback.startPlayer = [&](EditorContext&) { ++plays; };
    services.playback.restartPlayer = [&](EditorContext&) { ++plays; };
    EditorShortcuts shortcuts(*editor_, services, TimerSource::qt());
    text_->gsItem()->setSize({2000, 400});
    SubtitleEditWidget* panel = openPanel();
    QPlainTextEdit* field = panel->textField();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(stack().undoCount(), 3U);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(text_->contextText(), QStringLiteral("Hiabc "));
    EXPECT_EQ(plays, 0) << "Space in the text field played";
    // Control+Z stays in the field (it may undo the field's own typing, a new step): the project's steps are
    // all still there.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_GE(stack().undoCount(), 4U);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(plays, 0) << "Control+Enter in the text field restarted playback";
    // With nothing focused, Space plays: the shortcut is there, only the field withheld it.
    field->clearFocus();
    QTest::keyClick(window_.get(), Qt::Key_Space);
    EXPECT_EQ(plays, 1);
}

TEST_F(SubtitlePanelTest, AngleOf270TurnsMinusNinetyLiveAndCommitsThreeHalvesPi) {
    SubtitleEditWidget* panel = openPanel();
    const std::string before = saved();
    type(panel->box(Box::Angle), QStringLiteral("270"));
    EXPECT_NEAR(text_->gsItem()->rotation(), -std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(stack().undoCount(), 0U);
    leave();
    ASSERT_EQ(stack().undoCount(), 1U);
    EXPECT_NEAR(text_->gsItem()->rotation(), 3 * std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(panel->box(Box::Angle)->spinBox()->value(), 270);
    expectUndoRedo(before);
}

TEST_F(SubtitlePanelTest, SpinBoxesCommitOnFocusLossOnlyAndWidthStaysAboveTheMeasuredText) {
    SubtitleEditWidget* panel = openPanel();
    // 10 -> 20 -> 10 before the focus leaves: nothing recorded.
    type(panel->box(Box::X), QStringLiteral("20"));
    type(panel->box(Box::X), QStringLiteral("0"));
    leave();
    EXPECT_EQ(stack().undoCount(), 0U);
    struct Case {
        Box box;
        const char* typed;
        std::function<int(EditTextSlice&)> model;
        int expected;
    };
    const std::vector<Case> cases = {
        {Box::TextAlpha, "100", [](EditTextSlice& t) { return t.textAlpha(); }, 100},
        {Box::BackgroundAlpha, "30", [](EditTextSlice& t) { return t.defaultBackgroundAlpha(); }, 30},
        {Box::BorderWidth, "7", [](EditTextSlice& t) { return t.borderWidth(); }, 7},
        {Box::OutlineWidth, "4", [](EditTextSlice& t) { return t.outlineWidth(); }, 4},
        {Box::OutlineAlpha, "9", [](EditTextSlice& t) { return t.outlineAlpha(); }, 9},
        {Box::Y, "-12", [](EditTextSlice& t) { return int(t.gsItem()->pos().y); }, -12},
        {Box::Height, "900", [](EditTextSlice& t) { return int(t.gsItem()->size().height); }, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string before = saved();
        const std::size_t steps = stack().undoCount();
        type(panel->box(c.box), QString::fromLatin1(c.typed));
        EXPECT_EQ(c.model(*text_), c.expected) << "written live";
        QTest::keyClick(panel->box(c.box)->spinBox()->field(), Qt::Key_Return);
        EXPECT_EQ(stack().undoCount(), steps) << "Enter ended the edit";
        leave();
        EXPECT_EQ(stack().undoCount(), steps + 1);
        EXPECT_EQ(c.model(*text_), c.expected);
        expectUndoRedo(before);
    }
    // A width below the measured text comes back as the measured width.
    const int minimum = int(measuredBox(QStringLiteral("Hi"), false, 24).width);
    EXPECT_EQ(panel->box(Box::Width)->minimum(), minimum);
    type(panel->box(Box::Width), QStringLiteral("1"));
    leave();
    EXPECT_EQ(text_->gsItem()->size().width, std::max<double>(minimum, 1));
}

TEST_F(SubtitlePanelTest, StyleTogglesAndDropDownsAreOneStepEach) {
    text_->gsItem()->setSize({10, 10});
    SubtitleEditWidget* panel = openPanel();
    // Bold: weight 700, no growth.
    std::string before = saved();
    QTest::mouseClick(panel->styleButton(Style::Bold), Qt::LeftButton);
    EXPECT_TRUE(text_->bold());
    EXPECT_TRUE(panel->styleButton(Style::Bold)->isSelected());
    EXPECT_EQ(text_->gsItem()->size(), (nimbic::Size{10, 10}));
    expectUndoRedo(before);
    // Italic grows the box in the same step.
    before = saved();
    QTest::mouseClick(panel->styleButton(Style::Italic), Qt::LeftButton);
    EXPECT_TRUE(text_->italic());
    EXPECT_EQ(text_->gsItem()->size(), measuredBox(QStringLiteral("Hi"), true, 24));
    EXPECT_EQ(panel->box(Box::Width)->minimum(), int(measuredBox(QStringLiteral("Hi"), true, 24).width));
    EXPECT_TRUE(panel->box(Box::Width)->spinBox()->isVisible()) << "the box made for the new bound is hidden";
    expectUndoRedo(before);
    stack().undo();
    EXPECT_EQ(text_->gsItem()->size(), (nimbic::Size{10, 10}));
    EXPECT_FALSE(panel->styleButton(Style::Italic)->isSelected());
    stack().redo();
    // Underline, then strike-out: both decorations.
    QTest::mouseClick(panel->styleButton(Style::Underline), Qt::LeftButton);
    QTest::mouseClick(panel->styleButton(Style::StrikeOut), Qt::LeftButton);
    EXPECT_TRUE(text_->underline());
    EXPECT_TRUE(text_->strikeOut());
    stack().undo();
    EXPECT_TRUE(text_->underline());
    EXPECT_FALSE(text_->strikeOut());

    // The size that shows (the integer part of 24.6) changes nothing; 36 grows the box.
    stack().add(
        std::make_unique<TextStyleChange>(text_, TextStyle{.fontSize = 24.0}, TextStyle{.fontSize = 24.6}));
    const std::size_t steps = stack().undoCount();
    EXPECT_EQ(panel->sizeMenu()->value(), QStringLiteral("24"));
    choose(panel->sizeMenu(), int(fontSizes().indexOf(QStringLiteral("24"))));
    EXPECT_EQ(stack().undoCount(), steps);
    before = saved();
    choose(panel->sizeMenu(), int(fontSizes().indexOf(QStringLiteral("36"))));
    EXPECT_EQ(stack().undoCount(), steps + 1);
    EXPECT_EQ(text_->fontSize(), 36);
    EXPECT_GE(text_->gsItem()->size().height, measuredBox(QStringLiteral("Hi"), true, 36).height);
    expectUndoRedo(before);
    stack().undo();
    EXPECT_EQ(panel->sizeMenu()->value(), QStringLiteral("24"));

    // The family: a chosen row is one step; undo shows the old family again.
    before = saved();
    const int serif = int(panel->fontSelector()->fonts().indexOf(FontData{QStringLiteral("DejaVu Serif")}));
    choose(panel->fontSelector()->menu(), serif);
    EXPECT_EQ(text_->fontFamily(), QStringLiteral("DejaVu Serif"));
    expectUndoRedo(before);
    stack().undo();
    EXPECT_EQ(panel->fontSelector()->shownFamily(), kFamily);

    // Border on and off: one step each.
    const std::size_t beforeBorder = stack().undoCount();
    QTest::mouseClick(panel->borderCheck(), Qt::LeftButton);
    EXPECT_TRUE(text_->enableBorder());
    QTest::mouseClick(panel->borderCheck(), Qt::LeftButton);
    EXPECT_FALSE(text_->enableBorder());
    EXPECT_EQ(stack().undoCount(), beforeBorder + 2);
    if (const char* out = std::getenv("CUTLOOM_GRAB_DIR"))
        panel->grab().save(QString::fromLocal8Bit(out) + "/subtitle_panel.png");
}

TEST_F(SubtitlePanelTest, ColourDialogOkRecordsThePickedColourAndCancelKeepsItForNextTime) {
    SubtitleEditWidget* panel = openPanel();
    const std::uint32_t original = text_->color();
    struct Case {
        Colour colour;
        std::function<std::uint32_t(EditTextSlice&)> model;
    };
    const std::vector<Case> cases = {
        {Colour::TextColour, [](EditTextSlice& t) { return t.color(); }},
        {Colour::BackgroundColour, [](EditTextSlice& t) { return t.defaultBackgroundColor(); }},
        {Colour::BorderColour, [](EditTextSlice& t) { return t.borderColor(); }},
        {Colour::OutlineColour, [](EditTextSlice& t) { return t.outlineColor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colour));
        const std::uint32_t old = c.model(*text_);
        // Cancel: nothing recorded, but the dialog starts from the colour moved to next time.
        QTest::mouseClick(panel->colourButton(c.colour), Qt::LeftButton);
        ASSERT_NE(panel->colourDialog(), nullptr);
        EXPECT_FALSE(panel->colourDialog()->picker()->testOption(QColorDialog::ShowAlphaChannel));
        panel->colourDialog()->picker()->setCurrentColor(QColor(10, 200, 30));
        const std::size_t steps = stack().undoCount();
        QTest::mouseClick(panel->colourDialog()->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return panel->colourDialog() == nullptr; }));
        EXPECT_EQ(c.model(*text_), old);
        EXPECT_EQ(stack().undoCount(), steps);
        QTest::mouseClick(panel->colourButton(c.colour), Qt::LeftButton);
        ASSERT_NE(panel->colourDialog(), nullptr);
        EXPECT_EQ(panel->colourDialog()->picker()->currentColor(), QColor(10, 200, 30));
        // OK: one step with the picked colour.
        const std::string before = saved();
        QTest::mouseClick(panel->colourDialog()->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(c.model(*text_), QColor(10, 200, 30).rgba());
        EXPECT_EQ(stack().undoCount(), steps + 1);
        expectUndoRedo(before);
        // OK on the slice's own colour records nothing.
        QTest::mouseClick(panel->colourButton(c.colour), Qt::LeftButton);
        ASSERT_NE(panel->colourDialog(), nullptr);
        QTest::mouseClick(panel->colourDialog()->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(stack().undoCount(), steps + 1);
        QCoreApplication::processEvents();
    }
    EXPECT_NE(text_->color(), original);
}

TEST_F(SubtitlePanelTest, AFamilyThatIsNotInstalledShowsAsStoredAndChangesNothing) {
    auto missing = addText(QStringLiteral("Yo"), QStringLiteral("No Such Family"), 20, 3000);
    const std::string before = saved();
    SubtitleEditWidget* panel = open<SubtitleEditWidget>(missing);
    QTest::qWait(50);  // the selector's report of its replacement has come and gone
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_EQ(missing->fontFamily(), QStringLiteral("No Such Family"));
    EXPECT_EQ(panel->fontSelector()->shownFamily(), QStringLiteral("No Such Family"));
    EXPECT_EQ(saved(), before);
    // A refresh after another change keeps it so; the user's choice changes it.
    stack().add(std::make_unique<TextAlphaChange>(missing, 255, 200));
    QTest::qWait(20);
    EXPECT_EQ(missing->fontFamily(), QStringLiteral("No Such Family"));
    choose(panel->fontSelector()->menu(), 0);
    EXPECT_EQ(missing->fontFamily(), panel->fontSelector()->fonts().front().familyName);
}

TEST_F(SubtitlePanelTest, RefreshFollowsUndoAndAnotherSubtitleUnderEdit) {
    SubtitleEditWidget* panel = openPanel();
    stack().add(std::make_unique<PositionChange>(text_, nimbic::Offset{0, 0}, nimbic::Offset{-7.5, 3.2}));
    EXPECT_EQ(panel->box(Box::X)->spinBox()->value(), -8);
    EXPECT_EQ(panel->box(Box::Y)->spinBox()->value(), 3);
    stack().undo();
    EXPECT_EQ(panel->box(Box::X)->spinBox()->value(), 0);
    auto other = addText(QStringLiteral("Other"), QStringLiteral("DejaVu Serif"), 48, 3000);
    other->setTextAlpha(17);
    editor_->viewport().setEditingSlice(other);
    EXPECT_EQ(panel->slice(), other);
    EXPECT_EQ(panel->textField()->toPlainText(), QStringLiteral("Other"));
    EXPECT_EQ(panel->box(Box::TextAlpha)->spinBox()->value(), 17);
    EXPECT_EQ(panel->sizeMenu()->value(), QStringLiteral("48"));
    EXPECT_EQ(panel->fontSelector()->shownFamily(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(stack().undoCount(), 0U);
    // Back: the text drawn again, the panel closed, no step.
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return editor_->viewport().editingSlice() == nullptr; }));
    EXPECT_EQ(stack().undoCount(), 0U);
}

}  // namespace

namespace {

// The left pane of the editor's layout, with the regions as the application wires them: each kind of slice
// under edit brings its panel, Back brings the resource pane back.
class LeftPaneTest : public SubtitlePanelTest {};

TEST_F(LeftPaneTest, TheWiredLayoutShowsThePanelOfTheSliceUnderEdit) {
    embedder::QtEmbedding embedding;
    embedder::AppContext context;
    context.messenger = &embedding.engine().uiMessenger();
    context.textures = &embedding.engine().textures();
    context.window = window_.get();
    UiApplication::Options options = makeApplicationOptions(context);
    options.regions.preview = {};  // the canvas has tests of its own
    auto* home = new HomeWidget(*editor_, options.regions, window_.get());
    window_->setCentralWidget(home);
    window_->resize(1280, 760);
    EXPECT_EQ(home->leftPane(), LeftPane::Resources);

    auto picture = addImage(64, 36, folder_.filePath(QStringLiteral("p.png")));
    struct Case {
        std::shared_ptr<EditSlice> slice;
        LeftPane pane;
        const char* className;
    };
    const std::vector<Case> cases = {
        {text_, LeftPane::Subtitle, "cutloom::SubtitleEditWidget"},
        {picture, LeftPane::Image, "cutloom::ImageEditWidget"},
        {text_, LeftPane::Subtitle, "cutloom::SubtitleEditWidget"},
    };
    for (const Case& c : cases) {
        editor_->viewport().setEditingSlice(c.slice);
        EXPECT_EQ(home->leftPane(), c.pane);
        ASSERT_NE(home->leftPanel(), nullptr);
        EXPECT_STREQ(home->leftPanel()->metaObject()->className(), c.className);
    }
    QCoreApplication::processEvents();
    if (const char* out = std::getenv("CUTLOOM_GRAB_DIR"))
        window_->grab().save(QString::fromLocal8Bit(out) + "/home_subtitle.png");
    // A box being edited when the layout swaps the panel: its edit is recorded before the panel goes.
    auto* panel = qobject_cast<SubtitleEditWidget*>(home->leftPanel());
    ASSERT_NE(panel, nullptr);
    type(panel->box(Box::TextAlpha), QStringLiteral("10"));
    editor_->viewport().setEditingSlice(picture);
    EXPECT_EQ(text_->textAlpha(), 10);
    EXPECT_EQ(stack().undoCount(), 1U);
    QPushButton* back = qobject_cast<MediaPanel*>(home->leftPanel())->backButton();
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return home->leftPane() == LeftPane::Resources; }));
    delete home;
}

}  // namespace
