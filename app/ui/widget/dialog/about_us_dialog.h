#pragma once

#include <QList>

#include "ui/widget/dialog/app_version_info.h"
#include "ui/widget/parts/framed_dialog.h"

class QLabel;

namespace cutloom {

class DialogTitleBar;
class LinkLabel;

// About us: the logo beside six lines: the copyright with the project's name, the contact address, the user
// group, the version with its build number, the build date, and the help page. The project's name and
// addresses are links that open in the browser. It changes nothing in the editor.
//
// Texts come from the localization scope above the parent. Callers show it with open() and let it delete
// itself on close; only its close button (or Esc) closes it. GUI thread only.
class AboutUsDialog : public FramedDialog {
    Q_OBJECT

  public:
    explicit AboutUsDialog(QWidget* parent, const AppVersionInfo& info = AppVersionInfo::current());

    DialogTitleBar* titleBar() const { return titleBar_; }
    // The six lines, top to bottom (each a row of labels).
    const QList<QWidget*>& lines() const { return lines_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* dateLabel() const { return date_; }
    const QList<LinkLabel*>& links() const { return links_; }

  private:
    DialogTitleBar* titleBar_ = nullptr;
    QList<QWidget*> lines_;
    QLabel* version_ = nullptr;
    QLabel* date_ = nullptr;
    QList<LinkLabel*> links_;
};

}  // namespace cutloom
