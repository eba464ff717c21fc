#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/widget/home_regions.h"
#include "ui/widget/layout_minimums.h"

class QVBoxLayout;

namespace cutloom {

class EditorContext;
class ShareSplitter;

// The content of the editor's window: a white page with the menu bar strip (38 px, a thin line along its top
// and bottom) across the top and, below it, either the work area or, while the preview is maximised, the
// preview alone.
//
// The work area is two nested splits with 4 px dividers: an upper and a lower region (initially half and
// half); the upper one holds the left panel and the preview (initially 55 % and 45 %); the lower one the edit
// toolbar (52 px) over the track area. Every change of the layout's width or height, and every return from
// the maximised preview (which builds a new work area), puts both dividers back at their initial shares. The
// regions cannot be dragged smaller than LayoutMinimums for the current size.
//
// The left panel follows the slice under edit (TrackViewportModel::editingSlice): it is rebuilt when the
// panel's kind changes; another slice of the same kind keeps the panel, which follows the slice itself. A
// slice under edit that leaves the project (deleted, its addition undone, its track removed) is no longer
// under edit: after every step of the undo stack the check runs on the event loop's next turn (the step may
// come from a key or a click that a widget of that very panel is handling) and the resource pane returns. The
// layout follows AppModel::previewMaximized. GUI thread only.
class HomeWidget : public QWidget {
    Q_OBJECT

  public:
    HomeWidget(EditorContext& editor, HomeRegions regions, QWidget* parent = nullptr);
    ~HomeWidget() override;

    QWidget* menuStrip() const { return menuStrip_; }
    bool showsMaximizedPreview() const { return maximizedPreview_ != nullptr; }
    // The preview shown now (in the work area or maximised).
    QWidget* preview() const;
    LeftPane leftPane() const { return leftPane_; }
    // The work area's parts; null while the preview is maximised.
    ShareSplitter* outerSplit() const;
    ShareSplitter* upperSplit() const;
    QWidget* leftPanel() const { return leftPanel_; }
    QWidget* lowerRegion() const { return lowerRegion_; }
    const LayoutMinimums& minimums() const { return minimums_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showLayout();
    void buildWorkArea();
    void showLeftPanel();
    void applyMinimums();
    void onAppModelChanged();
    void onViewportChanged();
    void releaseGoneSliceLater();
    QWidget* make(const HomeRegions::Maker& maker, const char* placeholderName, QWidget* parent);

    EditorContext& editor_;
    HomeRegions regions_;
    QWidget* menuStrip_ = nullptr;
    QVBoxLayout* regionLayout_ = nullptr;  // holds the work area or the maximised preview
    QPointer<QWidget> workArea_;
    QPointer<QWidget> maximizedPreview_;
    QPointer<ShareSplitter> outerSplit_;
    QPointer<ShareSplitter> upperSplit_;
    QPointer<QWidget> leftSlot_;
    QPointer<QWidget> leftPanel_;
    QPointer<QWidget> previewSlot_;
    QPointer<QWidget> previewInArea_;
    QPointer<QWidget> lowerRegion_;
    LeftPane leftPane_ = LeftPane::Resources;
    LayoutMinimums minimums_;
    bool goneCheckPosted_ = false;
};

}  // namespace cutloom
