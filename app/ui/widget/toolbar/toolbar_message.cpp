#include "ui/widget/toolbar/toolbar_message.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

#include "l10n.h"
#include "ui/widget/parts/message_dialog.h"

namespace cutloom::toolbar_message {
namespace {

constexpr QSize kErrorSize(300, 140);

// Covers the window while a notice is open and closes the notice on a press anywhere on it. A modal dialog
// never sees such clicks (the toolkit drops input to the window it blocks), so the notice is shown without
// modality and this cover blocks the window instead. It follows the window's size and goes with the notice.
class DismissBarrier final : public QWidget {
  public:
    DismissBarrier(QWidget* window, MessageDialog* notice) : QWidget(window), notice_(notice) {
        setObjectName(QStringLiteral("dismissBarrier"));
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        window->installEventFilter(this);
        connect(notice, &QObject::destroyed, this, &QObject::deleteLater);
        connect(notice, &QDialog::finished, this, &QObject::deleteLater);
        raise();
        show();
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (notice_) notice_->reject();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }

  private:
    QPointer<MessageDialog> notice_;
};

}  // namespace

MessageDialog* showError(QWidget* window, const QString& text) {
    const intl::S& s = intl::S::of(window);
    auto* box =
        new MessageDialog(MessageDialog::Options{kErrorSize, s.error(), text, {{s.confirm(), 0}}}, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    new DismissBarrier(window, box);
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

}  // namespace cutloom::toolbar_message
