#pragma once

#include <QColor>
#include <QFont>
#include <QScrollArea>
#include <QString>

#include <memory>

class QLabel;

namespace cutloom {

class ControlTimer;
class TimerSource;

// One line of selectable text in a horizontal scroll view (file paths and names in the property panels). A
// text longer than the view shows its end: 100 ms after the widget is shown and after every change of its
// text, font or colour, the view jumps to its right end. The user scrolls back with the wheel (vertical or
// horizontal); the view never takes the keyboard focus (the arrows are the editor's), and the scroll bar
// itself stays hidden to keep the line one line high. GUI thread only.
class ScrollTextWidget : public QScrollArea {
    Q_OBJECT

  public:
    // timers: where the jump delay comes from; null means Qt's timers.
    explicit ScrollTextWidget(const QString& text, QWidget* parent = nullptr, TimerSource* timers = nullptr);
    ~ScrollTextWidget() override;

    void setText(const QString& text);
    QString text() const;
    void setTextFont(const QFont& font);
    void setTextColor(const QColor& color);

    QLabel* label() const { return label_; }
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void scheduleJump();
    void jumpToEnd();

    QLabel* label_ = nullptr;
    std::unique_ptr<ControlTimer> jump_;
};

}  // namespace cutloom
