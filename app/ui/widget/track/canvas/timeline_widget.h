#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "ui/widget/track/canvas/slice_layer_cache.h"
#include "ui/widget/track/logic/paint_list_builder.h"
#include "ui/widget/track/logic/slice_paint_data.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_enums.h"
#include "ui/widget/track/logic/timeline_view.h"
#include "ui/widget/track/painter/slice_painter_services.h"

namespace cutloom {

class EditProject;
class SliceFactsSource;
class SlicePainterSet;
class TimelineInputHandler;
class TrackViewportModel;

// The timeline canvas: every visible track of the project as a row with its slices, at the viewport's zoom
// and scroll offsets. One widget paints four layers, bottom first: the background lines, the unselected
// slices, the selected slices (so they always lie above the others) and the overlay (frames, rubber band,
// drop box, cursor, snap guide, left edge). There is no child widget per slice; slices outside the canvas are
// culled before they get a paint record.
//
// A build (the paint records, the slice painters matched to them and the waveform request of the media shown)
// runs before the next paint after the viewport model or the project's track notifier fired, the canvas was
// resized or requestRebuild() was called; several notifications before a paint make one build.
//
// Input goes to a TimelineInputHandler, which changes the gesture state (tempEditModel(), setTouchMode()) and
// the project, then fires the track notifier (or calls requestRebuild()) for the canvas to show it. The
// canvas itself reports presses through Options::onTouchChanged: true when a press other than a secondary
// (right button alone) press begins, false at every release that does not end a secondary press.
//
// GUI thread only. The project, the viewport model and the services must outlive the canvas; its parent chain
// must reach a localization scope (the slice painters' texts).
class TimelineWidget : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        std::function<void(bool pressed)> onTouchChanged;
        // Waveforms and thumbnails of the slice painters; empty fields take the process's instances (the
        // viewport always is the canvas's).
        SlicePainterServices painters;
        // The kinds' fields of the slices; null: the model's own slice kinds.
        const SliceFactsSource* facts = nullptr;
    };

    // What the last build showed of the slices on visible rows.
    struct BuildCounts {
        std::size_t painted = 0;
        std::size_t culled = 0;
    };

    TimelineWidget(EditProject& project, TrackViewportModel& viewport, Options options,
                   QWidget* parent = nullptr);
    ~TimelineWidget() override;

    EditProject& project() const { return project_; }
    TrackViewportModel& viewport() const { return viewport_; }
    const SliceFactsSource& facts() const { return *facts_; }

    // The gesture state the painting reads; the input handler writes it, then asks for a build.
    TempEditModel& tempEditModel() { return temp_; }
    const TempEditModel& tempEditModel() const { return temp_; }
    TouchMode touchMode() const { return touchMode_; }
    void setTouchMode(TouchMode mode) { touchMode_ = mode; }

    // The viewport values and the canvas size now.
    TimelineView view() const;
    // A build before the next paint.
    void requestRebuild();
    // The build now (a paint does it when one is due).
    void rebuildNow();
    // The records of the last build, unselected or selected, in row and list order.
    const std::vector<SlicePaintData>& paintList(SliceSelection selection) const;
    BuildCounts lastBuild() const { return counts_; }
    // What the next paint does to the slice layers: copies them, paints the slices of what changed, or paints
    // every slice shown.
    enum class SliceRepaint { none, partial, full };
    SliceRepaint nextSliceRepaint() const;
    // Every slice is painted again at the next paint: for changes the paint records do not show (a new
    // language of the slice painters' texts).
    void repaintAllSlices();

    // Paints the four layers into the painter's current coordinates, clipped to the canvas (a build first
    // when one is due). paintEvent paints through it; offscreen renders may too.
    void paintLayers(QPainter& painter);

    // The handler of the canvas's input (not owned; null: none). Reported presses need none.
    void setInputHandler(TimelineInputHandler* handler) { input_ = handler; }
    // Tells the track area whether the canvas is pressed (the handler may use it for presses it makes up).
    void notifyTouchChanged(bool pressed);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    EditProject& project_;
    TrackViewportModel& viewport_;
    Options options_;
    std::unique_ptr<SliceFactsSource> ownFacts_;
    const SliceFactsSource* facts_;
    TempEditModel temp_;
    TouchMode touchMode_ = TouchMode::none;
    SlicePainterSet* painters_;  // child QObject
    std::vector<SlicePaintData> unselected_;
    std::vector<SlicePaintData> selected_;
    BuildCounts counts_;
    SliceLayerCache layers_;
    bool buildDue_ = true;
    bool secondaryPress_ = false;  // the current press is a secondary one: its release reports nothing
    TimelineInputHandler* input_ = nullptr;
};

}  // namespace cutloom
