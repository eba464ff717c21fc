// A random-input soak of the whole main window, with a project of every slice kind (ui_window_support.h):
// clicks, double clicks, secondary clicks and drags anywhere in the window, wheel turns with and without
// Control, every shortcut of the shell and of the timeline, the menu strip and the edit toolbar, edits in the
// property panels, drags from the resource pages onto the timeline and the preview, undo, redo, play and
// pause. Menus and dialogs the input opens are answered or closed by the soak itself, from a timer that also
// runs inside their loops. The input comes in rounds that each start from a project file: at a round's end
// every step is undone (a project that then says it is unchanged must be its file, the one the round opened
// or the one the input opened or saved), redone (back to the text before the undo), saved and opened again
// (the same text).
//
// A fixed seed and a set duration: CUTLOOM_SOAK_SECONDS (default 60) and CUTLOOM_SOAK_SEED (default below)
// choose them; the suite runs the default, longer runs outside it use the same program.
#include <QAbstractButton>
#include <QColorDialog>
#include <QDrag>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/edit_app.h"
#include "ui/widget/resource/resource_drag.h"
#include "ui/widget/track/logic/track_rows.h"
#include "ui_window_support.h"

namespace {

using namespace windowtest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_soak"));

constexpr std::uint64_t kDefaultSeed = 20'261'217;
// Steps a round may push before it ends: the undo stack keeps 21, and every one of them is undone.
constexpr std::size_t kRoundSteps = 18;
constexpr int kRoundActions = 60;

std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the soak did, for its report.
struct Figures {
    std::map<std::string, int> actions;
    int rounds = 0;
    int undoChecks = 0;  // rounds whose undone project said it was unchanged, compared with its file
    int dialogs = 0;     // dialogs answered or closed
    int menus = 0;       // menus chosen from or closed
    int drops = 0;       // resource drags delivered
    int reopenedOriginal = 0;
};

class Soak : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openEveryKind();
        ASSERT_FALSE(HasFatalFailure());
        original_ = fileText(projectPath());
        ASSERT_FALSE(original_.isEmpty());
        seed_ = setting("CUTLOOM_SOAK_SEED", kDefaultSeed);
        random_.seed(seed_);
        // Drags from the resource pages: the platform's drag loop cannot run under the soak's hand, so the
        // drag goes where a hand would take it, the timeline or the preview, and is dropped there.
        previousRunner_ = ResourceDrag::setRunner([this](QDrag& drag) { deliverDrag(drag); });
        answering_.setInterval(15);
        QObject::connect(&answering_, &QTimer::timeout, [this] { answerWhatIsOpen(); });
        answering_.start();
    }
    void TearDown() override {
        answering_.stop();
        if (previousRunner_) ResourceDrag::setRunner(std::move(previousRunner_));
        WindowFixture::TearDown();
    }

    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    QPoint pointIn(const QWidget* widget) {
        const QRect area(widget->mapTo(&window_, QPoint(0, 0)), widget->size());
        return QPoint(area.left() + pick(std::max(1, area.width())),
                      area.top() + pick(std::max(1, area.height())));
    }

    // --- input, delivered through the window as the platform delivers it ---------------------------------
    QWindow* handle() { return window_.windowHandle(); }
    void press(Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(handle(), button, modifiers, at);
    }
    void release(Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(handle(), button, modifiers, at);
    }
    void moveTo(QPoint at) { QTest::mouseMove(handle(), at); }
    void key(int code, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(handle(), static_cast<Qt::Key>(code), modifiers);
    }
    // Text as a keyboard types it into the focus widget, one character a key (any script).
    void type(const QString& text) {
        for (const QChar c : text) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) return;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focus, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focus, &up);
        }
    }
    void wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
        QWidget* target = window_.childAt(at);
        if (!target) return;
        const QPointF local = target->mapFrom(&window_, QPointF(at));
        QWheelEvent event(local, window_.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // A region of the window a hand goes to, weighted by how much happens there.
    QWidget* region() {
        if (!application_ || !application_->home()) return &window_;
        HomeWidget& shown = home();
        std::vector<std::pair<QWidget*, int>> regions;
        if (shown.preview()) regions.emplace_back(shown.preview(), 20);
        if (shown.leftPanel()) regions.emplace_back(shown.leftPanel(), 25);
        if (TrackWidget* area = shown.findChild<TrackWidget*>()) {
            regions.emplace_back(&area->canvas(), 30);
            regions.emplace_back(area, 8);
        }
        if (shown.lowerRegion()) regions.emplace_back(shown.lowerRegion(), 6);
        regions.emplace_back(shown.menuStrip(), 5);
        regions.emplace_back(&window_, 2);
        int total = 0;
        for (const auto& r : regions)
            total += r.second;
        int at = pick(total);
        for (const auto& r : regions) {
            if (at < r.second) return r.first;
            at -= r.second;
        }
        return &window_;
    }

    void act() {
        const int roll = pick(100);
        if (roll < 22) {
            count("click");
            const QPoint at = pointIn(region());
            press(Qt::LeftButton, at);
            release(Qt::LeftButton, at);
        } else if (roll < 27) {
            count("double click");
            const QPoint at = pointIn(region());
            QTest::mouseDClick(handle(), Qt::LeftButton, {}, at);
        } else if (roll < 32) {
            count("secondary click");
            const QPoint at = pointIn(region());
            press(Qt::RightButton, at);
            release(Qt::RightButton, at);
            QTest::qWait(60);  // a menu that opened is seen and answered
        } else if (roll < 47) {
            count("drag");
            QWidget* from = region();
            const QPoint start = pointIn(from);
            const QPoint end = chance(0.7) ? pointIn(from) : pointIn(region());
            const Qt::KeyboardModifiers modifiers = chance(0.15) ? Qt::ControlModifier : Qt::NoModifier;
            press(Qt::LeftButton, start, modifiers);
            const int steps = 2 + pick(8);
            for (int i = 1; i <= steps; ++i) {
                moveTo(start + (end - start) * i / steps);
                if (chance(0.3)) QTest::qWait(pick(20));
            }
            release(Qt::LeftButton, end, modifiers);
        } else if (roll < 55) {
            count("wheel");
            const Qt::KeyboardModifiers modifiers = chance(0.4) ? Qt::ControlModifier : Qt::NoModifier;
            wheel(pointIn(region()), chance(0.5) ? 120 : -120, modifiers);
        } else if (roll < 70) {
            shellKey();
        } else if (roll < 78) {
            timelineKey();
        } else if (roll < 86) {
            count("toolbar or menu strip");
            QWidget* bar = chance(0.6) && home().lowerRegion() ? home().lowerRegion() : home().menuStrip();
            clickChild(bar, bar == home().lowerRegion() ? 52 : -1);
        } else if (roll < 95) {
            panelEdit();
        } else {
            count("open a panel");
            openSomePanel();
        }
    }

    void shellKey() {
        struct Press {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
        };
        static const Press presses[] = {{"Control+Z", Qt::Key_Z, Qt::ControlModifier},
                                        {"Control+Y", Qt::Key_Y, Qt::ControlModifier},
                                        {"Left", Qt::Key_Left, {}},
                                        {"Right", Qt::Key_Right, {}},
                                        {"Space", Qt::Key_Space, {}},
                                        {"Control+Enter", Qt::Key_Return, Qt::ControlModifier},
                                        {"Control+S", Qt::Key_S, Qt::ControlModifier},
                                        {"F5", Qt::Key_F5, {}},
                                        {"Shift", Qt::Key_Shift, Qt::ShiftModifier},
                                        {"Control", Qt::Key_Control, Qt::ControlModifier}};
        // Undo and redo come more often than the rest.
        const int index = chance(0.3) ? pick(2) : pick(static_cast<int>(std::size(presses)));
        const Press& p = presses[index];
        count(p.name);
        if (p.key == Qt::Key_Shift || p.key == Qt::Key_Control) {
            // Held over a few other inputs, then let go.
            QTest::keyPress(handle(), static_cast<Qt::Key>(p.key), p.modifiers);
            for (int i = pick(3); i > 0; --i)
                act();
            QTest::keyRelease(handle(), static_cast<Qt::Key>(p.key), {});
            return;
        }
        key(p.key, p.modifiers);
    }

    void timelineKey() {
        struct Press {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
        };
        static const Press presses[] = {{"Delete", Qt::Key_Delete, {}},
                                        {"Backspace", Qt::Key_Backspace, {}},
                                        {"Control+C", Qt::Key_C, Qt::ControlModifier},
                                        {"Control+V", Qt::Key_V, Qt::ControlModifier},
                                        {"Control+B", Qt::Key_B, Qt::ControlModifier},
                                        {"C", Qt::Key_C, {}},
                                        {"V", Qt::Key_V, {}},
                                        {"B", Qt::Key_B, {}}};
        const Press& p = presses[pick(static_cast<int>(std::size(presses)))];
        count(std::string("timeline ") + p.name);
        if (TrackWidget* area = tracks(); area && chance(0.8)) {
            // Mostly with a slice picked first, as a hand does.
            const QPoint at = pointIn(&area->canvas());
            press(Qt::LeftButton, at);
            release(Qt::LeftButton, at);
        }
        key(p.key, p.modifiers);
    }

    // A click on one of the visible widgets inside `parent` (its buttons and fields), at a random point.
    void clickChild(QWidget* parent, int minHeight) {
        if (!parent) return;
        std::vector<QWidget*> shown;
        for (QWidget* child : parent->findChildren<QWidget*>())
            if (child->isVisible() && child->width() > 2 && child->height() > 2 &&
                (minHeight < 0 || child->height() < minHeight) && child->window() == &window_)
                shown.push_back(child);
        if (shown.empty()) return;
        const QPoint at = pointIn(shown[pick(static_cast<int>(shown.size()))]);
        press(Qt::LeftButton, at);
        release(Qt::LeftButton, at);
    }

    void panelEdit() {
        QWidget* panel = home().leftPanel();
        if (!panel || home().leftPane() == LeftPane::Resources) {
            count("resource pane");
            clickChild(panel, -1);
            return;
        }
        count("panel edit");
        std::vector<QWidget*> fields;
        for (QLineEdit* field : panel->findChildren<QLineEdit*>())
            if (field->isVisible() && field->isEnabled()) fields.push_back(field);
        if (!fields.empty() && chance(0.4)) {
            QWidget* field = fields[pick(static_cast<int>(fields.size()))];
            const QPoint at = pointIn(field);
            press(Qt::LeftButton, at);
            release(Qt::LeftButton, at);
            static const char* const texts[] = {"5", "120", "-3", "0", "abc", "9999", "", "名字"};
            if (chance(0.5)) QTest::keyClick(handle(), Qt::Key_A, Qt::ControlModifier);
            type(QString::fromUtf8(texts[pick(8)]));
            key(chance(0.7) ? Qt::Key_Return : Qt::Key_Tab);
            return;
        }
        clickChild(panel, -1);
    }

    // A double click on a slice of the timeline, which opens its panel.
    void openSomePanel() {
        std::vector<std::shared_ptr<EditSlice>> all;
        for (const std::shared_ptr<EditTrack>& track : project().tracks())
            for (const std::shared_ptr<EditSlice>& slice : track->slices())
                all.push_back(slice);
        if (all.empty() || !tracks()) return;
        const std::shared_ptr<EditSlice>& slice = all[pick(static_cast<int>(all.size()))];
        const TrackRows rows = TrackRows::of(project());
        const TrackRow* row = rows.rowHolding(*slice);
        if (!row) return;
        const TrackViewportModel& viewport = editor().viewport();
        const double pps = viewport.pixelsPerSecond();
        const double x = (slice->start() + slice->duration() / 2.0) * pps / 1000 - viewport.offsetX();
        const double y = row->top + row->height / 2 - viewport.offsetY();
        TimelineWidget& canvas = tracks()->canvas();
        if (x < 0 || x >= canvas.width() || y < 0 || y >= canvas.height()) return;
        const QPoint at = canvas.mapTo(&window_, QPoint(static_cast<int>(x), static_cast<int>(y)));
        QTest::mouseDClick(handle(), Qt::LeftButton, {}, at);
    }

    void deliverDrag(QDrag& drag) {
        ++figures_.drops;
        QWidget* target = nullptr;
        if (chance(0.7)) {
            if (TrackWidget* area = tracks()) target = &area->canvas();
        } else if (PreviewWidget* canvas = preview()) {
            target = canvas->canvasArea();
        }
        if (!target || !drag.mimeData()) return;
        const QPoint at(pick(std::max(1, target->width())), pick(std::max(1, target->height())));
        QDragEnterEvent enter(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at + QPoint(2, 1), Qt::CopyAction, drag.mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        if (chance(0.1)) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return;
        }
        QDropEvent drop(QPointF(at + QPoint(2, 1)), Qt::CopyAction, drag.mimeData(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // --- menus and dialogs ---------------------------------------------------------------------------------
    // Runs on a timer, also inside the loops of menus and modal dialogs: each menu or dialog is left open a
    // little, then answered.
    void answerWhatIsOpen() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            if (++popupTicks_ < 2) return;
            popupTicks_ = 0;
            ++figures_.menus;
            auto* menu = qobject_cast<QMenu*>(popup);
            std::vector<QAction*> enabled;
            if (menu)
                for (QAction* action : menu->actions())
                    if (action->isEnabled() && !action->isSeparator()) enabled.push_back(action);
            if (!enabled.empty() && chance(0.6)) {
                QAction* chosen = enabled[pick(static_cast<int>(enabled.size()))];
                popup->close();
                chosen->trigger();
            } else {
                popup->close();
            }
            return;
        }
        popupTicks_ = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            if (dialog->inherits("cutloom::NoncancelableProgressDialog")) continue;  // closes by itself
            if (++dialogTicks_[dialog] < 3) continue;
            dialogTicks_.erase(dialog);
            ++figures_.dialogs;
            answer(*dialog);
            return;  // one at a time: an answer may open or close others
        }
    }

    void answer(QDialog& dialog) {
        const std::string kind = dialog.metaObject()->className();
        count("dialog " + kind);
        if (auto* box = qobject_cast<MessageDialog*>(&dialog)) {
            // The window's close question is never answered with a close: the soak goes on in the window.
            const bool closeQuestion =
                application_ && application_->shell() && application_->shell()->closeQuestion() == box;
            const QList<DialogTextButton*> buttons = box->buttons();
            if (closeQuestion || buttons.isEmpty() || chance(0.2)) {
                box->reject();
            } else {
                buttons.at(pick(static_cast<int>(buttons.size())))->click();
            }
            return;
        }
        if (qobject_cast<ExportProgressDialog*>(&dialog)) {
            dialog.reject();
            return;
        }
        // Choosers of a colour or a subtitle template may be taken; everything else (files, exports, new
        // projects, archives, settings) is closed unanswered.
        const bool takeable = kind == "QColorDialog" || kind.find("Color") != std::string::npos ||
                              kind == "cutloom::SubtitleDialog";
        if (takeable && chance(0.5))
            dialog.accept();
        else
            dialog.reject();
    }

    // --- rounds --------------------------------------------------------------------------------------------
    // Everything the input left running stops: menus and dialogs close, held keys go up, playback and
    // recording stop, the cursor's refresh ends.
    void quiesce() {
        for (int i = 0; i < 20; ++i) {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                const bool working = top->inherits("cutloom::NoncancelableProgressDialog");
                if (dialog && dialog->isVisible() && !working) dialog->reject();
            }
            QTest::qWait(10);
        }
        // A project being opened (its progress box shows until the reader has ended) ends first.
        const auto working = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->inherits("cutloom::NoncancelableProgressDialog")) return true;
            return false;
        };
        ASSERT_TRUE(waitUntil([&] { return !working(); }, 60s)) << "a progress box never closed";
        QTest::keyRelease(handle(), Qt::Key_Control, {});
        QTest::keyRelease(handle(), Qt::Key_Shift, {});
        ASSERT_TRUE(runStep(options_.services.playback.stop(editor()))) << "playback did not stop";
        ASSERT_TRUE(waitUntil([&] { return !project().isRefreshing(); }, 20s));
        QTest::qWait(50);
    }

    // The end of a round: undo, redo, save, open again; each against the texts it must give.
    void endRound() {
        // From here on the soak answers nothing at random: menus and dialogs only close.
        answering_.stop();
        quiesce();
        ASSERT_FALSE(HasFatalFailure());
        ChangeStack& stack = ChangeStack::instance();
        ASSERT_FALSE(stack.isDisabled()) << "the undo stack stayed disabled after the recording stopped";
        const std::string before = savedText();
        int undone = 0;
        while (stack.canUndo()) {
            stack.undo();
            ++undone;
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitUntil([&] { return !project().isRefreshing(); }, 20s));
        // A project that says it is unchanged is its file: the one the round opened, or the one the input
        // opened or saved meanwhile (a save marks a step, and undoing past it says changed).
        const QString file = editor().appModel().worksPath();
        if (!stack.isChanged() && !file.isEmpty()) {
            ++figures_.undoChecks;
            EXPECT_EQ(savedText(), fileText(file).toStdString())
                << "after " << undone << " undos the project says it is as saved in " << file.toStdString();
        }
        for (int i = 0; i < undone; ++i) {  // the steps undone here, not those the input had undone
            stack.redo();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(savedText(), before) << "redoing the " << undone << " undone steps";
        // Saved where the window saves it, and opened again from there.
        QString path = editor().appModel().worksPath();
        if (path.isEmpty() || !QFileInfo(path).dir().exists()) {
            path = media("soak.clw2");
            WorksWriter(project(), &editor().resources()).write(path);
        } else {
            auto saved = std::make_shared<bool>(false);
            auto done = std::make_shared<bool>(false);
            [](embedder::Task<bool> save, std::shared_ptr<bool> ok,
               std::shared_ptr<bool> finished) -> embedder::Task<void> {
                *ok = co_await std::move(save);
                *finished = true;
            }(options_.services.saveWorks(editor()), saved, done)
                                                      .detach();
            ASSERT_TRUE(waitUntil([&] { return *done; }, 60s)) << "the save never ended";
            EXPECT_TRUE(*saved) << "the save failed";
        }
        const std::string written = fileText(path).toStdString();
        EXPECT_EQ(written, savedText()) << "the file is not the project";
        // A project emptied by the input gives way to the opening one again.
        std::size_t slices = 0;
        for (const std::shared_ptr<EditTrack>& track : project().tracks())
            slices += track->slices().size();
        QString next = path;
        if (slices < 4) {
            next = media("every_kind_again.clw2");
            QFile::remove(next);
            QFile::copy(projectPath(), next);
            ++figures_.reopenedOriginal;
        }
        stack.clearHistory();
        ASSERT_TRUE(runStep(options_.services.loadWorks(editor(), next))) << "the project did not open again";
        ASSERT_EQ(editor().appModel().worksPath(), next) << "the saved project did not open";
        EXPECT_EQ(savedText(), fileText(next).toStdString()) << "opened again, the project is not its file";
        ++figures_.rounds;
        answering_.start();
    }

    void count(const std::string& what) {
        ++figures_.actions[what];
        if (trace_) {
            std::size_t slices = 0;
            for (const std::shared_ptr<EditTrack>& track : project().tracks())
                slices += track->slices().size();
            const ChangeStack& stack = ChangeStack::instance();
            std::printf("soak trace: %-24s steps %zu/%zu, %zu slices, %zu transitions, changed %d, pane %d\n",
                        what.c_str(), stack.undoCount(), stack.redoCount(), slices,
                        project().transitions().size(), stack.isChanged() ? 1 : 0,
                        static_cast<int>(home().leftPane()));
        }
    }

    QString original_;
    std::uint64_t seed_ = kDefaultSeed;
    std::mt19937_64 random_;
    QTimer answering_;
    int popupTicks_ = 0;
    std::map<QDialog*, int> dialogTicks_;
    ResourceDrag::Runner previousRunner_;
    Figures figures_;
    // CUTLOOM_SOAK_TRACE=1: one line per input with the project's state before it, to find the input that
    // broke a check.
    const bool trace_ = setting("CUTLOOM_SOAK_TRACE", 0) != 0;
};

TEST_F(Soak, RandomInputForASetTimeLeavesAWholeEditorAndTheProjectItsUndoAndItsFile) {
    const auto seconds = std::chrono::seconds(setting("CUTLOOM_SOAK_SECONDS", 60));
    const auto until = std::chrono::steady_clock::now() + seconds;
    std::printf("soak: seed %llu, %lld s\n", static_cast<unsigned long long>(seed_),
                static_cast<long long>(seconds.count()));
    int actions = 0;
    while (std::chrono::steady_clock::now() < until && !HasFailure()) {
        for (int i = 0; i < kRoundActions && std::chrono::steady_clock::now() < until; ++i) {
            act();
            ++actions;
            QTest::qWait(pick(25));
            ASSERT_TRUE(application_ && application_->home()) << "the editor is gone";
            if (ChangeStack::instance().undoCount() >= kRoundSteps) break;
        }
        // A slice under edit that left the project is let go within a turn or two.
        QTest::qWait(20);
        if (const std::shared_ptr<EditSlice>& editing = editor().viewport().editingSlice()) {
            EXPECT_TRUE(project().holds(*editing)) << "a panel stayed open on a slice that left the project";
        }
        endRound();
        ASSERT_FALSE(HasFatalFailure());
    }
    std::printf(
        "soak: %d actions in %d rounds; %d undo checks; %d dialogs, %d menus, %d drops; the opening "
        "project again %d times\n",
        actions, figures_.rounds, figures_.undoChecks, figures_.dialogs, figures_.menus, figures_.drops,
        figures_.reopenedOriginal);
    for (const auto& [what, times] : figures_.actions)
        std::printf("soak:   %-28s %d\n", what.c_str(), times);
    EXPECT_GT(figures_.rounds, 0);
    EXPECT_GT(figures_.undoChecks, 0) << "no round's undone project said it was as saved";
}

}  // namespace
