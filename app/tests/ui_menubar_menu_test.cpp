// The menu bar offscreen over the real model: Open takes the last non-empty picked path and remembers its
// folder, a cancelled pick opens nothing; New, Save and archive reach the project files; Export stops
// playback and shows the empty-project hint (transitions alone count as empty) or the export dialog whose
// confirmation reaches the export controller; the project's name follows the application state; the Settings
// drop-down's width per language, its entries and the ways it closes.
#include <QAbstractButton>
#include <QLineEdit>

#include "drawable/edit_transition_slice.h"
#include "l10n.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/dialog/about_us_dialog.h"
#include "ui/widget/dialog/export_video_dialog.h"
#include "ui/widget/dialog/qr_code_dialog.h"
#include "ui/widget/dialog/setting_dialog.h"
#include "ui/widget/dialog/version_update_dialog.h"
#include "ui/widget/menubar/menu_text_button.h"
#include "ui/widget/menubar/menubar_widget.h"
#include "ui/widget/menubar/settings_drop_down.h"
#include "ui_menubar_support.h"
#include "undo/add_transition_change.h"

namespace {

using namespace menubartest;

// Drives the menu bar with real mouse and key events while the services behind it are lambdas that
// only record what reached them. SetUp() fixes the language, builds the editor and then the bar,
// because the bar takes the editor and its services at construction. A test then clicks a widget
// and reads the recorded lists or the widgets the bar exposes. While the drop-down is open it
// covers the window, so clicks meant for the bar have to go to that cover. A parameterised suite
// on the same fixture opens one dialog for each entry it is given.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_menubar_menu"));

// The value is stored and synced before the provider loads the locale; loaded first, the locale
// would still come from the earlier value. The preference is not part of the fixture, so a change
// made here lasts beyond the calling test.
void setLanguage(const QString& code) {
    const std::unique_ptr<QSettings> store = LanguageProvider::preferences();
    store->setValue(LanguageProvider::kLanguageCodeKey.toString(), code);
    store->sync();
    LanguageProvider().loadLocale();
}

// GoogleTest makes a new fixture object for each test, so the recorded lists start empty and a
// count such as calls_.size() covers one test only.
class MenubarTest : public BarsFixture {
  protected:
    void SetUp() override {
        BarsFixture::SetUp();
        // A skip in the base SetUp() only returns from that function, so it has to be asked for
        // here before anything is built on a base that did not finish.
        if (IsSkipped()) return;
        // Set before the bar is built, as the tests compare its texts with the English ones.
        setLanguage(QStringLiteral("en"));
        makeScriptedEditor();
        showMenu();
    }

    // The services are filled in before the constructor call because they are moved into the bar;
    // a later change to the local struct would not reach it. The lambdas hold a pointer to the
    // fixture, so the fixture must live as long as the bar can call them.
    void showMenu() {
        MenubarWidget::Services services;
        // The bodies of these coroutines contain no co_await, so once started they run to their
        // end in one go and the call is on record straight away.
        services.newWorks = [this](EditorContext&) -> embedder::Task<void> {
            calls_ << QStringLiteral("new");
            co_return;
        };
        services.loadWorks = [this](EditorContext&, const QString& path) -> embedder::Task<void> {
            calls_ << QStringLiteral("load ") + path;
            co_return;
        };
        services.saveWorks = [this](EditorContext&) -> embedder::Task<bool> {
            calls_ << QStringLiteral("save");
            co_return true;
        };
        services.archiveWorks = [this](EditorContext&) -> embedder::Task<void> {
            calls_ << QStringLiteral("archive");
            co_return;
        };
        // The option arrives by reference and is stored as a copy, so a test can read it however
        // long the dialog's own object lives.
        services.startExport = [this](EditorContext&, const OutputOption& option) {
            exports_.push_back(option);
        };
        // Notes the folder the bar offers, then returns a copy of picks_ as it stands at that
        // moment. The same paths therefore serve several picks until a test changes them.
        services.pickProject = [this](QWidget*, QString folder) -> embedder::Task<QStringList> {
            pickedIn_ << folder;
            co_return picks_;
        };
        services.openUrl = [this](const QUrl& url) { urls_ << url; };
        // Only the address is handed over, so devices_ has to outlive the bar.
        services.devices = &devices_;
        menu_ = new MenubarWidget(*editor_, std::move(services));
        auto* page = new QWidget;
        page->resize(1280, 760);
        // The page becomes the bar's owner and the window becomes the page's, which is why the
        // fixture never deletes menu_.
        menu_->setParent(page);
        // The page has no layout, so the bar keeps this size and place whatever size the window
        // gives the page. The position checks rely on that.
        menu_->setGeometry(0, 0, 1280, 36);
        window_->setCentralWidget(page);
        window_->show();
        // A failed ASSERT leaves only this helper, but SetUp() does nothing after the call and
        // GoogleTest does not run a test body after a fatal failure in SetUp().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // A null point means the centre. QPoint(0, 0) counts as null too, so the top left corner
    // cannot be asked for: that click would land in the middle.
    void click(QWidget* widget, QPoint at = QPoint()) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    }
    // A press on the window at a point of the menu bar, as the drop-down's cover receives it.
    void clickWindowAt(QWidget* over, QPoint at) {
        // Works only while the drop-down is open. The point is translated to window coordinates,
        // which the cover shares, so the click falls where the bar's widget lies underneath.
        SettingsDropDown* cover = menu_->dropDown();
        ASSERT_NE(cover, nullptr);
        click(cover, over->mapTo(window_.get(), at));
    }

    MenubarWidget* menu_ = nullptr;
    QStringList calls_;
    // One entry for each pick, cancelled ones included, so its size is the number of times the
    // picker was asked.
    QStringList pickedIn_;
    QStringList picks_;
    QList<QUrl> urls_;
    std::vector<OutputOption> exports_;
};

TEST_F(MenubarTest, ShowsTheCommandsInOrderAndTheProjectsNameFollowingTheApplicationState) {
    const QList<MenuTextButton*> buttons{menu_->newButton(),    menu_->openButton(),
                                         menu_->saveButton(),   menu_->archiveButton(),
                                         menu_->exportButton(), menu_->settingsButton()};
    const QStringList texts{QStringLiteral("New"),     QStringLiteral("Open"),   QStringLiteral("Save"),
                            QStringLiteral("archive"), QStringLiteral("Export"), QStringLiteral("Settings")};
    int left = 0;
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), texts[i]);
        EXPECT_GE(buttons[i]->width(), 54);
        EXPECT_GE(buttons[i]->height(), 32);
        // QRect::right() is x + width - 1: a button at x 8 and 54 wide ends at 61, so the next may
        // start at 61 or later. This checks the order, not a gap.
        EXPECT_GE(buttons[i]->x(), left);
        left = buttons[i]->geometry().right();
    }
    EXPECT_EQ(menu_->newButton()->x(), 8);
    EXPECT_EQ(menu_->worksInfoLabel()->text(), editor_->appModel().worksInfo());
    // The label drops the folder and the suffix. As plain text it shows the "<b>" literally
    // instead of turning the rest of the name bold.
    editor_->appModel().setWorksPath(QStringLiteral("/d/holiday <b>cut.clw2"));
    EXPECT_EQ(menu_->worksInfoLabel()->text(), QStringLiteral("holiday <b>cut"));
    EXPECT_EQ(menu_->worksInfoLabel()->textFormat(), Qt::PlainText);
    editor_->appModel().setWorksInfo(QStringLiteral("Saved"));
    EXPECT_EQ(menu_->worksInfoLabel()->text(), QStringLiteral("Saved"));
    // Centred in the space after the buttons.
    const QLabel* info = menu_->worksInfoLabel();
    // The free space runs from the right edge of Settings to the bar's width less 18, which is
    // 1262 for a bar of 1280. The tolerance of 3 absorbs the rounding of a centred position and
    // the inclusive right().
    const int before = info->x() - menu_->settingsButton()->geometry().right();
    const int after = menu_->width() - 8 - 10 - info->geometry().right();
    EXPECT_NEAR(before, after, 3);
}

TEST_F(MenubarTest, OpenTakesTheLastNonEmptyPathAndRemembersItsFolderForTheNextPick) {
    // The last entry is empty, so the expected choice is the one before it, neither the first nor
    // simply the last.
    picks_ = {QStringLiteral("/a/one.clw2"), QStringLiteral("/b/two.clw"), QString()};
    click(menu_->openButton());
    ASSERT_TRUE(waitUntil([&] { return !calls_.isEmpty(); }));
    EXPECT_EQ(calls_, QStringList{QStringLiteral("load /b/two.clw")});
    click(menu_->openButton());
    ASSERT_TRUE(waitUntil([&] { return calls_.size() == 2; }));
    ASSERT_EQ(pickedIn_.size(), 2);
    EXPECT_EQ(pickedIn_[1], QStringLiteral("/b"));

    // Cancelled or empty: nothing opens and the folder stays.
    for (const QStringList& picked : {QStringList{}, QStringList{QString(), QString()}}) {
        picks_ = picked;
        click(menu_->openButton());
        // Nothing can be waited for when nothing should happen, so the event loop runs briefly to
        // give a wrongly started load time to show up in calls_.
        QTest::qWait(20);
    }
    EXPECT_EQ(calls_.size(), 2);
    click(menu_->openButton());
    // Two picks that opened a file, two that did not and this one make five. The fifth is still
    // offered /b, so the empty results did not touch the folder. picks_ still holds empty strings,
    // so this pick opens nothing either.
    ASSERT_TRUE(waitUntil([&] { return pickedIn_.size() == 5; }));
    EXPECT_EQ(pickedIn_[4], QStringLiteral("/b"));
}

TEST_F(MenubarTest, NewSaveAndArchiveReachTheProjectFiles) {
    click(menu_->newButton());
    click(menu_->saveButton());
    click(menu_->archiveButton());
    // Needs no wait: a click is handled before mouseClick() returns and the recording coroutines
    // do not suspend.
    EXPECT_EQ(calls_,
              (QStringList{QStringLiteral("new"), QStringLiteral("save"), QStringLiteral("archive")}));
}

TEST_F(MenubarTest, ExportOfAProjectWithOnlyTransitionsStopsPlaybackAndShowsTheHintOnly) {
    auto left = addSlice(EditSliceType::video, 0, 2000);
    auto right = addSlice(EditSliceType::video, 2000, 2000);
    auto transition = std::make_shared<EditTransitionSlice>(200, 1900, QStringLiteral("over_black"),
                                                            editor_->project().gsScene().size(), left, right);
    ChangeStack::instance().add(std::make_unique<AddTransitionChange>(editor_->project(), transition));
    // The slices go, the transition stays.
    for (const auto& track : editor_->project().tracks())
        for (const auto& slice : std::vector<std::shared_ptr<EditSlice>>(track->slices()))
            track->removeSlice(*slice);
    // The loop above walks a copy of each slice list, since removeSlice() changes the list being
    // walked. These two asserts pin the state the test depends on: the project counts as empty
    // while it still holds a transition.
    ASSERT_TRUE(editor_->project().isEmpty());
    ASSERT_FALSE(editor_->project().transitions().empty());

    // Set just before the click, so that Export has a running playback to stop.
    script_.playing = true;
    click(menu_->exportButton());
    EXPECT_EQ(script_.stops, 1);
    // The cast gives null for any other kind of dialog, so the next assert also rules out that the
    // export dialog opened instead.
    auto* hint = qobject_cast<MessageDialog*>(menu_->lastDialog());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->size(), QSize(280, 140));
    EXPECT_EQ(titleOf(hint), QStringLiteral("Hint"));
    EXPECT_EQ(hint->messageLabel()->text(), QStringLiteral("The export cannot be empty"));
    EXPECT_EQ(buttonsOf(hint), QStringList{QStringLiteral("OK")});
    hint->reject();
}

TEST_F(MenubarTest, ExportConfirmedInTheDialogReachesTheExportControllerWithTheProjectsDuration) {
    addSlice(EditSliceType::video, 0, 5000);
    click(menu_->exportButton());
    auto* dialog = qobject_cast<ExportVideoDialog*>(menu_->lastDialog());
    ASSERT_NE(dialog, nullptr);
    // The dialog has only just been opened, so the click waits until its window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(dialog->controls().exportButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !exports_.empty(); }));
    // The duration is the end of the only slice, 0 + 5000. The test chooses no size, so 1280 by
    // 720 is what the untouched dialog hands over.
    EXPECT_EQ(exports_.front().duration, 5000);
    EXPECT_EQ(exports_.front().width, 1280);
    EXPECT_EQ(exports_.front().height, 720);
}

TEST_F(MenubarTest, TheDropDownIs200WideInEnglishAnd90OtherwiseAndCutsLongEntries) {
    // The bar is not rebuilt between the languages, so the width has to follow the stored language
    // at the time the drop-down opens.
    for (const auto& [code, width] :
         {std::pair{QStringLiteral("en"), 200}, std::pair{QStringLiteral("zh"), 90}}) {
        setLanguage(code);
        EXPECT_EQ(MenubarWidget::dropDownWidth(), width);
        click(menu_->settingsButton());
        SettingsDropDown* dropDown = menu_->dropDown();
        ASSERT_NE(dropDown, nullptr);
        const QRect list = dropDown->listRect();
        // The button's place is translated to window coordinates because the list's rectangle is
        // given in those of the cover.
        const QRect button(menu_->settingsButton()->mapTo(window_.get(), QPoint(0, 0)),
                           menu_->settingsButton()->size());
        EXPECT_EQ(list.width(), width);
        EXPECT_EQ(list.left(), button.left());
        // QRect::bottom() is y + height - 1. For a button at y 2 and 32 high it is 33; row 34
        // stays free and the list starts at 35.
        EXPECT_EQ(list.top(), button.bottom() + 2) << "1 px below the button";
        EXPECT_EQ(dropDown->entryRect(0).height(), 24);
        EXPECT_EQ(dropDown->buttonOutline(),
                  QRect(button.topLeft(), QSize(button.width(), button.height() - 2)));
        dropDown->dismiss();
        // The next language must open and measure a new drop-down, so this one has to be gone
        // first.
        ASSERT_TRUE(waitUntil([&] { return menu_->dropDown() == nullptr; }));
    }
    // The stored language outlives the fixture. If an assert above ends the test early this line
    // is skipped, and the next SetUp() sets English again.
    setLanguage(QStringLiteral("en"));
}

TEST_F(MenubarTest, TheDropDownClosesOnAClickOutsideOnSettingsAgainOrOnAnEntry) {
    click(menu_->settingsButton());
    ASSERT_NE(menu_->dropDown(), nullptr);
    // The click lies over New but reaches the cover, so the drop-down closes and no "new" may be
    // recorded.
    clickWindowAt(menu_->newButton(), QPoint(10, 10));
    EXPECT_EQ(menu_->dropDown(), nullptr);
    EXPECT_TRUE(calls_.isEmpty()) << "the click outside only closes";

    click(menu_->settingsButton());
    ASSERT_NE(menu_->dropDown(), nullptr);
    clickWindowAt(menu_->settingsButton(), QPoint(10, 10));
    EXPECT_EQ(menu_->dropDown(), nullptr) << "Settings again closes instead of opening another";
    // dropDown() is null at once, while the widget itself may go only when the event loop runs.
    // Waiting for an empty child list shows that no closed cover stays behind in the window.
    EXPECT_TRUE(waitUntil([&] { return window_->findChildren<SettingsDropDown*>().isEmpty(); }));

    // Hovering an entry highlights it; a press runs it and closes.
    click(menu_->settingsButton());
    SettingsDropDown* dropDown = menu_->dropDown();
    ASSERT_NE(dropDown, nullptr);
    QTest::mouseMove(dropDown, dropDown->entryRect(1).center());
    EXPECT_EQ(dropDown->hoverIndex(), 1);
    click(dropDown, dropDown->entryRect(1).center());
    // Row 1 is Help, whose address ends in urls_ because openUrl is one of the recorders; no
    // browser starts.
    EXPECT_EQ(urls_, QList<QUrl>{QUrl(QStringLiteral("https://cutloom.example.org/help"))});
    EXPECT_EQ(menu_->dropDown(), nullptr);
}

// The drop-down holds the keyboard while open (for Esc); closed by any way, it gives the keyboard back to the
// widget that had it, or to the window when none had it, never to the next widget of the Tab chain.
TEST_F(MenubarTest, TheDropDownGivesTheKeyboardBackToWhereItWas) {
    auto* first = new QLineEdit(window_->centralWidget());
    // Of the two fields only the second is given the focus. If closing passed the focus along the
    // Tab chain, it would land elsewhere and the check at the end of the loop would fail.
    auto* second = new QLineEdit(window_->centralWidget());
    first->setGeometry(10, 100, 120, 24);
    second->setGeometry(10, 140, 120, 24);
    first->show();
    second->show();
    window_->activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so every
    // focus check below depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    enum class Closing { Escape, ClickOutside, SettingsAgain, EntryWithoutDialog };
    const std::pair<Closing, const char*> closings[] = {{Closing::Escape, "Esc"},
                                                        {Closing::ClickOutside, "a click outside"},
                                                        {Closing::SettingsAgain, "Settings again"},
                                                        {Closing::EntryWithoutDialog, "the Help entry"}};
    // Two earlier holders times four ways of closing make eight passes. The casts give both
    // pointers the one type a braced list needs.
    for (QWidget* before : {static_cast<QWidget*>(second), static_cast<QWidget*>(window_.get())}) {
        for (const auto& [closing, closingName] : closings) {
            SCOPED_TRACE(std::string(before == second ? "a text field" : "the window") +
                         " had it; closed by " + closingName);
            before->setFocus(Qt::MouseFocusReason);
            // Checks the starting point, as otherwise a pass could succeed or fail because of what
            // the previous one left focused.
            ASSERT_EQ(QApplication::focusWidget(), before);
            click(menu_->settingsButton());
            SettingsDropDown* dropDown = menu_->dropDown();
            ASSERT_NE(dropDown, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), dropDown) << "the open drop-down takes Esc";
            switch (closing) {
                case Closing::Escape:
                    QTest::keyClick(dropDown, Qt::Key_Escape);
                    break;
                case Closing::ClickOutside:
                    // A point on the cover well below the bar and away from the entries.
                    click(dropDown, QPoint(600, 300));
                    break;
                case Closing::SettingsAgain:
                    clickWindowAt(menu_->settingsButton(), QPoint(10, 10));
                    break;
                case Closing::EntryWithoutDialog:
                    // The enum's value serves as the row number, so the enum and the rows must
                    // keep the same order. Help opens no dialog that would take the focus, so it
                    // has to go back as with the other closings.
                    click(dropDown,
                          dropDown->entryRect(static_cast<int>(MenubarWidget::MenuEntry::Help)).center());
                    break;
            }
            ASSERT_EQ(menu_->dropDown(), nullptr);
            EXPECT_EQ(QApplication::focusWidget(), before);
        }
    }
}

struct EntryCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    MenubarWidget::MenuEntry entry;
    // A predicate instead of a type, since each entry opens a different dialog class and one of
    // them is also checked for its size.
    std::function<bool(QDialog*)> isExpected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails;
// without it the struct would appear as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuEntries : public MenubarTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MenuEntries, OpenTheirDialogOverTheWindow) {
    click(menu_->settingsButton());
    SettingsDropDown* dropDown = menu_->dropDown();
    ASSERT_NE(dropDown, nullptr);
    click(dropDown, dropDown->entryRect(static_cast<int>(GetParam().entry)).center());
    QDialog* dialog = menu_->lastDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(GetParam().isExpected(dialog));
    EXPECT_EQ(dialog->parentWidget(), window_.get());
    EXPECT_TRUE(dialog->isModal());
    // The dialog is still open here, so the drop-down must have closed on the press and not when
    // the dialog ends.
    EXPECT_EQ(menu_->dropDown(), nullptr);
    dialog->reject();
}

// Help is left out because it opens an address and no dialog; the drop-down tests cover it.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, MenuEntries,
    ::testing::Values(EntryCase{"Settings", MenubarWidget::MenuEntry::Settings,
                                [](QDialog* d) { return qobject_cast<SettingDialog*>(d) != nullptr; }},
                      EntryCase{"Follow", MenubarWidget::MenuEntry::Follow,
                                [](QDialog* d) {
                                    return qobject_cast<QrCodeDialog*>(d) != nullptr &&
                                           d->size() == QSize(340, 320);
                                }},
                      EntryCase{"Version", MenubarWidget::MenuEntry::VersionUpdate,
                                [](QDialog* d) { return qobject_cast<VersionUpdateDialog*>(d) != nullptr; }},
                      EntryCase{"About", MenubarWidget::MenuEntry::AboutUs,
                                [](QDialog* d) { return qobject_cast<AboutUsDialog*>(d) != nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
