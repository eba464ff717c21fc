#pragma once

#include <functional>

#include <QWidget>

#include "ui/widget/track/canvas/ruler_layout.h"

namespace cutloom {

class EditProject;
class TrackViewportModel;

// The time ruler above the canvas: ticks and labels of the viewport's zoom level at its horizontal offset,
// and the play cursor. A press seeks to the frame under it (not past the project's end); a drag seeks along,
// clamped to the project, and scrolls the track area when it nears an edge; the wheel zooms without a
// modifier. Playback stops at the press, leaving the cursor where the press puts it. Repaints when the
// viewport or the track notifier fires.
//
// GUI thread only.
class RulerWidget : public QWidget {
    Q_OBJECT

  public:
    // onHorizontalScroll: the track area scrolls by the delta (+48 or -48 px).
    RulerWidget(EditProject& project, TrackViewportModel& viewport,
                std::function<void(double delta)> onHorizontalScroll, QWidget* parent = nullptr);

    RulerScale scale() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void seekAt(double x);
    void dragTo(double x);

    EditProject& project_;
    TrackViewportModel& viewport_;
    std::function<void(double)> onHorizontalScroll_;
    bool pressed_ = false;
};

}  // namespace cutloom
