#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace cutloom {

// The title row of the editor's dialogs: the application icon (18 x 18), the title at 12 px and, when asked
// for, a 30 x 30 close button at the right end that turns red under the pointer. The close button takes no
// keyboard focus; the dialogs map Esc to it.
class DialogTitleBar : public QWidget {
    Q_OBJECT

  public:
    enum class CloseButton { Shown, None };

    DialogTitleBar(const QString& title, int height, CloseButton closeButton, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Null without a close button.
    QAbstractButton* closeButton() const { return closeButton_; }

  signals:
    // The close button was pressed.
    void closeRequested();

  private:
    QLabel* title_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
};

}  // namespace cutloom
