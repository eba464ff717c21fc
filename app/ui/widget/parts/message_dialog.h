#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "framed_dialog.h"

class QAbstractButton;
class QLabel;

namespace cutloom {

class DialogTextButton;
class DialogTitleBar;

// Every notice, warning and question of the editor: a modal box of the caller's size with a title bar, a
// warning sign beside the message and a row of buttons. Its answer is the pressed button's result, or none
// when the box is closed with its close button, Esc or the window manager. A click outside never closes it.
//
//   MessageDialog::Options options{QSize(320, 140), s.hint(), s.resAskDelete(n),
//                                  {{s.trackOk(), 1}, {s.cancel(), 2}}};
//   auto* box = new MessageDialog(options, window);
//   box->setAttribute(Qt::WA_DeleteOnClose);
//   connect(box, &MessageDialog::answered, window, [](std::optional<int> answer) { ... });
//   box->open();                                   // or: std::optional<int> a = MessageDialog::ask(window,
//   options);
//
// GUI thread only.
class MessageDialog : public FramedDialog {
    Q_OBJECT

  public:
    struct Button {
        QString label;
        int result = 0;
    };
    enum class ButtonAlignment { Start, Center, End };

    struct Options {
        QSize size;
        QString title;
        QString message;
        QList<Button> buttons;  // shown left to right in this order
        ButtonAlignment alignment = ButtonAlignment::End;
    };

    MessageDialog(const Options& options, QWidget* parent);

    // Shows the box modally and waits in a nested event loop for its answer.
    static std::optional<int> ask(QWidget* parent, const Options& options);

    // The answer once the box has closed; none before, and when it was closed without a button.
    std::optional<int> answer() const { return answer_; }

    // Whether the message sits beside the sign at the left and wraps (it is too wide for one centred line).
    bool wrapsMessage() const { return wraps_; }

    DialogTitleBar* titleBar() const { return titleBar_; }
    QList<DialogTextButton*> buttons() const { return buttons_; }
    QLabel* messageLabel() const { return message_; }
    QWidget* warningSignView() const { return sign_; }

  signals:
    void answered(std::optional<int> answer);

  public slots:
    // Closing without a button: the answer is none.
    void reject() override;

  protected:
    void done(int code) override;

  private:
    void answerWith(int result);

    DialogTitleBar* titleBar_ = nullptr;
    QWidget* sign_ = nullptr;
    QLabel* message_ = nullptr;
    QList<DialogTextButton*> buttons_;
    bool wraps_ = false;
    std::optional<int> answer_;
};

}  // namespace cutloom
