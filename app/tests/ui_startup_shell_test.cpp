// The editor shell's lifecycle with the real message boxes answered by clicks and a manual clock: the start's
// order, the restore offers after 3 s (every orphaned copy, one after another, each answer acted on, a
// restore that fails), the project named on the command line or by a second launch after 1 s, and the close
// sequence (export running, one question, a save that fails, the auto-save copy kept until a save
// succeeded and only this editor's own ever dropped, the scene torn down only after the preview thread
// ended).
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <coroutine>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_config/app_config.h"
#include "ui/view_model/app_model.h"
#include "ui/widget/edit_app.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/shell_services.h"
#include "ui_startup_support.h"

namespace {

using namespace uitest;

// The initialiser does the work, before any test runs; the pointer is never read, and GoogleTest
// deletes the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_startup_shell"));

// Holds the coroutines that await it until the test opens it (a step of another layer that takes a while).
class Latch {
  public:
    // Refers to the latch without owning it, so the latch must outlive each coroutine that awaits
    // it. While the latch is open await_ready is true and the coroutine goes on without
    // suspending.
    struct Awaiter {
        Latch& latch;
        bool await_ready() const noexcept { return latch.open_; }
        // Stores a bare handle; the coroutine's frame still belongs to its task. If a frame were
        // destroyed before open(), the handle left here would dangle.
        void await_suspend(std::coroutine_handle<> waiting) { latch.waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

    // Affects only awaits that come later; coroutines already past the latch are not held back.
    void close() { open_ = false; }
    void open() {
        // The flag is set before anything resumes, so a coroutine that awaits the latch again
        // passes straight through. The handles are moved out first because a resumed coroutine may
        // close the latch and wait again, which would change waiting_ during the loop. Each
        // resume() runs the coroutine up to its next suspension inside this call, which is why
        // tests can check results directly after open().
        open_ = true;
        std::vector<std::coroutine_handle<>> waiting = std::move(waiting_);
        waiting_.clear();
        for (std::coroutine_handle<> handle : waiting)
            handle.resume();
    }
    std::size_t waiting() const { return waiting_.size(); }

  private:
    // Open from the start, so a faked step finishes at once unless the test closes its latch
    // beforehand.
    bool open_ = true;
    std::vector<std::coroutine_handle<>> waiting_;
};

// A change without effect: adding it to the stack is enough for the project to count as modified.
class Edit : public Change {
  public:
    void execute() override {}
    void undo() override {}
};

// True only when every byte was accepted, so a short write counts as a failure. The file is closed
// on return, before the caller goes on.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file gives an empty array, which savedAutoSavePath() then parses as settings
// without any key.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces every service of the shell with a fake that records its call, mostly in events_, so
// order can be checked across services. The fakes read the fixture's flags when they are called,
// so a test can change a flag after the shell has started.
class ShellTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A skip in the base class only leaves the base's SetUp, so the derived one has to stop by
        // itself before it uses window_.
        if (IsSkipped()) return;
        services_.log = [this](UiLogLevel level, const QString& text) {
            logged_.push_back(QString::number(static_cast<int>(level)) + u' ' + text);
        };
        services_.deleteOldWaveforms = [this] { events_.push_back("delete old waveforms"); };
        services_.startPreview = [this] { events_.push_back("start preview"); };
        // Logs one event before the latch and one after it, so a test can stop the close between
        // the two. In a coroutine lambda the captured pointer lives in the closure and not in the
        // frame, so the closure must outlive the suspended task.
        services_.stopPreview = [this]() -> embedder::Task<void> {
            events_.push_back("stop preview");
            co_await previewEnds_;
            events_.push_back("preview ended");
        };
        services_.dropPreview = [this] { events_.push_back("drop preview"); };
        // An empty function means disarm. The callback is kept so that a test can fire the
        // auto-save by hand.
        services_.setAutoSaveCallback = [this](std::function<void()> callback) {
            events_.push_back(callback ? "arm auto-save" : "disarm auto-save");
            autoSave_ = std::move(callback);
        };
        services_.autoSaveWorks = [this](EditorContext&) -> embedder::Task<void> {
            events_.push_back("auto-save");
            co_return;
        };
        services_.loadWorks = [this](EditorContext&, const QString& path) -> embedder::Task<void> {
            loaded_.push_back(path);
            co_return;
        };
        // Notes whether the copy exists when the save starts, before it waits on the latch. The
        // result is read after the latch opens, so it may still be set while the save is held.
        services_.saveWorks = [this](EditorContext&) -> embedder::Task<bool> {
            events_.push_back("save");
            autoSaveDuringSave_ = QFileInfo::exists(autoSavePath());
            co_await saveEnds_;
            co_return saveSucceeds_;
        };
        // Hands out the list as the test filled it, without looking whether the files still exist;
        // skipping a copy that has gone is left to the shell.
        services_.takeOrphanedAutoSaves = [this](const QString& olderCopy) {
            olderCopyAsked_ = olderCopy;
            return orphans_;
        };
        // The path is recorded before the throw, so a failed attempt also appears in restored_.
        // The file is left where it is in both outcomes.
        services_.restoreAutoSave = [this](EditorContext&, AutoSaveCopy copy) -> embedder::Task<bool> {
            restored_.push_back(copy.copy);
            if (restoreThrows_) throw std::runtime_error("the copy is damaged");
            co_return true;
        };
        // Deletes the file for real, so tests can tell a discard from a restore by looking at the
        // disk.
        services_.discardAutoSave = [this](const AutoSaveCopy& copy) {
            discarded_.push_back(copy.copy);
            QFile::remove(copy.copy);
        };
        // This editor's own copy is autoSavePath(); the settings may name another editor's.
        services_.dropOwnAutoSave = [this](EditorContext& editor) {
            // The file is removed in any case, but the setting is cleared only when it names this
            // very copy. If it names another editor's copy it stays as it is.
            events_.push_back("drop own auto-save");
            QFile::remove(autoSavePath());
            if (editor.config().autoSavePath() == autoSavePath()) editor.config().setAutoSavePath(QString());
        };
        services_.exportBusy = [this] { return exporting_; };
        services_.worksBusy = [this](EditorContext&) { return worksBusy_; };
        // worksBusy_ stays true until the latch opens, so a close request that arrives meanwhile
        // still finds the project opening.
        services_.stopWorks = [this](EditorContext&) -> embedder::Task<void> {
            events_.push_back("stop works");
            co_await worksEnd_;
            worksBusy_ = false;
        };
        services_.clearTimelineCaches = [this] { events_.push_back("clear caches"); };
        // The window has to be visible at the start, because the tests take its disappearance as
        // the sign that the close went through.
        window_->show();
    }
    // The latches open while the shell still exists, so held coroutines can finish against live
    // objects. previewEnds_ opens before saveEnds_, so a close resumed by the save is not held
    // again at the preview. The shell goes before the base class tears down what it refers to.
    void TearDown() override {
        worksEnd_.open();
        previewEnds_.open();
        saveEnds_.open();
        shell_.reset();
        EditorFixture::TearDown();
    }

    QString autoSavePath() const { return path(QStringLiteral("~temp_work.clw2")); }
    QString targetPath() const { return path(QStringLiteral("work.clw2")); }

    // The editor with an auto-save copy named in the settings (and written when `written`), which the
    // registry finds orphaned when it exists.
    void makeEditorWithAutoSave(bool written) {
        // With `written` false the setting names a copy that is neither on disk nor in orphans_.
        if (written) {
            ASSERT_TRUE(writeFile(autoSavePath(), "restored"));
            orphans_ = {orphan(autoSavePath())};
        }
        IniDocument settings;
        settings.append(QStringLiteral("AutoSave"), QStringLiteral("path"), autoSavePath());
        makeEditor(settings);
    }
    AutoSaveCopy orphan(const QString& copy) const {
        return AutoSaveCopy{copy, targetPath(), false, QDateTime::currentDateTime(), copy + ".autosave"};
    }

    void startShell(const QStringList& arguments = {}) {
        // A test that needs special settings makes the editor first; otherwise a default one is
        // made here.
        if (!editor_) makeEditor();
        // The tear-down callback destroys the editor to which the shell holds a reference, so
        // after it ran the shell must not touch the editor. Tests recognise that moment by editor_
        // being null.
        EditApp::Options options{arguments, [this] {
                                     events_.push_back("tear down");
                                     editor_.reset();
                                 }};
        shell_ = std::make_unique<EditApp>(*editor_, services_, timers_, instances_, options);
        shell_->start();
    }

    // The box of that name on screen (a box answered is closed before it goes).
    MessageDialog* openBox(const char* name) const {
        // An answered box can remain a child of the window for a while, so the name alone is not
        // enough and hidden boxes are passed over. Null means that no such box is on screen.
        for (MessageDialog* box : window_->findChildren<MessageDialog*>(name))
            if (box->isVisible()) return box;
        return nullptr;
    }

    // Clicks the box's button that answers `result` (the boxes' results by button: restore offer 1, 2;
    // close question 1, 2, 0), or its close button for none.
    static void answer(MessageDialog* box, std::optional<int> result) {
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and has
        // to notice the missing effect itself.
        ASSERT_NE(box, nullptr);
        if (!result) {
            QTest::mouseClick(box->titleBar()->closeButton(), Qt::LeftButton);
            return;
        }
        // Results 1 and 2 belong to buttons 0 and 1, and result 0 to button 2, the Cancel of the
        // close question. The restore offer has only two buttons, so asking it for 0 fails on the
        // bounds check below.
        const int index = *result == 0 ? 2 : *result - 1;
        ASSERT_LT(index, box->buttons().size());
        QTest::mouseClick(box->buttons()[index], Qt::LeftButton);
    }

    // The close button; the shell answers on the next turn of the loop.
    void requestClose() {
        // close() only delivers the request; the shell's reaction is queued and needs the turn of
        // the loop that follows.
        window_->close();
        QApplication::processEvents();
    }
    // The change stack is one instance for the whole process, so a change stays until the history
    // is cleared, even when the editor is replaced.
    void makeChanges() { ChangeStack::instance().add(std::make_unique<Edit>()); }

    // The settings file as the close or the restore wrote it.
    QString savedAutoSavePath() const {
        return IniDocument::parse(readFile(settingsPath())).value(u"AutoSave", u"path").value_or("<none>");
    }

    ShellServices services_;
    ManualTimerSource timers_;
    SingleInstanceManager instances_;
    // Declared after the services, timers and instance manager it is built on, so it would be
    // destroyed before them even without the reset in TearDown.
    std::unique_ptr<EditApp> shell_;
    std::vector<std::string> events_;
    std::vector<QString> loaded_;
    std::vector<QString> logged_;
    std::vector<AutoSaveCopy> orphans_;
    QString olderCopyAsked_;
    std::vector<QString> restored_;
    std::vector<QString> discarded_;
    bool restoreThrows_ = false;
    std::function<void()> autoSave_;
    Latch previewEnds_;
    Latch saveEnds_;
    bool saveSucceeds_ = true;
    // What saveWorks saw on disk when it began; it stays false when no save ran.
    bool autoSaveDuringSave_ = false;
    bool exporting_ = false;
    bool worksBusy_ = false;
    Latch worksEnd_;
};

TEST_F(ShellTest, StartCleansArmsAndListensInOrder) {
    startShell();
    EXPECT_EQ(events_, (std::vector<std::string>{"delete old waveforms", "start preview", "arm auto-save"}));
    events_.clear();
    ASSERT_TRUE(autoSave_);
    // Fires the armed callback directly; no time has to pass on the manual clock.
    autoSave_();
    EXPECT_EQ(events_, std::vector<std::string>{"auto-save"});

    // The close button is intercepted: the shell decides.
    previewEnds_.close();
    // The request stops at the preview, which makes "stop preview" the last event and keeps the
    // window on screen. TearDown opens the latch again and lets the close finish.
    requestClose();
    EXPECT_EQ(events_.back(), "stop preview");
    EXPECT_TRUE(window_->isVisible()) << "the window waits for the preview thread";
}

TEST_F(ShellTest, AProjectOnTheCommandLineOpensOneSecondLater) {
    struct ArgumentCase {
        QStringList arguments;
        bool opens;
    };
    // Only the first argument decides. With a.clw before b.clw2 it is a.clw that opens, while
    // a.mp4 in front keeps b.clw2 from opening. The suffix is case-sensitive, so a.CLW2 is
    // refused.
    const ArgumentCase cases[] = {{{"/p/a.clw2"}, true},
                                  {{"/p/a.clw", "/p/b.clw2"}, true},
                                  {{"/p/a.CLW2"}, false},
                                  {{"/p/a.mp4", "/p/b.clw2"}, false},
                                  {{}, false}};
    for (const ArgumentCase& c : cases) {
        loaded_.clear();
        makeEditor();
        startShell(c.arguments);
        // Stops one millisecond short of the delay, where nothing may have opened, and then steps
        // onto it exactly. Together the two checks pin the delay from both sides.
        timers_.advance(std::chrono::milliseconds(EditApp::kOpenDelayMs - 1));
        EXPECT_TRUE(loaded_.empty());
        timers_.advance(1ms);
        // first() is evaluated only for rows that open something, so the empty argument list is
        // never asked for an element.
        const std::vector<QString> expected =
            c.opens ? std::vector<QString>{c.arguments.first()} : std::vector<QString>{};
        EXPECT_EQ(loaded_, expected) << c.arguments.join(u' ').toStdString();
        // The shell refers to the editor and has to go first; the next round starts with a new
        // pair.
        shell_.reset();
        editor_.reset();
    }
}

TEST_F(ShellTest, ASecondLaunchOpensItsProjectOneSecondLater) {
    startShell();
    // The relayed video is ignored and does not stop the project relayed after it from opening.
    instances_.relay({QStringLiteral("/p/video.mp4")});
    instances_.relay({QStringLiteral("/p/second.clw2")});
    timers_.advance(1s);
    EXPECT_EQ(loaded_, std::vector<QString>{QStringLiteral("/p/second.clw2")});
    shell_.reset();
    instances_.relay({QStringLiteral("/p/third.clw2")});  // a shell that went no longer listens
    timers_.advance(1s);
    EXPECT_EQ(loaded_.size(), 1u);
}

TEST_F(ShellTest, WithoutOrphanedCopiesTheCommandLineOpens) {
    // The setting names a copy but the registry reports none, so the shell has to fall back to the
    // command line.
    makeEditorWithAutoSave(false);
    startShell({QStringLiteral("/p/a.clw2")});
    EXPECT_EQ(olderCopyAsked_, autoSavePath()) << "the settings' copy is offered when no editor holds it";
    // Five seconds cover both the delay of the command line and the longer one of the restore
    // offer, so a wrong offer would have appeared by now.
    timers_.advance(5s);
    EXPECT_EQ(openBox("restoreOffer"), nullptr);
    EXPECT_EQ(loaded_, std::vector<QString>{QStringLiteral("/p/a.clw2")});
}

struct RestoreCase {
    const char* name;
    std::optional<int> answer;  // 1 continue, 2 discard, none: the box's close button
    bool restored;              // else discarded
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreOffer : public ShellTest, public ::testing::WithParamInterface<RestoreCase> {};

// The shell gets both an orphaned copy and a project on the command line, so each answer also
// shows that the copy displaces the project, even when it is discarded.
TEST_P(RestoreOffer, AnswersRestoreOrDiscardTheCopyAndAlwaysClearTheSetting) {
    const RestoreCase& c = GetParam();
    makeEditorWithAutoSave(true);
    startShell({QStringLiteral("/p/cli.clw2")});

    timers_.advance(std::chrono::milliseconds(EditApp::kRestoreDelayMs - 1));
    EXPECT_EQ(openBox("restoreOffer"), nullptr);
    timers_.advance(1ms);
    MessageDialog* box = openBox("restoreOffer");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(320, 140));
    EXPECT_EQ(box->messageLabel()->text(),
              QStringLiteral("Detects that you have an unfinished project last time, whether to continue?\n"
                             "~temp_work.clw2"));
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("continue"));
    EXPECT_EQ(box->buttons()[1]->text(), QStringLiteral("discard"));
    answer(box, c.answer);
    // The answer is handled asynchronously. The setting is cleared in all three cases, so its
    // becoming empty serves as the common sign that handling has got that far.
    ASSERT_TRUE(waitUntil([&] { return editor_->config().autoSavePath().isEmpty(); }));

    const std::vector<QString> copy{autoSavePath()};
    EXPECT_EQ(restored_, c.restored ? copy : std::vector<QString>{});
    EXPECT_EQ(discarded_, c.restored ? std::vector<QString>{} : copy);
    // The fake restore leaves the file alone and the fake discard deletes it, so the file's
    // presence shows which of them ran.
    EXPECT_EQ(QFileInfo::exists(autoSavePath()), c.restored);
    EXPECT_EQ(savedAutoSavePath(), QString()) << "the cleared setting is written";
    timers_.advance(10s);
    EXPECT_EQ(openBox("restoreOffer"), nullptr) << "offered once";
    EXPECT_TRUE(loaded_.empty()) << "the command line's project is not opened";
}

// The close button of the box counts as a discard here, unlike in the close question, where it
// counts as a cancel.
INSTANTIATE_TEST_SUITE_P(Answers, RestoreOffer,
                         ::testing::Values(RestoreCase{"ContinueRestoresTheCopy", 1, true},
                                           RestoreCase{"DiscardDeletesTheCopy", 2, false},
                                           RestoreCase{"ClosingTheBoxDiscards", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three editors crashed: their copies are offered one after another in the registry's order (newest first),
// each once, each answer acting on its own copy; a copy deleted meanwhile is skipped.
TEST_F(ShellTest, EveryOrphanedCopyIsOfferedOnceInTurn) {
    // Four copies are registered but only three are offered, because ~temp_gone.clw2 is deleted
    // after the start and before the delay has passed.
    for (const char* name : {"~temp_b.clw2", "~temp_gone.clw2", "~temp_a (2).clw2", "~temp_a.clw2"}) {
        ASSERT_TRUE(writeFile(path(QString::fromUtf8(name)), name));
        orphans_.push_back(orphan(path(QString::fromUtf8(name))));
    }
    makeEditor();
    startShell({QStringLiteral("/p/cli.clw2")});
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("~temp_gone.clw2"))));
    timers_.advance(3s);
    std::vector<QString> texts;
    for (const std::optional<int> reply :
         {std::optional<int>(1), std::optional<int>(2), std::optional<int>(1)}) {
        MessageDialog* box = openBox("restoreOffer");
        ASSERT_NE(box, nullptr);
        // Takes everything after the first line break, which is the file name and the counter. A
        // lone copy is shown without a counter, as the single offer above expects.
        texts.push_back(box->messageLabel()->text().section(u'\n', 1));
        answer(box, reply);
        // Every answer adds one entry to either restored_ or discarded_, so the sum reaches the
        // number of boxes seen so far once the current answer has been acted on.
        ASSERT_TRUE(waitUntil([&] { return restored_.size() + discarded_.size() == texts.size(); }));
        // Waits until the answered box is no longer the open one, or the next round could pick it
        // up again. After the third answer openBox() gives null, which also ends the wait.
        ASSERT_TRUE(waitUntil([&] { return openBox("restoreOffer") != box; }));
    }
    // The total is 3 and not 4, so the deleted copy is left out of the count as well as out of the
    // offers.
    EXPECT_EQ(texts,
              (std::vector<QString>{"~temp_b.clw2 (1/3)", "~temp_a (2).clw2 (2/3)", "~temp_a.clw2 (3/3)"}));
    EXPECT_EQ(restored_, (std::vector<QString>{path(QStringLiteral("~temp_b.clw2")),
                                               path(QStringLiteral("~temp_a.clw2"))}));
    EXPECT_EQ(discarded_, std::vector<QString>{path(QStringLiteral("~temp_a (2).clw2"))});
    timers_.advance(10s);
    EXPECT_EQ(openBox("restoreOffer"), nullptr);
    EXPECT_TRUE(loaded_.empty());
}

// A copy that does not open is logged and kept for the next start (never discarded); the next copy is still
// offered.
TEST_F(ShellTest, ARestoreThatFailsKeepsTheCopyLogsAndGoesOn) {
    for (const char* name : {"~temp_bad.clw2", "~temp_next.clw2"}) {
        ASSERT_TRUE(writeFile(path(QString::fromUtf8(name)), name));
        orphans_.push_back(orphan(path(QString::fromUtf8(name))));
    }
    makeEditor();
    startShell();
    // Set after the start, which works because the fake reads the flag at each restore. It does
    // not affect the second copy, which is discarded.
    restoreThrows_ = true;
    timers_.advance(3s);
    MessageDialog* first = openBox("restoreOffer");
    answer(first, 1);
    // A visible box that is not the first one shows that the shell survived the exception and
    // moved on to the next copy.
    ASSERT_TRUE(
        waitUntil([&] { return openBox("restoreOffer") != nullptr && openBox("restoreOffer") != first; }));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("~temp_bad.clw2"))));
    EXPECT_TRUE(discarded_.empty());
    ASSERT_EQ(logged_.size(), 1u);
    // The leading 2 is the numeric value of the log level, put there by the fake log; the rest is
    // the shell's text followed by the exception's message.
    EXPECT_EQ(logged_.front(), QStringLiteral("2 load temp works error: the copy is damaged"));
    answer(openBox("restoreOffer"), 2);
    ASSERT_TRUE(waitUntil([&] { return discarded_.size() == 1; }));
    EXPECT_EQ(discarded_.front(), path(QStringLiteral("~temp_next.clw2")));
}

TEST_F(ShellTest, ClosingWithoutChangesStopsThePreviewThenTearsDownThenCloses) {
    startShell();
    // Holds the sequence between "stop preview" and "preview ended", so the state in between can
    // be examined.
    previewEnds_.close();
    requestClose();
    EXPECT_TRUE(QFileInfo::exists(settingsPath())) << "the settings are written first";
    EXPECT_NE(editor_, nullptr) << "the scene stays while the preview thread may draw it";
    EXPECT_TRUE(window_->isVisible());
    requestClose();  // a second request while closing changes nothing
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "stop preview"), 1);

    // open() resumes the close within this call, so the editor and the window can be checked
    // without running the loop.
    previewEnds_.open();
    EXPECT_EQ(editor_, nullptr);
    EXPECT_FALSE(window_->isVisible());
    // Compares only the last five events, since those of the start come before them. "preview
    // ended" has to precede "tear down", because the scene may still be drawn until then.
    const std::vector<std::string> tail(events_.end() - 5, events_.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop preview", "preview ended", "disarm auto-save",
                                              "tear down", "clear caches"}));
}

TEST_F(ShellTest, TheCloseButtonDoesNothingWhileAnExportRuns) {
    startShell();
    // Without a change there would be no question to miss: the unsaved change makes the absent box
    // meaningful while the export runs.
    makeChanges();
    exporting_ = true;
    requestClose();
    EXPECT_EQ(openBox("closeQuestion"), nullptr);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "stop preview"), 0);
    exporting_ = false;
    // The same request now brings up the question, so the one refused during the export left no
    // closing state behind.
    requestClose();
    EXPECT_NE(openBox("closeQuestion"), nullptr);
}

// A close request while a project opens stops the opening first, once however often it comes, and closes
// when the opening has ended.
TEST_F(ShellTest, ACloseRequestWhileAProjectOpensStopsTheOpeningThenCloses) {
    startShell();
    worksBusy_ = true;
    // Keeps stopWorks suspended, so that the second request arrives while the first is still
    // waiting for the opening to end.
    worksEnd_.close();
    requestClose();
    requestClose();
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "stop works"), 1);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "stop preview"), 0);
    // The fake now clears worksBusy_ and returns, and the held close goes on by itself; no third
    // request is needed.
    worksEnd_.open();
    ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "stop preview"), 1);
}

// saveSucceeds matters only for the answer 1; the other answers never reach the save. In every row
// the copy stays exactly when the window stays.
struct CloseCase {
    const char* name;
    std::optional<int> answer;  // 1 save, 2 don't save, 0 cancel, none: the close button
    bool saveSucceeds;
    bool closes;
    bool autoSaveStays;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseQuestion : public ShellTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, AnswerDecidesAndTheAutoSaveCopyGoesOnlyWithTheChanges) {
    const CloseCase& c = GetParam();
    startShell();
    // The auto-save timer has written a copy of the unsaved changes.
    ASSERT_TRUE(writeFile(autoSavePath(), "auto-saved"));
    editor_->config().setAutoSavePath(autoSavePath());
    makeChanges();
    saveSucceeds_ = c.saveSucceeds;
    // Holds the save after it has begun, so the copy could not have been dropped by a save that
    // had already succeeded.
    saveEnds_.close();

    requestClose();
    requestClose();
    // Counts all boxes of that name, hidden ones too, so a second question would be noticed even
    // if it were not visible.
    ASSERT_EQ(window_->findChildren<MessageDialog*>(QStringLiteral("closeQuestion")).size(), 1)
        << "one question however often the button is pressed";
    MessageDialog* box = openBox("closeQuestion");
    EXPECT_EQ(box->size(), QSize(280, 140));
    EXPECT_EQ(box->messageLabel()->text(),
              QStringLiteral("The current project has been modified. Do you want to save it?"));
    ASSERT_EQ(box->buttons().size(), 3);
    EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("Save"));
    EXPECT_EQ(box->buttons()[1]->text(), QStringLiteral("Don't save"));
    EXPECT_EQ(box->buttons()[2]->text(), QStringLiteral("Cancel"));
    answer(box, c.answer);
    // Lets a held save return its result and the close carry on; for the other answers nothing is
    // waiting and the call only sets the flag.
    saveEnds_.open();
    // Comparing an optional with 1 is false when it is empty, so the row that closes the box needs
    // no check of its own.
    if (c.answer == 1) {
        EXPECT_TRUE(autoSaveDuringSave_) << "the copy is there while the save runs";
    }

    EXPECT_EQ(!window_->isVisible(), c.closes);
    EXPECT_EQ(QFileInfo::exists(autoSavePath()), c.autoSaveStays);
    if (c.closes) {
        EXPECT_EQ(savedAutoSavePath(), QString());
    } else {
        // After a cancel or a failed save the closing state must be reset, or the next request
        // would be swallowed as a repeat and the question could not return.
        EXPECT_EQ(shell_->isClosing(), false);
        EXPECT_EQ(editor_->config().autoSavePath(), autoSavePath());
        requestClose();
        EXPECT_NE(openBox("closeQuestion"), nullptr) << "the question comes again";
    }
}

// The settings name the copy another editor wrote last; "Don't save" and a close without changes drop this
// editor's own copy only.
TEST_F(ShellTest, ClosingNeverDropsAnotherEditorsCopy) {
    const QString others = path(QStringLiteral("~temp_work (2).clw2"));
    for (const bool changes : {true, false}) {
        SCOPED_TRACE(changes ? "don't save" : "no changes");
        makeEditor();
        startShell();
        ASSERT_TRUE(writeFile(others, "the other editor's edits"));
        ASSERT_TRUE(writeFile(autoSavePath(), "this editor's"));
        editor_->config().setAutoSavePath(others);
        if (changes) makeChanges();
        requestClose();
        // Only the round with changes gets a question; the other closes directly, and both meet at
        // the wait for the hidden window.
        if (changes) answer(openBox("closeQuestion"), 2);
        ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));
        EXPECT_EQ(readFile(others), QByteArray("the other editor's edits"));
        EXPECT_FALSE(QFileInfo::exists(autoSavePath()));
        // The stack outlives the editor, so without this the second round would still count as
        // modified. The window was closed by the first round and is shown again, or the next wait
        // for it to hide would succeed at once.
        ChangeStack::instance().clearHistory();
        shell_.reset();
        editor_.reset();
        window_->show();
    }
}

// The failed save and the two ways of cancelling share one outcome: window, copy and setting all
// stay. Only a successful save or "Don't save" lets the copy go.
INSTANTIATE_TEST_SUITE_P(
    Answers, CloseQuestion,
    ::testing::Values(CloseCase{"SaveThatSucceedsCloses", 1, true, true, false},
                      CloseCase{"SaveThatFailsKeepsWindowAndCopy", 1, false, false, true},
                      CloseCase{"DontSaveDropsTheCopyAndCloses", 2, true, true, false},
                      CloseCase{"CancelKeepsEverything", 0, true, false, true},
                      CloseCase{"ClosingTheBoxKeepsEverything", std::nullopt, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, AShellThatEndsWithoutClosingReleasesItsHoldsAndDropsThePreview) {
    startShell();
    // Drops the start's three events, so the list compared below holds only what the destructor
    // did.
    events_.clear();
    shell_.reset();
    // A destructor cannot await, so the preview is dropped at once instead of being stopped and
    // waited for. No "tear down" appears, because the editor stays with its owner when the shell
    // ends this way.
    EXPECT_EQ(events_, (std::vector<std::string>{"disarm auto-save", "drop preview", "clear caches"}));
    requestClose();
    EXPECT_FALSE(window_->isVisible()) << "the close button is no longer intercepted";
}

}  // namespace
