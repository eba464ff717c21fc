#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace cutloom {

// Intercepts the window's close button (and every other close request) while it is armed: the request is
// refused and closeRequested is emitted instead, so the editor decides when the window really closes. The
// signal comes from inside the refused close event: a receiver that disarms the guard or closes the window
// connects queued. GUI thread only.
class WindowCloseGuard : public QObject {
    Q_OBJECT

  public:
    explicit WindowCloseGuard(QWidget& window, QObject* parent = nullptr);
    ~WindowCloseGuard() override;

    // Lets close requests through again; the guard stays disarmed.
    void disarm();
    bool armed() const { return armed_; }

  signals:
    void closeRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;  // the host's; it may go first at teardown
    bool armed_ = true;
};

}  // namespace cutloom
