#include "ui/widget/editor_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <chrono>

#include "drawable/edit_project.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/shell_services.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

// Qt's own text fields and spin boxes keep Space, Z, Y and Enter too, marked or not.
bool isTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool withheld(const QWidget* focus, const QKeyEvent& event) {
    return withholdsEditorKey(focus, event) || (isEditorShortcutKey(event.key()) && isTextInput(focus));
}

bool controlHeld(const QKeyEvent& event) {
    return event.modifiers().testFlag(Qt::ControlModifier);
}

}  // namespace

EditorShortcuts::EditorShortcuts(EditorContext& editor, const ShellServices& services, TimerSource& timers,
                                 QObject* parent)
    : QObject(parent), editor_(editor), services_(services), delayed_(timers), dialogs_(editor.window()) {
    qApp->installEventFilter(this);
}

EditorShortcuts::~EditorShortcuts() {
    qApp->removeEventFilter(this);
}

bool EditorShortcuts::boundForEditor(const QWidget& receiver) const {
    if (QApplication::activePopupWidget() != nullptr) return false;
    const QWidget* focus = QApplication::focusWidget();
    // Qt hands a key on to the parents of the widget that ignored it; only its first delivery counts.
    const bool first = focus != nullptr ? &receiver == focus : receiver.isWindow();
    return first && receiver.window() == &editor_.window();
}

bool EditorShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate && watched == &editor_.window()) {
        releaseHeldKeys();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver == nullptr || !boundForEditor(*receiver)) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    const QWidget* focus = QApplication::focusWidget();
    if (withheld(focus, key)) return false;
    const bool acted = type == QEvent::KeyPress ? keyDown(key) : keyUp(key);
    // With no widget of the window focused the editor itself has the keyboard and keeps what it acted on.
    return acted && (focus == nullptr || focus == &editor_.window());
}

bool EditorShortcuts::keyDown(const QKeyEvent& event) {
    const int key = event.key();
    if (event.isAutoRepeat() && key != Qt::Key_Left && key != Qt::Key_Right) return false;
    // Shift is tested first and does not stop the rows below (none of which is Shift).
    if (key == Qt::Key_Shift) {
        shiftDown();
        return true;
    }
    ChangeStack& changes = ChangeStack::instance();
    switch (key) {
        case Qt::Key_Control:
            ctrlHeld_ = true;
            editor_.viewport().setCtrlPressed(true);
            return true;
        case Qt::Key_Z:
            if (!controlHeld(event)) return false;
            if (changes.canUndo()) changes.undo();
            return true;
        case Qt::Key_Y:
            if (!controlHeld(event)) return false;
            if (changes.canRedo()) changes.redo();
            return true;
        case Qt::Key_Left:
            stepFrame(-1).detach();
            return true;
        case Qt::Key_Right:
            stepFrame(+1).detach();
            return true;
        case Qt::Key_Space:
            playOrStop();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!controlHeld(event)) return false;
            if (services_.playback.restartPlayer) services_.playback.restartPlayer(editor_);
            return true;
        case Qt::Key_S:
            if (!controlHeld(event)) return false;
            saveLater();
            return true;
        case Qt::Key_F5:
            // The layout replaces the work area, and with it the widget this key is delivered to next: the
            // switch waits for the loop's next turn.
            delayed_.after(std::chrono::milliseconds(0), [this] {
                editor_.appModel().setPreviewMaximized(!editor_.appModel().previewMaximized());
            });
            return true;
        default:
            return false;
    }
}

bool EditorShortcuts::keyUp(const QKeyEvent& event) {
    if (event.isAutoRepeat()) return false;
    switch (event.key()) {
        case Qt::Key_Control:
            ctrlHeld_ = false;
            editor_.viewport().setCtrlPressed(false);
            return true;
        case Qt::Key_Shift:
            // Only a Shift this filter saw go down restores: a stale saved value would flip the user's
            // choice.
            if (!shiftHeld_) return false;
            shiftHeld_ = false;
            editor_.viewport().setAutoAlignment(savedAutoAlign_);
            editor_.viewport().notifyChanged();
            return true;
        default:
            return false;
    }
}

void EditorShortcuts::shiftDown() {
    if (shiftHeld_) return;
    TrackViewportModel& viewport = editor_.viewport();
    savedAutoAlign_ = viewport.autoAlignment();
    viewport.setAutoAlignment(!savedAutoAlign_);
    viewport.notifyChanged();
    shiftHeld_ = true;
}

// A key held while the window loses the keyboard is released elsewhere: its release never comes here.
void EditorShortcuts::releaseHeldKeys() {
    if (ctrlHeld_) {
        ctrlHeld_ = false;
        editor_.viewport().setCtrlPressed(false);
    }
    if (shiftHeld_) {
        shiftHeld_ = false;
        editor_.viewport().setAutoAlignment(savedAutoAlign_);
        editor_.viewport().notifyChanged();
    }
}

void EditorShortcuts::playOrStop() {
    const ShellServices::Playback& playback = services_.playback;
    const bool playing = playback.isPlaying && playback.isPlaying(editor_);
    const bool recording = playback.isRecording && playback.isRecording(editor_);
    if (playing || recording) {
        if (playback.stop) playback.stop(editor_).detach();
        return;
    }
    const EditProject& project = editor_.project();
    if (project.previewPts() + kRestartMarginMs < project.duration()) {
        if (playback.startPlayer) playback.startPlayer(editor_);
    } else if (playback.restartPlayer) {
        playback.restartPlayer(editor_);
    }
}

void EditorShortcuts::saveLater() {
    delayed_.after(std::chrono::milliseconds(kSaveDelayMs), [this] {
        if (services_.saveWorks) services_.saveWorks(editor_).detach();
    });
}

embedder::Task<void> EditorShortcuts::stepFrame(int direction) {
    const embedder::LifetimeToken alive = lifetime_.token();
    if (services_.playback.stop) {
        co_await services_.playback.stop(editor_);
        if (!alive) co_return;
    }
    if (direction < 0) {
        editor_.project().previousFrame();
    } else {
        editor_.project().nextFrame();
    }
}

}  // namespace cutloom
