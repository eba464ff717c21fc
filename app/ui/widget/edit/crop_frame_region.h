#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "ui/widget/edit/crop_geometry.h"

namespace cutloom {

class EditGraphicsSlice;

// The crop editor's frame, laid over its picture box: paints the slice's crop rectangle as a 2 px orange
// outline with eight lighter 8 x 8 handles, and lets the primary button move the frame or stretch it by a
// handle. Every step writes the slice's crop rectangle live; the release of a drag that moved records one
// CropChange from the rectangle at the press (the two may be equal when the frame could not move). The
// handle is the one under the pointer when the button went down. An undo or a redo that replaces the crop
// during a drag makes the rest of the drag a new one from the crop as it is then. A box whose picture area is
// narrower or lower than the frame's minimum (8 view pixels) takes no drag. GUI thread only.
class CropFrameRegion : public QWidget {
    Q_OBJECT

  public:
    enum class Cursor { Default, Precise, Move };

    CropFrameRegion(std::shared_ptr<EditGraphicsSlice> slice, std::function<void()> notifyRealTime,
                    QWidget* parent = nullptr);
    ~CropFrameRegion() override;

    // The frame of the slice's crop rectangle in this widget (view pixels).
    QRectF frame() const;
    Cursor cursorShape() const { return cursor_; }
    // Ends a drag in progress as its release would (the editor is going or shows another slice): a drag
    // that moved records its step now, and the release that may still come finds no drag.
    void commitPending();
    int activeHandle() const { return drag_.handle.id; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void findHandleAt(QPointF p);
    void onHistoryStep();
    void setCursorShape(Cursor cursor);
    void notifyRealTime() const;
    QSizeF origin() const;

    std::shared_ptr<EditGraphicsSlice> slice_;
    std::function<void()> notifyRealTime_;
    Cursor cursor_ = Cursor::Default;
    bool pressed_ = false;
    bool moved_ = false;
    bool inside_ = false;
    crop_geometry::Drag drag_;
    QRectF pressCrop_;
    QRectF written_;   // the crop this drag wrote last (the press's before the first step)
    QPointF pointer_;  // where the drag's pointer was last
};

}  // namespace cutloom
