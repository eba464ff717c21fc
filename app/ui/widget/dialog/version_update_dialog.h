#pragma once

#include <QString>

#include "ui/widget/parts/framed_dialog.h"

class QAbstractButton;
class QLabel;

namespace cutloom {

class DialogTitleBar;

// The version dialog: the version the caller passes, and the offer to look for a newer one on the project's
// download page. OK opens that page in the browser and closes the dialog; Cancel and the close button only
// close it. It checks nothing itself.
//
// Texts come from the localization scope above the parent. Callers show it with open() and let it delete
// itself on close. GUI thread only.
class VersionUpdateDialog : public FramedDialog {
    Q_OBJECT

  public:
    VersionUpdateDialog(const QString& version, QWidget* parent);

    DialogTitleBar* titleBar() const { return titleBar_; }
    QLabel* message() const { return message_; }
    QAbstractButton* okButton() const { return ok_; }
    QAbstractButton* cancelButton() const { return cancel_; }

  private:
    DialogTitleBar* titleBar_ = nullptr;
    QLabel* message_ = nullptr;
    QAbstractButton* ok_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
};

}  // namespace cutloom
