#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace cutloom {

// The menu bar's Settings drop-down: a transparent cover over the whole window that draws a light grey
// outline around the Settings button and, 1 px below it, a white list of entries 24 px high. A press on an
// entry runs onChoose with its index, then the drop-down closes; a press anywhere else on the window (the
// Settings button included) only closes it, and so does Esc. The entry under the pointer shows white on
// blue. It follows the window's size. It holds the keyboard focus while open (for Esc) and gives it back on
// closing to the widget that had it before, or to the window itself, never to whichever widget Qt would
// pick next. Closing deletes it (later) and runs onClosed. GUI thread only.
class SettingsDropDown : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kEntryHeight = 24;

    struct Options {
        QStringList entries;
        int width = 200;
        std::function<void(int index)> onChoose;
        std::function<void()> onClosed;
    };

    // Covers the button's window; the button's place decides where the list goes.
    SettingsDropDown(QWidget* button, Options options);
    ~SettingsDropDown() override;

    // The list's box and one entry's row, in the cover's (the window's) coordinates.
    QRect listRect() const;
    QRect entryRect(int index) const;
    // The outline around the button.
    QRect buttonOutline() const;
    int hoverIndex() const { return hoverIndex_; }
    // Closes without choosing.
    void dismiss();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int entryAt(QPoint point) const;
    void giveFocusBack();

    QPointer<QWidget> button_;
    QPointer<QWidget> focusBefore_;  // the window's focus widget when the drop-down opened
    Options options_;
    int hoverIndex_ = -1;
    bool closed_ = false;
};

}  // namespace cutloom
