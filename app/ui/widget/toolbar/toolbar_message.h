#pragma once

#include <QString>

class QWidget;

namespace cutloom {

class MessageDialog;

// The edit toolbar's notices: a MessageDialog with one OK button (result 0) over the window.
namespace toolbar_message {

// An error notice of 300 x 140 ("No mic was detected", "Cannot open audio device") that, unlike the
// editor's other notices, also closes on a click anywhere in the window outside it. It stays modal in effect:
// a transparent cover over the window ("dismissBarrier") takes every click there until it closes.
// Deletes itself on close.
MessageDialog* showError(QWidget* window, const QString& text);

}  // namespace toolbar_message
}  // namespace cutloom
