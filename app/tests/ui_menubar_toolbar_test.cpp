// The edit toolbar offscreen over the real model: the enabling of undo, redo, Split and Edit by the stack,
// the selection and the cursor; the auto-align switch with its setting, hint and "No prompts" across a
// restart; Dub's target track, device, file and the refusals that leave nothing behind (the playback clock is
// a stand-in here; ui_menubar_dub records for real); the lost microphone; Clear; the zoom wheel; and a
// subtitle template arriving among the materials with the dialog's values.
#include <QColorDialog>
#include <QDir>
#include <QRegularExpression>
#include <QWheelEvent>

#include "app_config/app_config.h"
#include "drawable/edit_track.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/subtitle_data.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/dialog/subtitle_color_picker.h"
#include "ui/widget/dialog/subtitle_dialog.h"
#include "ui/widget/font/font_sizes.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/selectable_button.h"
#include "ui/widget/toolbar/toolbar_icon_button.h"
#include "ui/widget/toolbar/toolbar_text_button.h"
#include "ui/widget/toolbar/toolbar_widget.h"
#include "ui/widget/toolbar/voice_dub.h"
#include "ui_menubar_support.h"

namespace {

using namespace menubartest;

// The variable itself is never read: its initialiser registers the environment before main starts,
// and googletest then owns the object and deletes it after the run.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_menubar_toolbar"));

class ToolbarTest : public BarsFixture {
  protected:
    void SetUp() override {
        BarsFixture::SetUp();
        // A skip inside the base SetUp only returns from that method, so this one has to return
        // too, or it would build an editor on a fixture that is not ready.
        if (IsSkipped()) return;
        makeScriptedEditor();
        // The last argument marks the device as an input. With one microphone listed, the dub
        // tests get past the check for a missing one unless they replace the list.
        devices_.onDeviceListChanged({AudioDeviceInfo("7", "Desk microphone", true)});
        showToolbar();
    }

    void showToolbar() {
        // Only the device list is handed in; the other services keep the defaults of the struct.
        ToolbarWidget::Services services;
        services.devices = &devices_;
        toolbar_ = new ToolbarWidget(*editor_, std::move(services));
        // From here the window owns the toolbar. The fixture's TearDown deletes the central widget
        // before the editor goes, so toolbar_ must not be deleted again after the test unless the
        // window has let go of it.
        window_->setCentralWidget(toolbar_);
        window_->show();
        // A failed assertion leaves only this helper. Called from SetUp it still keeps the test
        // body from running; called in the middle of a test, the test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    EditProject& project() { return editor_->project(); }
    // The index counts audio tracks alone, not all the tracks of the project.
    std::shared_ptr<EditTrack> audioTrack(int index) {
        return project().getTypeTracks(EditTrackType::audio).at(static_cast<std::size_t>(index));
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // A new project already holds one audio track, so adding one gives 2, and undoing that gives
    // 1.
    int audioTracks() { return project().getTrackCount(EditTrackType::audio); }

    // Not an owning pointer: the window deletes the toolbar, or a test that rebuilds it does so by
    // hand.
    ToolbarWidget* toolbar_ = nullptr;
};

// --- enabling -------------------------------------------------------------------------------------------

struct EnablingCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    int selected;  // 0, 1 (the 1000-3000 slice) or 2 (it and a second one)
    // In the same unit as the start and duration of the slices.
    std::int64_t cursor;
    bool split;
    bool edit;
};

// googletest finds this through the argument's namespace and shows the name in its messages;
// without it a failing case would be printed as raw bytes.
void PrintTo(const EnablingCase& c, std::ostream* os) {
    *os << c.name;
}

// ToolbarTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class Enabling : public ToolbarTest, public ::testing::WithParamInterface<EnablingCase> {};

// The toolbar exists before the slices do, so the buttons have to follow the later changes of
// selection and cursor. They are read straight after the cursor is set, without waiting for the
// event loop.
TEST_P(Enabling, SplitNeedsOneSelectedSliceStrictlyAroundTheCursorAndEditOneSelectedSlice) {
    const EnablingCase& c = GetParam();
    const auto slice = addSlice(EditSliceType::video, 1000, 2000);
    // This one runs from 500 to 3500 and so surrounds every cursor used below. When Split is off
    // for two selected slices, the cursor cannot be the reason, only their number.
    const auto other = addSlice(EditSliceType::image, 500, 3000);
    if (c.selected >= 1) slice->setSelected(true);
    if (c.selected >= 2) other->setSelected(true);
    project().setPreviewPts(c.cursor);
    EXPECT_EQ(toolbar_->splitButton()->isEnabled(), c.split);
    EXPECT_EQ(toolbar_->editButton()->isEnabled(), c.edit);
    // Always available.
    EXPECT_TRUE(toolbar_->dubButton()->isEnabled());
    EXPECT_TRUE(toolbar_->subtitleButton()->isEnabled());
    EXPECT_TRUE(toolbar_->clearButton()->isEnabled());
}

// The slice runs from 1000 to 3000. A cut at either end would leave an empty part, so both ends
// are refused, while 1001 leaves a first part of length 1 and is allowed. Edit ignores the cursor
// and needs exactly one selected slice.
INSTANTIATE_TEST_SUITE_P(Cursor, Enabling,
                         ::testing::Values(EnablingCase{"AtTheStart", 1, 1000, false, true},
                                           EnablingCase{"JustInside", 1, 1001, true, true},
                                           EnablingCase{"AtTheEnd", 1, 3000, false, true},
                                           EnablingCase{"NoneSelected", 0, 2000, false, false},
                                           EnablingCase{"TwoSelected", 2, 2000, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarTest, UndoAndRedoFollowTheStackAndItsDisabledState) {
    EXPECT_FALSE(toolbar_->undoButton()->isEnabled());
    EXPECT_FALSE(toolbar_->redoButton()->isEnabled());
    // There is one stack for the whole process, so the two checks above also rely on it being
    // empty when the test begins.
    ChangeStack& stack = ChangeStack::instance();
    stack.add(project().addTrack(EditTrackType::audio));
    EXPECT_TRUE(toolbar_->undoButton()->isEnabled());
    // Clicking, rather than calling undo() on the stack, also proves that the button is connected.
    click(toolbar_->undoButton());
    EXPECT_EQ(audioTracks(), 1);
    EXPECT_FALSE(toolbar_->undoButton()->isEnabled());
    EXPECT_TRUE(toolbar_->redoButton()->isEnabled());
    // Disabling hides the steps without dropping them: after enable() the same redo still brings
    // the second track back.
    stack.disable();
    EXPECT_FALSE(toolbar_->redoButton()->isEnabled()) << "a recording disables both";
    stack.enable();
    click(toolbar_->redoButton());
    EXPECT_EQ(audioTracks(), 2);
}

TEST_F(ToolbarTest, SplitCutsTheSelectedSliceAtTheCursorAsOneStepAfterStoppingPlayback) {
    const auto slice = addSlice(EditSliceType::video, 1000, 2000);
    slice->setSelected(true);
    // The slice starts at 1000, so a cut here leaves 1600 - 1000 = 600 in the slice that was
    // selected, which keeps the first part.
    project().setPreviewPts(1600);
    script_.playing = true;
    click(toolbar_->splitButton());
    // The stop is a coroutine that the cut waits for, so the result is awaited rather than read at
    // once. The slices added by the fixture leave no step on the stack, so the count of 1 is the
    // cut alone.
    ASSERT_TRUE(waitUntil([&] { return ChangeStack::instance().undoCount() == 1; }));
    EXPECT_EQ(script_.stops, 1);
    const auto& slices = project().getTypeTracks(EditTrackType::video).front()->slices();
    ASSERT_EQ(slices.size(), 2U);
    EXPECT_EQ(slice->duration(), 600);
    // A single undo has to restore the uncut state; with the cut spread over several steps, two
    // slices could remain here.
    ChangeStack::instance().undo();
    EXPECT_EQ(project().getTypeTracks(EditTrackType::video).front()->slices().size(), 1U);
}

TEST_F(ToolbarTest, EditOpensThePanelOfTheSelectedSlice) {
    const auto slice = addSlice(EditSliceType::text, 0, 2000);
    slice->setSelected(true);
    // The cursor sits on the slice's very start, where Split is refused, so the panel opens on the
    // strength of the selection alone.
    project().setPreviewPts(0);
    click(toolbar_->editButton());
    EXPECT_EQ(editor_->viewport().editingSlice(), slice);
}

// --- auto-align -----------------------------------------------------------------------------------------

TEST_F(ToolbarTest, AutoAlignWritesTheSettingAtOnceAndHintsUntilNoPromptsIsChosenAlsoAfterARestart) {
    // This reference is valid only as long as the editor it comes from, so it must not be used
    // after the editor is reset further down.
    const AppConfig& config = editor_->config();
    click(toolbar_->autoAlignBox());
    EXPECT_TRUE(editor_->viewport().autoAlignment());
    EXPECT_TRUE(toolbar_->autoAlignBox()->isChecked());
    // Reads the file into a second config, so the check sees what reached the disk and not the
    // editor's value in memory. The hint is still unanswered at this point.
    const AppConfig written(AppConfig::readFile(settingsPath()), settingsPath());
    EXPECT_TRUE(written.autoAlignment()) << "flushed without waiting for the hint";

    MessageDialog* hint = toolbar_->lastMessage();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->size(), QSize(320, 140));
    EXPECT_EQ(titleOf(hint), QStringLiteral("Hint"));
    EXPECT_TRUE(hint->messageLabel()->text().startsWith(QStringLiteral("Drag items on the timeline")));
    EXPECT_EQ(buttonsOf(hint), (QStringList{QStringLiteral("No prompts"), QStringLiteral("OK")}));
    // The buttons are taken by position: front() is "No prompts" and back() is "OK", as the list
    // checked just above shows.
    click(hint->buttons().front());
    EXPECT_TRUE(config.dontPrompt());

    // Off: no hint; the label toggles as the box does.
    QTest::mouseClick(toolbar_->autoAlignLabel(), Qt::LeftButton);
    EXPECT_FALSE(editor_->viewport().autoAlignment());
    EXPECT_FALSE(AppConfig(AppConfig::readFile(settingsPath()), settingsPath()).autoAlignment());

    // A restart reads the file: the choice holds, and the new toolbar copies the flag into the view state.
    delete toolbar_;
    // The toolbar refers to the editor and so goes first. Resetting here, before the assignment in
    // makeScriptedEditor, also means that the old editor is gone before the file is read and the
    // new one is built.
    editor_.reset();
    makeScriptedEditor(AppConfig::readFile(settingsPath()));
    // The file says off, so the view state is set to the opposite before the toolbar exists. If it
    // reads off afterwards, the toolbar must have copied the setting.
    editor_->viewport().setAutoAlignment(true);
    showToolbar();
    EXPECT_FALSE(editor_->viewport().autoAlignment()) << "the setting, not the old view state";
    click(toolbar_->autoAlignBox());
    EXPECT_TRUE(editor_->viewport().autoAlignment());
    EXPECT_EQ(toolbar_->lastMessage(), nullptr) << "no hint after No prompts";
}

TEST_F(ToolbarTest, AutoAlignHintAnsweredOkAsksAgainNextTime) {
    click(toolbar_->autoAlignBox());
    ASSERT_NE(toolbar_->lastMessage(), nullptr);
    click(toolbar_->lastMessage()->buttons().back());
    EXPECT_FALSE(editor_->config().dontPrompt());
    // The first click switches alignment off, which brings no hint; the second switches it on
    // again, and that is when the question has to return.
    click(toolbar_->autoAlignBox());
    click(toolbar_->autoAlignBox());
    EXPECT_NE(toolbar_->lastMessage(), nullptr);
}

// --- dub ------------------------------------------------------------------------------------------------

struct TargetCase {
    const char* name;
    std::int64_t cursor;
    std::int64_t trackBEnd;  // 0: track B stays empty
    int target;              // 0 (A), 1 (B) or -1 (a new track)
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class DubTarget : public ToolbarTest, public ::testing::WithParamInterface<TargetCase> {};

// Track A is the audio track that each project starts with and B is added here, so their indexes
// are 0 and 1 and a track made by the dub gets index 2. The choice is checked twice: by asking
// targetTrack directly, then by looking for the recorded slice after a real click.
TEST_P(DubTarget, GoesToTheFirstAudioTrackFreeAtTheCursorElseANewTrackInTheSameStep) {
    const TargetCase& c = GetParam();
    ChangeStack& stack = ChangeStack::instance();
    stack.add(project().addTrack(EditTrackType::audio));
    addSlice(EditSliceType::audio, 1000, 4000);  // track A: ends at 5000
    if (c.trackBEnd > 0) {
        auto late = std::make_shared<KindSlice>(EditSliceType::audio, 0, c.trackBEnd);
        audioTrack(1)->addEditSlice(late);
    }
    // Adding track B put a step on the stack. It is dropped so that the count of 1 awaited below
    // can only be the dub's own step.
    stack.clearHistory();
    project().setPreviewPts(c.cursor);

    // Null means that no track is free. The function only looks and makes nothing; the new track
    // comes with the click.
    const std::shared_ptr<EditTrack> chosen = voice_dub::targetTrack(project(), c.cursor);
    EXPECT_EQ(chosen, c.target < 0 ? nullptr : audioTrack(c.target));

    click(toolbar_->dubButton());
    ASSERT_TRUE(waitUntil([&] { return stack.undoCount() == 1; }));
    ASSERT_TRUE(script_.slice);
    EXPECT_TRUE(script_.slice->recording());
    EXPECT_EQ(script_.slice->start(), c.cursor);
    EXPECT_EQ(script_.slice->duration(), 1);
    const int index = c.target < 0 ? 2 : c.target;
    ASSERT_EQ(audioTracks(), c.target < 0 ? 3 : 2);
    EXPECT_TRUE(audioTrack(index)->holds(*script_.slice));

    // One undo takes the recording and the track made for it.
    stack.undo();
    EXPECT_EQ(audioTracks(), 2);
    EXPECT_FALSE(audioTrack(0)->holds(*script_.slice));
    EXPECT_FALSE(audioTrack(1)->holds(*script_.slice));
}

// Track A is taken from 1000 to 5000. At 4000 it is busy, so the empty B is chosen; with B taken
// up to 7000 as well, a new track is needed. At exactly 5000 A counts as free, because the end
// does not belong to the slice.
INSTANTIATE_TEST_SUITE_P(TracksAB, DubTarget,
                         ::testing::Values(TargetCase{"BeforeAsEnd", 4000, 0, 1},
                                           TargetCase{"AfterAsEnd", 6000, 0, 0},
                                           TargetCase{"AtAsEnd", 5000, 0, 0},
                                           TargetCase{"BothBusy", 4000, 7000, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
    const char* name;
    const char* saved;
    // Each entry is an id, a name and whether the device is an input.
    std::vector<AudioDeviceInfo> listed;
    // Empty means that no default input was ever reported to the enumerator.
    std::optional<std::string> defaultInput;
    std::string chosen;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

// Needs no window or editor: the choice depends only on the saved id and the enumerator.
class DubDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DubDevice, IsTheSavedOneWhenListedElseTheDefaultInputElseDefault) {
    const DeviceCase& c = GetParam();
    AudioDeviceEnumerator devices;
    devices.onDeviceListChanged(c.listed);
    if (c.defaultInput) devices.setDefaultInputDeviceId(*c.defaultInput);
    EXPECT_EQ(voice_dub::chooseDevice(QString::fromLatin1(c.saved), devices), c.chosen);
}

// A saved id counts only if it is listed as an input, so the speakers "3" give way to the default
// input "4". That id is taken as it is, although the list does not hold it. In the last row an
// input is listed, yet without a default input the answer is the word "default" and not the first
// input found.
INSTANTIATE_TEST_SUITE_P(
    Choices, DubDevice,
    ::testing::Values(
        DeviceCase{"SavedAndListed", "5", {{"4", "a", true}, {"5", "b", true}}, std::string("4"), "5"},
        DeviceCase{"SavedGone", "9", {{"4", "a", true}}, std::string("4"), "4"},
        DeviceCase{"SavedIsAnOutput", "3", {{"3", "speakers", false}}, std::string("4"), "4"},
        DeviceCase{"NothingKnown", "9", {}, std::nullopt, "default"},
        DeviceCase{"NoneSaved", "", {{"4", "a", true}}, std::nullopt, "default"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarTest, DubRecordsIntoANewUuidWavInTheCutloomFolderOfTheHomeFromTheChosenDevice) {
    // Matches the id of the microphone listed in SetUp; an id that is not listed would be passed
    // over.
    editor_->config().setInputDevice(QStringLiteral("7"));
    click(toolbar_->dubButton());
    ASSERT_TRUE(waitUntil([&] { return script_.slice != nullptr; }));
    EXPECT_EQ(script_.device, "7");
    const QString folder = QDir::home().filePath(QStringLiteral("Cutloom"));
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "made when missing";
    // The form of a random UUID in lower case without braces: the third group starts with the
    // version digit 4, and the fourth with 8, 9, a or b.
    const QRegularExpression name(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.wav$"));
    EXPECT_EQ(QFileInfo(script_.slice->path()).absolutePath(), folder);
    EXPECT_TRUE(name.match(QFileInfo(script_.slice->path()).fileName()).hasMatch())
        << script_.slice->path().toStdString();
    // Two calls with the same folder must differ, so a new recording does not land on the file of
    // an earlier one.
    EXPECT_NE(voice_dub::newRecordingPath(folder), voice_dub::newRecordingPath(folder));
}

TEST_F(ToolbarTest, DubWhilePlayingOrRecordingStopsItAndStartsNothing) {
    for (const bool recording : {false, true}) {
        script_.playing = !recording;
        script_.recording = recording;
        click(toolbar_->dubButton());
        EXPECT_EQ(script_.starts, 0);
        EXPECT_FALSE(script_.recordStarting);
    }
    // One stop for each round, as the counter runs on through the loop.
    EXPECT_EQ(script_.stops, 2);
}

TEST_F(ToolbarTest, DubWithoutAnInputDeviceShowsTheErrorThatAClickOutsideCloses) {
    // The new list replaces the old one, so the microphone from SetUp is gone and only an output
    // is left.
    devices_.onDeviceListChanged({AudioDeviceInfo("3", "Speakers", false)});
    click(toolbar_->dubButton());
    EXPECT_EQ(script_.starts, 0);
    // The box is deleted some time after it closes. A QPointer turns null then, which is what the
    // wait below looks for; a plain pointer would dangle.
    const QPointer<MessageDialog> box = toolbar_->lastMessage();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), QSize(300, 140));
    EXPECT_EQ(titleOf(box), QStringLiteral("Error"));
    EXPECT_EQ(box->messageLabel()->text(), QStringLiteral("No mic was detected"));
    EXPECT_EQ(buttonsOf(box), QStringList{QStringLiteral("OK")});
    auto* barrier = window_->findChild<QWidget*>(QStringLiteral("dismissBarrier"));
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->geometry(), window_->rect()) << "the whole window is outside the notice";
    // The click lands on the cover, not on the toolbar underneath.
    QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier,
                      barrier->mapFromGlobal(toolbar_->dubButton()->mapToGlobal(QPoint(5, 5))));
    ASSERT_TRUE(waitUntil([&] { return !box; }));
    EXPECT_EQ(script_.starts, 0);
    // The cover has to go along with the box, or it would go on catching the clicks meant for the
    // window.
    EXPECT_TRUE(
        waitUntil([&] { return window_->findChild<QWidget*>(QStringLiteral("dismissBarrier")) == nullptr; }));
}

TEST_F(ToolbarTest, ARefusedStartLeavesNoSliceTrackOrStepAndSaysSoUnlessAnotherStartIsBusy) {
    script_.startAnswer = false;
    click(toolbar_->dubButton());
    ASSERT_TRUE(waitUntil([&] { return toolbar_->window() && script_.starts == 1; }));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U);
    EXPECT_EQ(audioTracks(), 1);
    EXPECT_TRUE(audioTrack(0)->slices().empty());
    // The mark set before the start has to be taken back after a refusal, or the editor would seem
    // to be starting a recording for ever.
    EXPECT_FALSE(script_.recordStarting);
    auto* box = window_->findChild<MessageDialog*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->messageLabel()->text(), QStringLiteral("Cannot open audio device"));
    box->reject();
    // Closing does not delete the box at once. Without this wait the search in the second half
    // could still find the old one.
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<MessageDialog*>() == nullptr; }));

    // The start is still refused, but now another one is under way. Its mark must stay set and no
    // error may show, as this refusal says nothing about the device.
    script_.busy = true;
    click(toolbar_->dubButton());
    EXPECT_EQ(script_.starts, 2);
    EXPECT_TRUE(script_.recordStarting) << "the start in progress decides";
    EXPECT_EQ(window_->findChild<MessageDialog*>(), nullptr);
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U);
}

TEST_F(ToolbarTest, ALostMicrophoneStopsTheRecordingAndSaysSoOnce) {
    // Setting the flag tells nobody. The toolbar looks at the controller again when the project
    // reports a change, hence the signal sent by hand after each setting.
    script_.recording = true;
    emit project().changed();
    EXPECT_EQ(script_.stops, 0) << "devices are listed";
    devices_.onDeviceListChanged({});
    script_.recording = true;
    emit project().changed();
    script_.recording = true;  // the stop is still on its way
    emit project().changed();
    EXPECT_EQ(script_.stops, 1);
    // Counts the boxes in the window, as lastMessage() alone could not show that a second one had
    // been opened.
    EXPECT_EQ(window_->findChildren<MessageDialog*>().size(), 1);
    EXPECT_EQ(toolbar_->lastMessage()->messageLabel()->text(), QStringLiteral("No mic was detected"));
}

// --- clear, zoom, subtitle ------------------------------------------------------------------------------

TEST_F(ToolbarTest, ClearClosesThePanelStopsAndRemovesEverySliceInOneStep) {
    const auto video = addSlice(EditSliceType::video, 0, 2000);
    // A second kind of slice, so that the single step has to cover more than one track.
    addSlice(EditSliceType::text, 500, 1000);
    editor_->viewport().setEditingSlice(video);
    script_.playing = true;
    click(toolbar_->clearButton());
    // Clearing waits for playback to stop, so the project may still be full when the click
    // returns.
    ASSERT_TRUE(waitUntil([&] { return project().isEmpty(); }));
    EXPECT_EQ(editor_->viewport().editingSlice(), nullptr);
    EXPECT_EQ(script_.stops, 1);
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
    EXPECT_EQ(window_->findChild<MessageDialog*>(), nullptr) << "no question";
    ChangeStack::instance().undo();
    EXPECT_FALSE(project().isEmpty());
}

TEST_F(ToolbarTest, TheWheelTowardsTheUserLowersTheZoomWithinZeroTo24) {
    TrackViewportModel& viewport = editor_->viewport();
    CustomSlider* slider = toolbar_->zoomSlider();
    EXPECT_EQ(slider->value(), viewport.trackScale());
    const auto wheel = [&](int dy) {
        // The angle delta carries the movement, 120 being one notch of an ordinary wheel; the
        // pixel delta stays empty. A negative value turns the wheel towards the user.
        QWheelEvent event(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &event);
    };
    // One above the lower limit: the first notch reaches 0, and the second shows that it goes no
    // further.
    viewport.setTrackScale(1);
    wheel(-120);
    EXPECT_EQ(viewport.trackScale(), 0);
    wheel(-120);
    EXPECT_EQ(viewport.trackScale(), 0) << "clamped";
    wheel(120);
    EXPECT_EQ(viewport.trackScale(), 1);
    EXPECT_EQ(slider->value(), 1);
    viewport.setTrackScale(24);
    wheel(120);
    EXPECT_EQ(viewport.trackScale(), 24);
}

TEST_F(ToolbarTest, ASubtitleTemplateArrivesAmongTheMaterialsWithTheDialogsValues) {
    // The kept values are shared by all the dialogs of the process, so what an earlier dialog left
    // is cleared first. The checks for bold, underline and strike-out rely on this.
    SubtitleDialog::keptValues() = SubtitleDialog::KeptValues{};
    click(toolbar_->subtitleButton());
    SubtitleDialog* dialog = toolbar_->subtitleDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // If 36 were not among the sizes, indexOf would give -1 and chooseRow would report the missing
    // row.
    ASSERT_TRUE(chooseRow(dialog->sizeBox(), static_cast<int>(fontSizes().indexOf(QStringLiteral("36")))));
    click(dialog->styleButton(SubtitleDialog::Style::Italic));
    SubtitleColorPicker* picker = dialog->showColorPicker();
    picker->chooser()->setCurrentColor(QColor(10, 200, 30));
    click(picker->okButton());
    click(dialog->createButton());

    ASSERT_EQ(editor_->resources().materials().size(), 1U);
    // The list holds materials through a common base; the cast gives null if the new one is not a
    // subtitle.
    const auto* made = dynamic_cast<const SubtitleData*>(editor_->resources().materials().front().get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), QString()) << "an empty label stays empty";
    // Compared with the value the dialog kept, so the check holds for whichever font family it
    // offered.
    EXPECT_EQ(made->style().fontFamily, SubtitleDialog::keptValues().fontFamily);
    EXPECT_EQ(made->style().fontSize, 36);
    EXPECT_TRUE(made->style().italic);
    EXPECT_FALSE(made->style().bold);
    EXPECT_FALSE(made->style().underline);
    EXPECT_FALSE(made->style().strikeOut);
    EXPECT_EQ(made->style().color, qRgb(10, 200, 30));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
}

}  // namespace
