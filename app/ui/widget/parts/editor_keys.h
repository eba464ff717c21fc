#pragma once

class QKeyEvent;
class QWidget;

namespace cutloom {

// Text fields and spin boxes keep the editor's shortcut keys while they have the keyboard focus: Space, Z, Y,
// Return and Enter, with any modifiers (Space types a blank instead of playing, Ctrl+Z undoes the field's
// text instead of the project, Ctrl+Enter does not restart playback). Every other key passes on.
//
// A field says so with keepEditorKeys(). The main window's shortcut filter then asks withholdsEditorKey()
// with the application's focus widget before it runs a shortcut; QShortcut and QAction shortcuts stay quiet
// by themselves, since the field claims these keys' shortcut override. GUI thread only.

// The dynamic property that keepEditorKeys() sets to true.
inline constexpr char kKeepsEditorKeysProperty[] = "cutloomKeepsEditorKeys";

bool isEditorShortcutKey(int key);

// Marks the widget that takes the keyboard focus (a QLineEdit, QTextEdit, or a spin box's field).
void keepEditorKeys(QWidget* field);

// Whether the key event must not run an editor shortcut: the key is one of the editor's and the focus
// widget has been marked. A null focus widget withholds nothing.
bool withholdsEditorKey(const QWidget* focusWidget, const QKeyEvent& event);

}  // namespace cutloom
