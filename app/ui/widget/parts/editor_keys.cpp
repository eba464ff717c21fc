/*
 * Marks a field with a dynamic property and filters its events so that the editor's keys reach it
 * as typing. The filter and the later query test keys with the same switch, so the two cannot
 * disagree.
 */
#include "editor_keys.h"

#include <QKeyEvent>
#include <QWidget>

namespace cutloom {
namespace {

// Claims the editor's keys from the window's shortcuts, so they arrive at the field as key presses.
class EditorKeyClaim final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            isEditorShortcutKey(static_cast<QKeyEvent*>(event)->key())) {
            // An accepted ShortcutOverride makes Qt deliver the key as an ordinary key press
            // instead of running a shortcut.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool isEditorShortcutKey(int key) {
    switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Z:
        case Qt::Key_Y:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
    }
}

void keepEditorKeys(QWidget* field) {
    // The property also shows that a filter is installed, so a repeated call adds no second one.
    if (!field || field->property(kKeepsEditorKeysProperty).toBool()) return;
    field->setProperty(kKeepsEditorKeysProperty, true);
    field->installEventFilter(new EditorKeyClaim(field));
}

bool withholdsEditorKey(const QWidget* focusWidget, const QKeyEvent& event) {
    return focusWidget && isEditorShortcutKey(event.key()) &&
           focusWidget->property(kKeepsEditorKeysProperty).toBool();
}

}  // namespace cutloom
