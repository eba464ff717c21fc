#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "nimbic/geometry.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view.h"

namespace embedder {
class TextureRegistrar;
class TextureWidget;
}  // namespace embedder

namespace nimbic {
class GsItem;
class NimbicPlatform;
}  // namespace nimbic

namespace cutloom {

class CropFrameRegion;
class EditGraphicsSlice;
class EditorContext;
template <typename T>
class StyledRadioButton;

// The crop editor, the second tab of the video and image panels. It shows the whole source picture of the
// slice under edit in a view of its own and lets the user drag a crop frame over it (CropFrameRegion), and
// sets the keep-aspect flag of the slice's item with two radio buttons (no undo step; the project counts as
// changed).
//
// Each editor registers its own texture of the texture channel, makes one black media core view without
// padding at the first layout once the texture is there (a layout while that view is being made only records
// the size) and a scene of the source's size whose one item is the slice's crop-preview item. Another video
// or image slice coming under edit keeps the texture and makes the view and the scene anew; a source of no
// size gets no scene (nothing below the radio buttons). Destruction releases, in order: the listener, the
// view, the scene, the slice's crop-preview item, the texture. GUI thread only.
class MediaCropWidget : public QWidget {
    Q_OBJECT

  public:
    struct Services {
        // The client of the texture channel; kept alive by the editor until its texture is unregistered.
        std::shared_ptr<nimbic::NimbicPlatform> textures;
        // Where the channel's textures are shown from; none: no picture.
        embedder::TextureRegistrar* registrar = nullptr;
        // Quick redraws of the preview thread; empty: none.
        std::function<void()> notifyRealTime;
    };

    MediaCropWidget(EditorContext& editor, Services services, QWidget* parent = nullptr);
    ~MediaCropWidget() override;

    const std::shared_ptr<EditGraphicsSlice>& slice() const { return slice_; }
    std::optional<std::int64_t> textureId() const { return textureId_; }
    const nimbic::GsView* view() const { return view_ ? &*view_ : nullptr; }
    const nimbic::GsScene* scene() const { return scene_ ? &*scene_ : nullptr; }
    bool keepAspect() const { return keepAspect_; }
    StyledRadioButton<bool>* keepRateButton() const { return keepRate_; }
    StyledRadioButton<bool>* fillButton() const { return fill_; }
    // The picture box (scene aspect, centred below the radio buttons) and what it stacks; null without a
    // scene or a texture.
    QWidget* pictureBox() const { return box_; }
    embedder::TextureWidget* textureWidget() const { return textureWidget_; }
    CropFrameRegion* frameRegion() const { return region_; }

  private:
    embedder::Task<void> initPlatformState();
    embedder::Task<void> resetGsView(double width, double height);
    void updateSliceInfo();
    void rebuildBox();
    void placeBox();
    void releaseViewAndScene();
    void setKeepAspect(bool keep);
    void onEditingSliceChanged();
    bool eventFilter(QObject* watched, QEvent* event) override;

    EditorContext& editor_;
    Services services_;
    std::shared_ptr<EditGraphicsSlice> slice_;
    bool keepAspect_ = true;
    std::optional<std::int64_t> textureId_;
    std::optional<nimbic::GsView> view_;
    std::optional<nimbic::GsScene> scene_;
    std::shared_ptr<const nimbic::GsItem> previewItem_;
    bool creatingView_ = false;  // a view is being made: later layouts only record the size
    nimbic::Size boxSize_;
    StyledRadioButton<bool>* keepRate_ = nullptr;
    StyledRadioButton<bool>* fill_ = nullptr;
    QWidget* stage_ = nullptr;
    QPointer<QWidget> box_;
    embedder::TextureWidget* textureWidget_ = nullptr;
    CropFrameRegion* region_ = nullptr;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
