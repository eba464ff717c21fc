// The keyboard in the real main window: no button or control of any region (menu strip, toolbars, resource
// pane and its pages, every property panel, the maximised preview) takes the keyboard focus, and Space plays
// from every widget that can hold it except the text fields and spin boxes, which keep it. After each dialog
// the menu strip and the toolbars open, closed by its cross, Esc or one of its buttons, Space plays and
// opens nothing: the keys reach the editor again, not a button that kept the focus nor a text field that
// had it before the dialog.
#include <QAbstractButton>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app_config/app_config.h"
#include "l10n.h"
#include "ui/widget/dialog/qr_code_dialog.h"
#include "ui/widget/menubar/menu_text_button.h"
#include "ui/widget/menubar/menubar_widget.h"
#include "ui/widget/menubar/settings_drop_down.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/resource/resource_widget.h"
#include "ui/widget/toolbar/toolbar_export_button.h"
#include "ui/widget/toolbar/toolbar_text_button.h"
#include "ui/widget/toolbar/toolbar_widget.h"
#include "ui_window_support.h"

namespace {

using namespace windowtest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_window_focus"));

// Qt's text fields and spin boxes: the widgets that keep Space from the editor.
bool keepsSpace(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

std::string describe(const QWidget* widget) {
    std::string text;
    for (const QWidget* w = widget; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!text.empty()) text += " < ";
        text += w->metaObject()->className();
        if (!w->objectName().isEmpty()) text += "#" + w->objectName().toStdString();
    }
    return text;
}

std::vector<QDialog*> shownDialogs() {
    std::vector<QDialog*> dialogs;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible())
            dialogs.push_back(dialog);
    return dialogs;
}

class WindowFocus : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openEveryKind();
    }
    void TearDown() override {
        for (QDialog* dialog : shownDialogs())
            dialog->reject();
        WindowFixture::TearDown();
    }

  public:
    // For the cases' steps.
    using WindowFixture::editor;
    using WindowFixture::home;
    using WindowFixture::sliceOn;
    using WindowFixture::transition;

    MenubarWidget& menuBar() { return *home().findChild<MenubarWidget*>(); }
    ToolbarWidget& toolbar() { return *home().findChild<ToolbarWidget*>(); }
    bool playing() { return options_.services.playback.isPlaying(editor()); }
    void stop() { ASSERT_TRUE(runStep(options_.services.playback.stop(editor()))); }

    // Where the platform delivers a key: an open popup or modal dialog, else the application's focus widget;
    // with no window of the application active (no window manager gave one the keyboard), the window under
    // the pointer, which hands it to its own focus widget.
    QWidget* keyTarget() {
        for (QWidget* owner : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
            if (owner != nullptr) return owner->focusWidget() != nullptr ? owner->focusWidget() : owner;
        if (QWidget* focused = QApplication::focusWidget()) return focused;
        return window_.focusWidget() != nullptr ? window_.focusWidget() : &window_;
    }
    void press(Qt::Key key) { QTest::keyClick(keyTarget(), key); }

    // Space from where the keyboard is now: playback starts and keeps on for a while, and no dialog or
    // popup comes up (a button that had the keyboard would press itself on Space as well).
    void expectSpacePlays(const std::string& where) {
        SCOPED_TRACE(where);
        ASSERT_FALSE(playing());
        press(Qt::Key_Space);
        EXPECT_TRUE(waitUntil([&] { return playing(); })) << "Space did not play";
        const auto until = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < until && playing() && shownDialogs().empty() &&
               QApplication::activePopupWidget() == nullptr)
            QTest::qWait(20);
        EXPECT_TRUE(playing()) << "playback stopped by itself";
        for (QDialog* dialog : shownDialogs())
            ADD_FAILURE() << "Space also opened " << dialog->metaObject()->className();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            ADD_FAILURE() << "Space also opened a popup: " << popup->metaObject()->className();
            popup->close();
        }
        for (QDialog* dialog : shownDialogs())
            dialog->reject();
        stop();
        project().setPreviewPts(0);
    }

    // The window has the keyboard again, as after a user's click on it.
    void activate() {
        if (QApplication::activeWindow() == &window_) return;
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // The widget that holds the keyboard where a user would put it: the name field of the first video's
    // property panel (it keeps Space while it has the focus).
    void focusPanelNameField() {
        activate();
        editor().viewport().setEditingSlice(sliceOn(EditTrackType::video, 0));
        ASSERT_TRUE(waitUntil([&] { return home().leftPane() == LeftPane::Video; }));
        auto* field = home().leftPanel()->findChild<QLineEdit*>(QStringLiteral("nameField"));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field);
    }
    // A click on the first material tile, as after the start (the tile list holds the keyboard).
    void focusTiles() {
        activate();
        editor().viewport().setEditingSlice(nullptr);
        ASSERT_TRUE(waitUntil([&] { return home().leftPane() == LeftPane::Resources; }));
        auto* tiles = home().leftPanel()->findChild<MaterialList*>();
        ASSERT_NE(tiles, nullptr);
        ASSERT_TRUE(waitUntil([&] { return tiles->isVisible() && !tiles->materials().empty(); }));
        QTest::mouseClick(tiles, Qt::LeftButton, {}, tiles->tileRect(0).center().toPoint());
        ASSERT_EQ(QApplication::focusWidget(), tiles);
    }
};

// --- every region: no button or control takes the keyboard; Space plays from whatever can hold it ----------

struct View {
    const char* name;
    std::function<void(WindowFocus&)> show;
};

TEST_F(WindowFocus, NoButtonOrControlTakesTheKeyboardAndSpacePlaysFromAllElseButTextFields) {
    const auto page = [](ResourcePageIndex index) {
        return [index](WindowFocus& test) {
            test.editor().viewport().setEditingSlice(nullptr);
            ASSERT_TRUE(waitUntil([&] { return test.home().leftPane() == LeftPane::Resources; }));
            auto* pane = test.home().leftPanel()->findChild<ResourceWidget*>();
            if (pane == nullptr) pane = qobject_cast<ResourceWidget*>(test.home().leftPanel());
            ASSERT_NE(pane, nullptr);
            QTest::mouseClick(pane->tab(index), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return pane->shownPage() == index; }));
        };
    };
    const auto panel = [](EditTrackType type, std::int64_t start, int track, LeftPane pane) {
        return [=](WindowFocus& test) {
            std::shared_ptr<EditSlice> slice = test.sliceOn(type, start, track);
            ASSERT_TRUE(slice);
            test.editor().viewport().setEditingSlice(slice);
            ASSERT_TRUE(waitUntil([&] { return test.home().leftPane() == pane; }));
        };
    };
    const View views[] = {
        {"the material page", page(ResourcePageIndex::material)},
        {"the transition page", page(ResourcePageIndex::transition)},
        {"the sticker page", page(ResourcePageIndex::gif)},
        {"the works page", page(ResourcePageIndex::works)},
        {"the video panel", panel(EditTrackType::video, 0, 0, LeftPane::Video)},
        {"the video panel's crop tab",
         [&](WindowFocus& test) {
             panel(EditTrackType::video, kJoin, 0, LeftPane::Video)(test);
             auto* media = qobject_cast<MediaPanel*>(test.home().leftPanel());
             ASSERT_NE(media, nullptr);
             media->selectTab(MediaPanel::Tab::Crop);
             ASSERT_TRUE(waitUntil([&] { return media->page()->findChild<QWidget*>("cropBox") != nullptr; }));
         }},
        {"the picture panel", panel(EditTrackType::image, 4000, 0, LeftPane::Image)},
        {"the GIF sticker's panel", panel(EditTrackType::image, 6000, 0, LeftPane::Image)},
        {"the Lottie sticker's panel", panel(EditTrackType::image, 6000, 1, LeftPane::Image)},
        {"the subtitle panel", panel(EditTrackType::text, 4000, 0, LeftPane::Subtitle)},
        {"the music panel", panel(EditTrackType::music, 0, 0, LeftPane::Audio)},
        {"the voice panel", panel(EditTrackType::audio, 3000, 0, LeftPane::Audio)},
        {"the transition panel",
         [](WindowFocus& test) {
             test.editor().viewport().setEditingSlice(test.transition());
             ASSERT_TRUE(waitUntil([&] { return test.home().leftPane() == LeftPane::Transition; }));
         }},
        {"the maximised preview",
         [](WindowFocus& test) {
             test.editor().viewport().setEditingSlice(nullptr);
             test.editor().appModel().setPreviewMaximized(true);
             ASSERT_TRUE(waitUntil([&] { return test.home().showsMaximizedPreview(); }));
         }},
    };
    // Each widget once: the timeline and the window stay through the views.
    std::vector<QPointer<QWidget>> tried;
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        view.show(*this);
        ASSERT_FALSE(HasFatalFailure());
        QTest::qWait(50);  // pages and panels finish their layout on the loop
        std::vector<QPointer<QWidget>> holders;
        int buttons = 0;
        for (QWidget* widget : window_.findChildren<QWidget*>()) {
            if (widget->window() != &window_ || !widget->isVisible()) continue;
            if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
                ++buttons;
                EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << describe(widget) << " takes the keyboard";
            } else if (widget->focusPolicy() != Qt::NoFocus) {
                holders.emplace_back(widget);
            }
        }
        EXPECT_GT(buttons, 5) << "the view shows its buttons";
        holders.emplace_back(&window_);
        for (const QPointer<QWidget>& holder : holders) {
            if (!holder || !holder->isVisible()) continue;
            holder->setFocus(Qt::MouseFocusReason);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << describe(holder);
            if (std::find(tried.begin(), tried.end(), focused) != tried.end()) continue;
            tried.emplace_back(focused);
            if (keepsSpace(focused)) {
                press(Qt::Key_Space);
                QTest::qWait(50);
                EXPECT_FALSE(playing()) << describe(focused) << " let Space through";
                if (playing()) stop();
            } else {
                expectSpacePlays(describe(focused));
            }
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    editor().appModel().setPreviewMaximized(false);
    ASSERT_TRUE(waitUntil([&] { return !home().showsMaximizedPreview(); }));
}

// --- Space after each dialog
// --------------------------------------------------------------------------------

enum class Close { Cross, Escape, Button };
enum class StartFocus { Tiles, PanelNameField };

struct DialogCase {
    const char* name;
    StartFocus focus;
    std::function<void(WindowFocus&)> open;
    Close close;
    // For Close::Button: the button to press.
    std::function<QAbstractButton*(QDialog&)> button;
};

void clickButton(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Puts the keyboard where the case says, opens its dialog with the pointer, closes it the case's way, then
// presses Space.
void closeThenPlay(WindowFocus& test, const DialogCase& c) {
    if (c.focus == StartFocus::Tiles) {
        test.focusTiles();
    } else {
        test.focusPanelNameField();
    }
    if (::testing::Test::HasFatalFailure()) return;
    c.open(test);
    if (::testing::Test::HasFatalFailure()) return;
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<QDialog*> shown = shownDialogs();
        dialog = shown.size() == 1 ? shown.front() : nullptr;
        return dialog != nullptr && QApplication::activeModalWidget() == dialog;
    })) << "no dialog came up";
    // As a user sees it: the dialog has the keyboard before it is closed.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }))
        << "the dialog never got the keyboard";
    switch (c.close) {
        case Close::Cross: {
            QAbstractButton* cross = nullptr;
            if (auto* qr = qobject_cast<QrCodeDialog*>(dialog)) {
                cross = qr->closeButton();
            } else if (auto* bar = dialog->findChild<DialogTitleBar*>()) {
                cross = bar->closeButton();
            }
            clickButton(cross);
            break;
        }
        case Close::Escape:
            test.press(Qt::Key_Escape);
            break;
        case Close::Button:
            clickButton(c.button(*dialog));
            break;
    }
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return shownDialogs().empty(); })) << "the dialog stayed open";
    test.expectSpacePlays("after the dialog closed");
}

// A press on the Settings button of the menu strip, then on one entry of its drop-down.
std::function<void(WindowFocus&)> settingsEntry(MenubarWidget::MenuEntry entry) {
    return [entry](WindowFocus& test) {
        MenubarWidget& bar = test.menuBar();
        clickButton(bar.settingsButton());
        ASSERT_TRUE(waitUntil([&] { return bar.dropDown() != nullptr; }));
        SettingsDropDown* dropDown = bar.dropDown();
        const QPoint at = dropDown->entryRect(static_cast<int>(entry)).center();
        QTest::mouseMove(dropDown, at);
        QTest::mouseClick(dropDown, Qt::LeftButton, {}, at);
    };
}

std::function<void(WindowFocus&)> menuCommand(MenuTextButton* (MenubarWidget::*button)() const) {
    return [button](WindowFocus& test) { clickButton((test.menuBar().*button)()); };
}

template <typename Button>
std::function<void(WindowFocus&)> toolbarCommand(Button* (ToolbarWidget::*button)() const) {
    return [button](WindowFocus& test) { clickButton((test.toolbar().*button)()); };
}

QAbstractButton* labelled(QDialog& dialog, const QString& label) {
    for (auto* button : dialog.findChildren<DialogTextButton*>())
        if (button->isVisible() && button->text() == label) return button;
    return nullptr;
}

// One case after the other in one window: each starts by putting the keyboard where it says, and a case
// that fails leaves no dialog behind for the next.
TEST_F(WindowFocus, SpacePlaysOnceEachDialogOfTheMenuStripAndToolbarsClosed) {
    const auto cancelOf = [](QDialog& dialog) { return labelled(dialog, intl::S::of(&dialog).cancel()); };
    const auto confirmOf = [](QDialog& dialog) { return labelled(dialog, intl::S::of(&dialog).confirm()); };
    const DialogCase cases[] = {
        {"Settings by its cross, the keyboard as after the start",
         StartFocus::Tiles,
         settingsEntry(MenubarWidget::MenuEntry::Settings),
         Close::Cross,
         {}},
        {"Settings by Esc",
         StartFocus::PanelNameField,
         settingsEntry(MenubarWidget::MenuEntry::Settings),
         Close::Escape,
         {}},
        {"Follow by its cross",
         StartFocus::PanelNameField,
         settingsEntry(MenubarWidget::MenuEntry::Follow),
         Close::Cross,
         {}},
        {"Version update by its cross",
         StartFocus::Tiles,
         settingsEntry(MenubarWidget::MenuEntry::VersionUpdate),
         Close::Cross,
         {}},
        {"About by Esc",
         StartFocus::PanelNameField,
         settingsEntry(MenubarWidget::MenuEntry::AboutUs),
         Close::Escape,
         {}},
        {"New project by Cancel", StartFocus::PanelNameField, menuCommand(&MenubarWidget::newButton),
         Close::Button, cancelOf},
        {"Open's file dialog by Esc",
         StartFocus::PanelNameField,
         menuCommand(&MenubarWidget::openButton),
         Close::Escape,
         {}},
        {"Archive by its cross",
         StartFocus::PanelNameField,
         menuCommand(&MenubarWidget::archiveButton),
         Close::Cross,
         {}},
        {"the menu strip's Export by Esc",
         StartFocus::Tiles,
         menuCommand(&MenubarWidget::exportButton),
         Close::Escape,
         {}},
        {"the toolbar's Export by its cross",
         StartFocus::PanelNameField,
         toolbarCommand(&ToolbarWidget::exportButton),
         Close::Cross,
         {}},
        {"the subtitle template by its cross",
         StartFocus::PanelNameField,
         toolbarCommand(&ToolbarWidget::subtitleButton),
         Close::Cross,
         {}},
        {"the auto-align hint by its button", StartFocus::PanelNameField,
         [](WindowFocus& test) {
             test.editor().config().setDontPrompt(false);
             ToolbarWidget& bar = test.toolbar();
             bar.setAutoAlign(false);
             clickButton(bar.autoAlignBox());
         },
         Close::Button, confirmOf},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        closeThenPlay(*this, c);
        for (QDialog* dialog : shownDialogs())
            dialog->reject();
        if (playing()) stop();
    }
}

}  // namespace
