#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace cutloom {

// A 22 x 22 help sign with a hover text. Active, it shows "link_to_help_hover.png", blue while the pointer is
// over it and grey otherwise, and the pointer's entering shows the text in a bubble whose top left corner
// sits at the middle of the sign's lower edge (its leaving hides it). Inactive, the sign is grey and shows
// no bubble. The bubble is a window of its own, so it may reach beyond a small dialog. GUI thread only.
class HelpWidget : public QWidget {
    Q_OBJECT

  public:
    enum class State { Active, Inactive };

    HelpWidget(const QString& text, State state, QWidget* parent = nullptr);
    ~HelpWidget() override;

    const QString& text() const { return text_; }
    bool isHovered() const { return hovered_; }
    // The bubble while it is shown, else null.
    QWidget* bubble() const;

    QSize sizeHint() const override { return QSize(22, 22); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void showBubble();
    void hideBubble();

    QString text_;
    State state_;
    bool hovered_ = false;
    QImage sign_;
    QPointer<QWidget> bubble_;
};

}  // namespace cutloom
