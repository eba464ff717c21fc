// The editor's keyboard shortcuts as a user presses them: each key with its modifiers, key repeat and the
// widget that has the focus (nothing, a button, a text field, a spin box, a dialog, a popup) either acts or
// does nothing; Shift flips auto-align once while held; Space chooses between stop, play and play from 0;
// Control+S saves 100 ms later; after a dialog closes the keys act again, wherever the focus was before.
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "ui/view_model/app_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/editor_shortcuts.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/shell_services.h"
#include "ui_startup_support.h"

namespace {

using namespace uitest;

// GoogleTest takes ownership of the environment and runs its set-up before the first test. The
// variable exists only so that the registering call runs during static initialisation, ahead of
// RUN_ALL_TESTS.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_startup_shortcuts"));

// An edit that only counts how often it ran and was undone.
class CountingChange : public Change {
  public:
    // The change keeps a reference, so the integer must outlive every use of the change by the
    // stack that owns it.
    explicit CountingChange(int& balance) : balance_(balance) {}
    void execute() override { ++balance_; }
    void undo() override { --balance_; }

  private:
    int& balance_;
};

// Where the keyboard is when a case starts. None means no widget has the focus; Dialog and Popup
// open a window of their own, which then receives the keys in place of the editor's window.
enum class Focus { None, Button, LineEdit, SpinBox, Dialog, Popup };
// The one outcome a key is expected to have. Stopping playback has no value here, because arrow
// keys ask for a stop as well as a step; tests that care about stops read Requests directly.
enum class Effect { Nothing, Undo, Redo, FrameBack, FrameForward, Play, PlayFromStart, Maximize, Save };

// What the playback clock and the project files were asked to do.
struct Requests {
    // An input rather than a count: tests set it to pretend that playback runs, isPlaying reports
    // it, and the stop service clears it. Assigning Requests{} therefore also means "not playing".
    bool playing = false;
    int starts = 0;
    int restarts = 0;
    int stops = 0;
    int saves = 0;
};

// Builds an editor window with three focusable widgets, replaces the playback and save services
// with counters, and runs EditorShortcuts on manual timers. A test places the focus with
// focusOn(), sends keys with press() or key(), then reads the result through observedEffect() or
// straight from requests_ and the models.
class ShortcutsTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A skip inside the base SetUp() only returns from that function, so it has to be checked
        // here before any editor is made.
        if (IsSkipped()) return;
        makeEditor();
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        button_ = new QPushButton(QStringLiteral("button"), page);
        lineEdit_ = new QLineEdit(page);
        // The spin box gets the same manual timers as the shortcuts, so its timed behaviour also
        // moves only when a test advances them.
        spinBox_ = new CustomSpinBox(CustomSpinBox::Options{0, 100, 5, 1, true, &timers_}, page);
        column->addWidget(button_);
        column->addWidget(lineEdit_);
        column->addWidget(spinBox_);
        window_->setCentralWidget(page);
        window_->show();
        window_->activateWindow();
        // QApplication::focusWidget() reports nothing until a window of the application is active,
        // so the focus cases would not be set up as named without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

        // Reads requests_ at the time of the call, so a test can change the playback state after
        // the shortcuts have been built.
        services_.playback.isPlaying = [this](EditorContext&) { return requests_.playing; };
        services_.playback.isRecording = [](EditorContext&) { return false; };
        services_.playback.startPlayer = [this](EditorContext&) { ++requests_.starts; };
        services_.playback.restartPlayer = [this](EditorContext&) { ++requests_.restarts; };
        // The captured pointer lives in the lambda object, not in the coroutine frame, so the
        // callable must stay alive until the task has finished. Clearing playing makes the next
        // isPlaying call answer false, as after a real stop.
        services_.playback.stop = [this](EditorContext&) -> embedder::Task<void> {
            ++requests_.stops;
            requests_.playing = false;
            co_return;
        };
        services_.saveWorks = [this](EditorContext&) -> embedder::Task<bool> {
            ++requests_.saves;
            co_return true;
        };
        shortcuts_ = std::make_unique<EditorShortcuts>(*editor_, services_, timers_);

        // One step to undo and one to redo; a cursor inside a 3 s project.
        ChangeStack& stack = ChangeStack::instance();
        stack.add(std::make_unique<CountingChange>(balance_));
        stack.add(std::make_unique<CountingChange>(balance_));
        // Undoing the second of the two changes leaves undoCount() and redoCount() at 1 each. An
        // undo then gives 0 and 2, a redo 2 and 0, which is how observedEffect() tells them apart.
        stack.undo();
        // The slice gives the project its 3000 ms length, on which the choice of Space between
        // playing on and playing from 0 depends.
        addSlice(EditSliceType::video, 0, 3000);
        // On the 30 fps grid 1000 ms is frame 30. Frame 29 lies at 966 ms and frame 31 at 1033 ms
        // after rounding down, the two values observedEffect() looks for.
        editor_->project().setPreviewPts(1000);
        // Showing and activating the window can hand the focus to a child, so it is cleared last
        // and every test starts from the same place.
        focusOn(Focus::None);
    }
    void TearDown() override {
        // The shortcuts were built on *editor_, so they go before the base class tears the editor
        // down. After a skipped or failed SetUp() the pointer is null and the reset does nothing.
        shortcuts_.reset();
        EditorFixture::TearDown();
    }

    // Puts the keyboard focus where the case says.
    void focusOn(Focus focus) {
        switch (focus) {
            case Focus::None:
                if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
                break;
            case Focus::Button:
                button_->setFocus();
                break;
            case Focus::LineEdit:
                lineEdit_->setFocus();
                break;
            case Focus::SpinBox:
                // The focus goes to the inner field, where the typing happens, not to the spin box
                // around it.
                spinBox_->field()->setFocus();
                break;
            case Focus::Dialog: {
                auto* box = new MessageDialog(MessageDialog::Options{QSize(280, 140),
                                                                     QStringLiteral("Hint"),
                                                                     QStringLiteral("?"),
                                                                     {{QStringLiteral("OK"), 1}}},
                                              window_.get());
                box->setAttribute(Qt::WA_DeleteOnClose);
                // open() returns at once, unlike exec(), so the test can go on sending keys while
                // the dialog is modal. With WA_DeleteOnClose the dialog deletes itself when
                // closed; callers that look at it later need a QPointer.
                box->open();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
                break;
            }
            case Focus::Popup: {
                auto* menu = new QMenu(window_.get());
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addAction(QStringLiteral("entry"));
                // popup() does not block as exec() would. The wait below matters because
                // keyTarget() finds the menu through activePopupWidget() only once it is open.
                menu->popup(window_->geometry().center());
                EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
                break;
            }
        }
    }

    // Where the platform delivers a key: an open popup, else a modal dialog, else the focus widget; with no
    // window active, the editor's window, which hands it to its own focus widget.
    QWidget* keyTarget() const {
        // The order matters: a popup opened over a modal dialog gets the keys first. An owner
        // without a focus widget receives the key itself.
        for (QWidget* owner : {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
            if (owner != nullptr) return owner->focusWidget() != nullptr ? owner->focusWidget() : owner;
        }
        if (QWidget* focused = QApplication::focusWidget()) return focused;
        return window_->focusWidget() != nullptr ? window_->focusWidget() : window_.get();
    }

    // A key as the platform delivers it, through the application's filters.
    void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false,
             const QString& text = {}) {
        QKeyEvent event(type, code, modifiers, text, repeat);
        // The event is handled before sendEvent() returns, so its effects can be checked on the
        // next line. keyTarget() is asked anew for each event: if a press closes a dialog, the
        // matching release goes to whatever holds the keyboard by then.
        QApplication::sendEvent(keyTarget(), &event);
    }
    // Sends a full stroke. With Control among the modifiers the Control key itself goes down first
    // and comes up last, as on a real keyboard, so code that tracks the held key sees it too.
    // Other modifiers are only set as flags on the event.
    void press(int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        const bool control = modifiers.testFlag(Qt::ControlModifier);
        if (control) key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        key(QEvent::KeyPress, code, modifiers, false, text);
        key(QEvent::KeyRelease, code, modifiers, false, text);
        if (control) key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    }

    // Which action the key caused, judged from the models and the services; Nothing when none changed.
    std::optional<Effect> observedEffect() {
        // A save is only requested once its delay has passed, so the manual clock is moved by the
        // whole delay first; otherwise Control+S would look like Nothing.
        timers_.advance(std::chrono::milliseconds(EditorShortcuts::kSaveDelayMs));
        std::vector<Effect> seen;
        const ChangeStack& stack = ChangeStack::instance();
        if (stack.undoCount() == 0) seen.push_back(Effect::Undo);
        if (stack.redoCount() == 0) seen.push_back(Effect::Redo);
        if (editor_->project().previewPts() == 966) seen.push_back(Effect::FrameBack);
        if (editor_->project().previewPts() == 1033) seen.push_back(Effect::FrameForward);
        if (requests_.starts != 0) seen.push_back(Effect::Play);
        if (requests_.restarts != 0) seen.push_back(Effect::PlayFromStart);
        if (editor_->appModel().previewMaximized()) seen.push_back(Effect::Maximize);
        if (requests_.saves != 0) seen.push_back(Effect::Save);
        if (seen.empty()) return Effect::Nothing;
        if (seen.size() == 1) return seen.front();
        // An empty optional never equals one that holds an Effect, so the comparison in the test
        // fails whatever was expected.
        return std::nullopt;  // more than one action: never right
    }

    ShellServices services_;
    ManualTimerSource timers_;
    Requests requests_;
    int balance_ = 0;
    std::unique_ptr<EditorShortcuts> shortcuts_;
    // The three widgets belong to the page, which the window owns through setCentralWidget();
    // these pointers only borrow them.
    QPushButton* button_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    CustomSpinBox* spinBox_ = nullptr;
};

// One row of the table. With repeat set, the effect describes the auto-repeated press alone, not
// the press that came before it.
struct KeyCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    Focus focus;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeat;
    Effect effect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyTable : public ShortcutsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, KeyActsOrNot) {
    const KeyCase& c = GetParam();
    focusOn(c.focus);
    // A dialog or popup has the keyboard: the keys are delivered there.
    const QPointer<QWidget> owner =
        c.focus == Focus::Dialog ? QApplication::activeModalWidget() : QApplication::activePopupWidget();
    if (c.focus == Focus::Dialog || c.focus == Focus::Popup) {
        ASSERT_NE(owner, nullptr);
        ASSERT_EQ(keyTarget()->window(), owner.data());
    }
    // A text field inserts the text of the event, not its key code, so a Space without text would
    // type nothing and the text-field case would prove little.
    const QString text = c.key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    if (c.repeat) {
        // A held key: the first press, then a repeat; only the repeat is judged.
        key(QEvent::KeyPress, c.key, c.modifiers, false, text);
        // Everything the first press may have changed is put back. For Left the first press moves
        // 1000 to 966; without the reset the repeat would end at 933, which observedEffect() does
        // not recognise.
        editor_->project().setPreviewPts(1000);
        requests_ = Requests{};
        editor_->appModel().setPreviewMaximized(false);
        ChangeStack& stack = ChangeStack::instance();
        // Brings the stack back to one undo and one redo. After Control+Z the counts are 0 and 2,
        // so a single redo gives 1 and 1. The loop ends only because the stack holds two changes;
        // with fewer it would never stop.
        while (stack.undoCount() == 0 || stack.redoCount() == 0)
            stack.undoCount() == 0 ? stack.redo() : stack.undo();
        // No release is sent in between, so the key still counts as held.
        key(QEvent::KeyPress, c.key, c.modifiers, true, text);
    } else {
        press(c.key, c.modifiers, text);
    }
    // The table pins the pattern: arrows, F5 and Control+S act even from a text field, while undo,
    // Space and Control+Enter are left to it.
    EXPECT_EQ(observedEffect(), std::optional<Effect>(c.effect));
    // Nothing took the keyboard from the dialog or popup (a dialog's button may have used a Space itself).
    if (owner && owner->isVisible()) {
        EXPECT_EQ(keyTarget()->window(), owner.data());
    }
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Each row becomes its own test, such as Keys/KeyTable.KeyActsOrNot/CtrlZUndoes, with a fresh
// fixture, so rows cannot influence each other through the fixture's fields.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"CtrlZUndoes", Focus::None, Qt::Key_Z, kCtrl, false, Effect::Undo},
        KeyCase{"CtrlYRedoes", Focus::None, Qt::Key_Y, kCtrl, false, Effect::Redo},
        KeyCase{"ZAloneDoesNothing", Focus::None, Qt::Key_Z, kNone, false, Effect::Nothing},
        KeyCase{"CtrlZOnAButtonUndoes", Focus::Button, Qt::Key_Z, kCtrl, false, Effect::Undo},
        KeyCase{"CtrlZInATextFieldStaysThere", Focus::LineEdit, Qt::Key_Z, kCtrl, false, Effect::Nothing},
        KeyCase{"CtrlYInASpinBoxStaysThere", Focus::SpinBox, Qt::Key_Y, kCtrl, false, Effect::Nothing},
        KeyCase{"CtrlZInADialogDoesNothing", Focus::Dialog, Qt::Key_Z, kCtrl, false, Effect::Nothing},
        KeyCase{"LeftStepsBack", Focus::None, Qt::Key_Left, kNone, false, Effect::FrameBack},
        KeyCase{"RightStepsForward", Focus::None, Qt::Key_Right, kNone, false, Effect::FrameForward},
        KeyCase{"LeftInATextFieldStillSteps", Focus::LineEdit, Qt::Key_Left, kNone, false, Effect::FrameBack},
        KeyCase{"RightInASpinBoxStillSteps", Focus::SpinBox, Qt::Key_Right, kNone, false,
                Effect::FrameForward},
        KeyCase{"LeftRepeatSteps", Focus::None, Qt::Key_Left, kNone, true, Effect::FrameBack},
        KeyCase{"RightRepeatSteps", Focus::Button, Qt::Key_Right, kNone, true, Effect::FrameForward},
        KeyCase{"LeftInADialogDoesNothing", Focus::Dialog, Qt::Key_Left, kNone, false, Effect::Nothing},
        KeyCase{"RightInAPopupDoesNothing", Focus::Popup, Qt::Key_Right, kNone, false, Effect::Nothing},
        KeyCase{"SpacePlays", Focus::None, Qt::Key_Space, kNone, false, Effect::Play},
        KeyCase{"SpaceRepeatDoesNothing", Focus::None, Qt::Key_Space, kNone, true, Effect::Nothing},
        KeyCase{"SpaceInATextFieldTypes", Focus::LineEdit, Qt::Key_Space, kNone, false, Effect::Nothing},
        KeyCase{"SpaceInASpinBoxStaysThere", Focus::SpinBox, Qt::Key_Space, kNone, false, Effect::Nothing},
        KeyCase{"SpaceInADialogDoesNothing", Focus::Dialog, Qt::Key_Space, kNone, false, Effect::Nothing},
        KeyCase{"CtrlEnterPlaysFromStart", Focus::None, Qt::Key_Return, kCtrl, false, Effect::PlayFromStart},
        KeyCase{"CtrlKeypadEnterPlaysFromStart", Focus::Button, Qt::Key_Enter, kCtrl, false,
                Effect::PlayFromStart},
        KeyCase{"EnterAloneDoesNothing", Focus::None, Qt::Key_Return, kNone, false, Effect::Nothing},
        KeyCase{"CtrlEnterInATextFieldStaysThere", Focus::LineEdit, Qt::Key_Return, kCtrl, false,
                Effect::Nothing},
        KeyCase{"CtrlZRepeatDoesNothing", Focus::None, Qt::Key_Z, kCtrl, true, Effect::Nothing},
        KeyCase{"CtrlSSaves", Focus::None, Qt::Key_S, kCtrl, false, Effect::Save},
        KeyCase{"CtrlSInATextFieldSaves", Focus::LineEdit, Qt::Key_S, kCtrl, false, Effect::Save},
        KeyCase{"CtrlSInADialogDoesNothing", Focus::Dialog, Qt::Key_S, kCtrl, false, Effect::Nothing},
        KeyCase{"F5MaximisesThePreview", Focus::None, Qt::Key_F5, kNone, false, Effect::Maximize},
        KeyCase{"F5InATextFieldMaximises", Focus::LineEdit, Qt::Key_F5, kNone, false, Effect::Maximize},
        KeyCase{"F5InAPopupDoesNothing", Focus::Popup, Qt::Key_F5, kNone, false, Effect::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// However a dialog closes (Esc, its button, its owner hiding it), the window holds the keyboard again, not
// the widget that had it before: Space plays, and neither types into a field nor presses a button.
TEST_F(ShortcutsTest, AfterADialogClosesSpacePlaysWhereverTheFocusWasBefore) {
    enum class Closing { Escape, Button, Hidden };
    const std::pair<Closing, const char*> closings[] = {
        {Closing::Escape, "Esc"}, {Closing::Button, "its button"}, {Closing::Hidden, "its owner hiding it"}};
    const std::pair<Focus, const char*> befores[] = {{Focus::None, "nothing"},
                                                     {Focus::Button, "a button"},
                                                     {Focus::LineEdit, "a text field"},
                                                     {Focus::SpinBox, "a spin box"}};
    int buttonPresses = 0;
    QObject::connect(button_, &QPushButton::clicked, [&] { ++buttonPresses; });
    for (const auto& [before, beforeName] : befores) {
        for (const auto& [closing, closingName] : closings) {
            SCOPED_TRACE(std::string(beforeName) + ", then a dialog closed by " + closingName);
            // The previous round's dialog took the activation, so the window must have it back
            // before the focus is placed; otherwise the "before" state would not be the one named.
            window_->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
            focusOn(before);
            focusOn(Focus::Dialog);
            // Closing by Esc or by the button deletes the dialog, so a plain pointer would dangle
            // in the wait below.
            const QPointer<MessageDialog> box =
                qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            switch (closing) {
                case Closing::Escape:
                    press(Qt::Key_Escape);
                    break;
                case Closing::Button:
                    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
                    break;
                case Closing::Hidden:
                    box->hide();
                    break;
            }
            // Either sign will do: the dialog is gone, or it is hidden but still exists, as after
            // hide().
            ASSERT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }));
            // Runs the event loop for a moment, so that activation and focus events caused by the
            // closing arrive before Space is sent.
            QTest::qWait(20);
            const QString typed = lineEdit_->text();
            // All twelve rounds share one fixture, so the Play counted in the last round has to be
            // cleared. The cursor stays at 1000, far from the end, which is why Play and not
            // PlayFromStart is expected.
            requests_ = Requests{};
            press(Qt::Key_Space, kNone, QStringLiteral(" "));
            EXPECT_EQ(observedEffect(), std::optional<Effect>(Effect::Play));
            EXPECT_EQ(lineEdit_->text(), typed) << "Space went into the text field";
            EXPECT_EQ(buttonPresses, 0) << "Space pressed the button";
            // Starts the next round at zero, so one failed round does not make the following ones
            // fail as well.
            buttonPresses = 0;
            // hide() is not a close, so WA_DeleteOnClose does not apply and the hidden dialog
            // would otherwise stay a child of the window.
            if (box) delete box.data();
        }
    }
}

TEST_F(ShortcutsTest, KeysTheTextFieldKeepsStillReachIt) {
    lineEdit_->setFocus();
    lineEdit_->setText(QStringLiteral("ab"));
    lineEdit_->setCursorPosition(2);
    press(Qt::Key_Space, kNone, QStringLiteral(" "));
    EXPECT_EQ(lineEdit_->text(), QStringLiteral("ab "));
    // After the typed space the caret stands at 3. Left has to do both jobs: move the caret to 2
    // and step the preview from 1000 to 966.
    press(Qt::Key_Left);
    EXPECT_EQ(lineEdit_->cursorPosition(), 2) << "the arrow moved the caret as well as the cursor";
    EXPECT_EQ(editor_->project().previewPts(), 966) << "the frame before 1000 ms, at its grid time";
}

TEST_F(ShortcutsTest, HeldShiftInvertsAutoAlignOnceAndReleaseRestoresIt) {
    TrackViewportModel& viewport = editor_->viewport();
    for (const bool initially : {true, false}) {
        // Set before the counter is connected, so that only the changes made by the keys are
        // counted.
        viewport.setAutoAlignment(initially);
        int notified = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&viewport, &TrackViewportModel::changed, [&] { ++notified; });
        key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        EXPECT_EQ(viewport.autoAlignment(), !initially);
        for (int repeat = 0; repeat < 3; ++repeat)
            key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, true);
        EXPECT_EQ(viewport.autoAlignment(), !initially) << "repeats of a held Shift flip nothing";
        key(QEvent::KeyRelease, Qt::Key_Shift, kNone);
        EXPECT_EQ(viewport.autoAlignment(), initially);
        // One notification for the flip and one for the restore; the three repeats add none.
        EXPECT_EQ(notified, 2);
        // The lambda refers to this round's notified, which goes out of scope here, so the
        // connection must end with it.
        QObject::disconnect(counting);
    }
    // A release whose press went elsewhere (a dialog had the focus) changes nothing.
    viewport.setAutoAlignment(true);
    // No Shift press is pending at this point, so the release has nothing to restore. Flipping on
    // every release would leave auto-align off.
    key(QEvent::KeyRelease, Qt::Key_Shift, kNone);
    EXPECT_TRUE(viewport.autoAlignment());
}

TEST_F(ShortcutsTest, ControlSetsTheHeldFlagWithoutNotifyingAndLosingTheWindowDropsIt) {
    TrackViewportModel& viewport = editor_->viewport();
    int notified = 0;
    QObject::connect(&viewport, &TrackViewportModel::changed, [&] { ++notified; });
    // The keys go to the text field, which shows that the held flag follows Control even while
    // typing.
    lineEdit_->setFocus();
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(viewport.isCtrlPressed());
    key(QEvent::KeyRelease, Qt::Key_Control, kNone);
    EXPECT_FALSE(viewport.isCtrlPressed());
    EXPECT_EQ(notified, 0);

    // Held while the window loses the keyboard: the release goes elsewhere, the flags are dropped here.
    viewport.setAutoAlignment(false);
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    // Shift pressed while Control is down still flips auto-align, here from false to true, so both
    // held states are active when the window loses the keyboard.
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(viewport.autoAlignment());
    QEvent deactivate(QEvent::WindowDeactivate);  // what the window gets when another one is activated
    // Only the event is delivered; the window really stays active. Dropping Shift means restoring
    // auto-align to false, just as its release would.
    QApplication::sendEvent(window_.get(), &deactivate);
    EXPECT_FALSE(viewport.isCtrlPressed());
    EXPECT_FALSE(viewport.autoAlignment());
}

TEST_F(ShortcutsTest, SpaceStopsPlaybackOrPlaysFromTheCursorOrFromTheStartNearTheEnd) {
    struct SpaceCase {
        bool playing;
        std::int64_t cursor;
        int starts, restarts, stops;
    };
    // The project lasts 3000 ms: a cursor 40 ms or less before its end plays from the start.
    const SpaceCase cases[] = {{true, 1000, 0, 0, 1},  {false, 1000, 1, 0, 0}, {false, 2959, 1, 0, 0},
                               {false, 2960, 0, 1, 0}, {false, 2999, 0, 1, 0}, {false, 3000, 0, 1, 0}};
    for (const SpaceCase& c : cases) {
        requests_ = Requests{};
        // Must follow the reset above, which sets playing to false.
        requests_.playing = c.playing;
        editor_->project().setPreviewPts(c.cursor);
        press(Qt::Key_Space, kNone, QStringLiteral(" "));
        EXPECT_EQ(requests_.starts, c.starts) << "cursor " << c.cursor << (c.playing ? " playing" : "");
        EXPECT_EQ(requests_.restarts, c.restarts) << "cursor " << c.cursor;
        EXPECT_EQ(requests_.stops, c.stops) << "cursor " << c.cursor;
    }
}

TEST_F(ShortcutsTest, ArrowsStopPlaybackBeforeStepping) {
    requests_.playing = true;
    press(Qt::Key_Right);
    // The fake stop clears playing, yet the count keeps rising below: every step asks for a stop,
    // whether or not playback runs.
    EXPECT_EQ(requests_.stops, 1);
    EXPECT_EQ(editor_->project().previewPts(), 1033);
    key(QEvent::KeyPress, Qt::Key_Left, kNone, false);
    for (int repeat = 0; repeat < 3; ++repeat)
        key(QEvent::KeyPress, Qt::Key_Left, kNone, true);
    // One press and three repeats pass 1000, 966 and 933 on the way to 900, frame 27. Each step
    // goes by whole frames, so rounding does not add up.
    EXPECT_EQ(editor_->project().previewPts(), 900) << "four frames back from 1033 on the 30 fps grid";
    // One stop for Right and one for each of the four Left events.
    EXPECT_EQ(requests_.stops, 5);
}

TEST_F(ShortcutsTest, ControlSSavesOneHundredMillisecondsLater) {
    press(Qt::Key_S, kCtrl);
    // One millisecond short of the delay nothing may be saved yet; the next millisecond makes it
    // due.
    timers_.advance(std::chrono::milliseconds(EditorShortcuts::kSaveDelayMs - 1));
    EXPECT_EQ(requests_.saves, 0);
    timers_.advance(1ms);
    EXPECT_EQ(requests_.saves, 1);
    // A further second shows that the timer fires once and does not repeat.
    timers_.advance(1s);
    EXPECT_EQ(requests_.saves, 1);
}

}  // namespace
