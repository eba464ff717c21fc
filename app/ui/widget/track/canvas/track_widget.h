#pragma once

#include <cstdint>

#include <QPointF>
#include <QWidget>

#include "ui/widget/track/canvas/timeline_widget.h"

class QScrollBar;

namespace cutloom {

class EditProject;
class RulerWidget;
class TrackHeadWidget;
class TrackViewportModel;

// The track area, the lower pane of the editor: the ruler row (40 px, its first 128 px empty), the head
// column (128 px) beside the timeline canvas, a horizontal scroll bar under the canvas and a vertical one
// over its right edge (12 px each, always shown, 8 px thumbs). It owns the timeline's two scroll positions
// and keeps the viewport model's offsets equal to them, writing an offset only when it differs.
//
// The wheel below the ruler zooms while Control is held (one level per step, down zooms out) and otherwise
// scrolls vertically; drags on the head column pan both ways unless the canvas is pressed. After a zoom the
// view centres the play cursor; when the cursor leaves the view (playback, seeking) the view jumps to put it
// at its left edge.
//
// GUI thread only. The project and the viewport model must outlive the area.
class TrackWidget : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        SlicePainterServices painters;            // empty fields: the process's instances
        const SliceFactsSource* facts = nullptr;  // null: the model's slice kinds
    };

    TrackWidget(EditProject& project, TrackViewportModel& viewport, Options options,
                QWidget* parent = nullptr);

    TimelineWidget& canvas() const { return *canvas_; }
    TrackHeadWidget& head() const { return *head_; }
    RulerWidget& ruler() const { return *ruler_; }
    QScrollBar& horizontalBar() const { return *horizontal_; }
    QScrollBar& verticalBar() const { return *vertical_; }

    // The scroll contents last built.
    double contentWidth() const { return contentWidth_; }
    double contentHeight() const { return contentHeight_; }
    // The canvas is pressed: pans are ignored.
    bool timelineBusy() const { return timelineBusy_; }

    // Scrolls by the pointer's movement (the content follows it); ignored while the canvas is pressed.
    void pan(QPointF delta);
    // Scrolls horizontally by delta px within the content (the ruler's edge scrolling).
    void scrollHorizontally(double delta);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void layoutChildren();
    void rebuildContent();
    void updateOffsetXY();
    void onScaleChanged();
    void onPtsChanged();
    double visibleWidth() const;
    double visibleHeight() const;

    EditProject& project_;
    TrackViewportModel& viewport_;
    RulerWidget* ruler_;
    TrackHeadWidget* head_;
    TimelineWidget* canvas_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    bool timelineBusy_ = false;
    // The level the view was last centred for: the one at construction, so that only a zoom re-centres (from
    // 0, the first notification of any kind, such as the first scroll, would jump back to the cursor).
    double lastAppliedScale_;
    std::int64_t lastCursor_ = 0;
    double areaWidth_ = 0;
    double contentWidth_ = 0;
    double contentHeight_ = 0;
};

}  // namespace cutloom
