#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "nimbic/geometry.h"
#include "nimbic/gs_view.h"
#include "ui/widget/preview/preview_pointer.h"
#include "ui/widget/shell_services.h"

#include <QMenu>

#include "ui/widget/parts/message_dialog.h"

namespace embedder {
class TextureRegistrar;
class TextureWidget;
}  // namespace embedder

namespace nimbic {
class GsScene;
class NimbicPlatform;
}  // namespace nimbic

namespace cutloom {

class DraggableEditResource;
class EditSlice;
class EditTrack;
class EditorContext;
class PlayerToolbar;

// The preview canvas: the project's scene as the preview render thread draws it into one texture of the
// texture channel, shown by a texture widget, with the pointer rules of PreviewPointer on top, resources
// dropped from the resource pages, the item menu, and the player toolbar below. The canvas owns one media
// core view for its life, made at the first layout once the texture is registered and resized at every
// layout; view size and pointer positions are both in the canvas area's logical pixels. A new canvas is made
// whenever the main window switches to or from the maximised preview. GUI thread only.
class PreviewWidget : public QWidget {
    Q_OBJECT

  public:
    struct Services {
        // The client of the texture channel; kept alive by the canvas until its texture is unregistered.
        std::shared_ptr<nimbic::NimbicPlatform> textures;
        // Where the channel's textures are shown from.
        embedder::TextureRegistrar* registrar = nullptr;
        ShellServices::Playback playback;
        // Quick redraws of the preview thread (the render manager's); empty: none.
        std::function<void()> notifyRealTime;
    };

    PreviewWidget(EditorContext& editor, Services services, QWidget* parent = nullptr);
    ~PreviewWidget() override;

    std::optional<std::int64_t> textureId() const { return textureId_; }
    const nimbic::GsView* view() const { return view_ ? &*view_ : nullptr; }
    double zoomValue() const { return zoomValue_; }
    // The area the view fills (the pointer layer), its texture display and the toolbar below.
    QWidget* canvasArea() const { return area_; }
    embedder::TextureWidget* textureWidget() const { return textureWidget_; }
    PlayerToolbar* toolbar() const { return toolbar_; }
    PreviewPointer& pointer() { return *pointer_; }
    QMenu* contextMenu() const { return menu_; }
    MessageDialog* noFileHint() const { return noFileHint_; }
    MessageDialog* deleteQuestion() const { return deleteQuestion_; }

    // The zoom-out amount z in [-0.3, 0.7]; the view shows the picture at 1 - z times its fitted size.
    void setZoomValue(double zoom);
    // A resource dropped on the canvas: a slice on the first free track of its kind at the cursor, one step.
    void dropResource(const std::shared_ptr<DraggableEditResource>& resource);
    // The item menu for the slice at a global position.
    void showContextMenu(const QPoint& globalPos, const std::shared_ptr<EditSlice>& slice);
    // Removes every selected slice of the unfolded tracks as one step (asking first when the slice is being
    // recognised).
    void deleteSelectedSlice(const std::shared_ptr<EditSlice>& slice);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    embedder::Task<void> initPlatformState();
    embedder::Task<void> resetGsView(double width, double height);
    void onSceneChanged();
    void watchScene();
    void updatePreviewUserScale();
    void onWheel(int angleDeltaY);
    void onShouldUpdate();
    void showNoFileTips(const QString& kind);
    void removeSelectedSlices();
    void setPointerCursor(PreviewPointer::Cursor cursor);
    bool canvasEvent(QEvent* event);
    void notifyRealTime() const;

    EditorContext& editor_;
    Services services_;
    QWidget* area_ = nullptr;
    embedder::TextureWidget* textureWidget_ = nullptr;
    PlayerToolbar* toolbar_ = nullptr;
    std::unique_ptr<PreviewPointer> pointer_;
    std::optional<std::int64_t> textureId_;
    std::optional<nimbic::GsView> view_;
    bool creatingView_ = false;  // a view is being made: later layouts only record the size
    nimbic::Size areaSize_;
    // The project's scene the view shows (the project owns it), and its handle to tell a new one apart.
    const nimbic::GsScene* scene_ = nullptr;
    std::int64_t sceneHandle_ = 0;
    double zoomValue_ = 0;
    QPointer<QMenu> menu_;
    QPointer<MessageDialog> noFileHint_;
    QPointer<MessageDialog> deleteQuestion_;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
