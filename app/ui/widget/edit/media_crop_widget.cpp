/*
 * Shows the source picture of the slice under edit in a texture, with a CropFrameRegion on top for
 * dragging the crop. updateSliceInfo makes a scene of the source's size holding one preview item
 * for the slice, and rebuildBox makes the widgets for it. The box's resize event then reaches
 * resetGsView, which creates the view once scene and texture id both exist. Registering the
 * texture and fetching its bridge are coroutines, so they check a lifetime token after the await
 * before touching members. Teardown runs the other way: view, scene, then texture.
 */
#include "ui/widget/edit/media_crop_widget.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "drawable/device_context_lock.h"
#include "drawable/edit_graphics_slice.h"
#include "drawable/edit_project.h"
#include "embedder/qt/texture_widget.h"
#include "l10n.h"
#include "nimbic/gs_item.h"
#include "nimbic/nimbic_platform_interface.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/crop_frame_region.h"
#include "ui/widget/edit/crop_geometry.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/styled_radio_button.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

// The slices whose source picture the editor crops: videos, pictures and stickers.
std::shared_ptr<EditGraphicsSlice> croppedSlice(const std::shared_ptr<EditSlice>& slice) {
    if (!slice || (slice->type() != EditSliceType::video && slice->type() != EditSliceType::image)) return {};
    return std::dynamic_pointer_cast<EditGraphicsSlice>(slice);
}

std::uint32_t wholePixels(double side) {
    // Rounds to the nearest pixel, 1079.6 to 1080; zero or a negative side gives 0, for which
    // updateSliceInfo makes no scene.
    return side > 0 ? static_cast<std::uint32_t>(std::lround(side)) : 0;
}

}  // namespace

MediaCropWidget::MediaCropWidget(EditorContext& editor, Services services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(std::move(services)) {
    setObjectName(QStringLiteral("mediaCropWidget"));
    const intl::S& s = intl::S::of(&editor_.window());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* radios = new QWidget(this);
    radios->setFixedHeight(30);
    auto* row = new QHBoxLayout(radios);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    const auto choose = [this](const bool& keep) { setKeepAspect(keep); };
    keepRate_ = new StyledRadioButton<bool>({s.keepRate(), true, true, keepAspect_, choose}, radios);
    fill_ = new StyledRadioButton<bool>({s.fill(), true, false, keepAspect_, choose}, radios);
    row->addWidget(keepRate_);
    row->addWidget(fill_);
    row->addStretch(1);
    column->addWidget(radios);
    stage_ = new QWidget(this);
    stage_->setObjectName(QStringLiteral("cropStage"));
    // The stage gets its size from the layout later; its resize event is what places the box then.
    stage_->installEventFilter(this);
    column->addWidget(stage_, 1);

    slice_ = croppedSlice(editor_.viewport().editingSlice());
    connect(&editor_.viewport(), &TrackViewportModel::changed, this, &MediaCropWidget::onEditingSliceChanged);
    // No texture id exists yet, so the box made here has neither picture nor crop frame;
    // initPlatformState rebuilds it when the id arrives.
    updateSliceInfo();
    initPlatformState().detach();
}

MediaCropWidget::~MediaCropWidget() {
    // Disconnected first, so that no viewport signal can start a new scene during the teardown.
    disconnect(&editor_.viewport(), nullptr, this, nullptr);
    if (region_) region_->commitPending();  // a drag in progress is recorded before the editor goes
    // The widget lets go of the id before it is unregistered below.
    if (textureWidget_) textureWidget_->setTextureId(0);
    releaseViewAndScene();
    // The view is gone first: the bridge it presented into may go now. Not awaited.
    if (textureId_ && *textureId_ != 0 && services_.textures) {
        // The platform and the id are parameters, not captures: a coroutine copies its parameters
        // into its frame, so they outlast both this widget and the temporary lambda.
        [](std::shared_ptr<nimbic::NimbicPlatform> textures, std::int64_t id) -> embedder::Task<void> {
            try {
                co_await textures->unregisterTexture(id);
            } catch (const std::exception& error) {
                qDebug() << "platform exception" << error.what();
            }
        }(services_.textures, *textureId_)
                                                                                     .detach();
    }
}

embedder::Task<void> MediaCropWidget::initPlatformState() {
    if (!services_.textures) co_return;
    // Taken before the await, because the widget may be destroyed during it; from then on members
    // are used only if the token is still alive.
    const embedder::LifetimeToken alive = lifetime_.token();
    std::optional<std::int64_t> id;
    try {
        id = co_await services_.textures->registerTexture();
    } catch (const std::exception& error) {
        if (!alive) co_return;
        qDebug() << "platform exception" << error.what();
        co_return;
    }
    if (!alive || !id) co_return;
    textureId_ = id;
    rebuildBox();
}

embedder::Task<void> MediaCropWidget::resetGsView(double width, double height) {
    // Stored even when no view can be made yet, so that a later creation uses the latest size.
    boxSize_ = {width, height};
    if (!scene_ || !textureId_) co_return;
    if (view_) {
        view_->setSize(boxSize_);
        co_return;
    }
    if (creatingView_) co_return;  // the view being made takes the newest size
    // The box may be resized again during the await; the flag keeps such a call from creating a
    // second view.
    creatingView_ = true;
    const embedder::LifetimeToken alive = lifetime_.token();
    std::optional<std::int64_t> bridge;
    try {
        bridge = co_await services_.textures->output(*textureId_);
    } catch (const std::exception& error) {
        if (!alive) co_return;
        qDebug() << "platform exception" << error.what();
    }
    if (!alive) co_return;
    // Cleared before the checks below, so that after a failure the next resize of the box can try
    // again.
    creatingView_ = false;
    // A slice switch meanwhile may have left no scene (a source of no size); a view was never made since.
    if (!bridge || !scene_ || view_) co_return;
    // Uses boxSize_ and not the parameters, which may be out of date after the await.
    nimbic::GsView made =
        nimbic::GsView::create(wholePixels(boxSize_.width), wholePixels(boxSize_.height), *bridge);
    if (made.handle() == 0) co_return;
    view_ = std::move(made);
    view_->setBackgroundColor(0, 0, 0);
    view_->previewPadding(0);
    view_->present();
    view_->attach();
    // The view gets the address of the scene inside scene_, which is why releaseViewAndScene
    // destroys the view before the scene.
    view_->setScene(&*scene_);
    if (services_.notifyRealTime) services_.notifyRealTime();
}

void MediaCropWidget::updateSliceInfo() {
    if (!slice_) {
        rebuildBox();
        return;
    }
    const nimbic::Size origin = slice_->originSize();
    const std::uint32_t width = wholePixels(origin.width);
    const std::uint32_t height = wholePixels(origin.height);
    // Without an item the last known choice stays on the buttons.
    if (const nimbic::GsItem* item = slice_->gsItem()) keepAspect_ = item->isKeepAspect();
    keepRate_->setGroupValue(keepAspect_);
    fill_->setGroupValue(keepAspect_);
    if (width > 0 && height > 0) {
        nimbic::GsScene scene = nimbic::GsScene::create(width, height);
        if (scene.handle() != 0) {
            scene_ = std::move(scene);
            // Shared with the slice and kept here too, so that the release can tell whether the
            // slice still uses this editor's item.
            previewItem_ =
                std::make_shared<const nimbic::GsItem>(nimbic::GsItem::create(double(width), double(height)));
            scene_->addItem(*previewItem_);
            slice_->setCropPreviewItem(previewItem_);
            // The picture at the cursor, as the project's own refresh shows it.
            EditProject& project = editor_.project();
            const std::int64_t cursor = project.previewPts();
            // Started but not awaited: the box is built below without waiting for the frame.
            slice_->updateFrame(cursor).detach();
            const DeviceContextLock lock;
            slice_->updateGraphicsVisible(cursor);
        }
    }
    rebuildBox();
}

void MediaCropWidget::rebuildBox() {
    // The region has its own pointer to its slice, so the step is recorded there even though
    // slice_ may already be the next one.
    if (region_) region_->commitPending();  // a drag in progress belongs to the slice it began on
    // Deletes the texture widget and the region with it as children, so their raw pointers are
    // cleared at once.
    delete box_.data();
    textureWidget_ = nullptr;
    region_ = nullptr;
    if (!scene_) return;
    box_ = new QWidget(stage_);
    box_->setObjectName(QStringLiteral("cropBox"));
    if (textureId_ && services_.registrar) {
        textureWidget_ = new embedder::TextureWidget(*services_.registrar, box_);
        // The region is created after this widget and so lies above it; letting the mouse through
        // keeps the picture from taking events too.
        textureWidget_->setAttribute(Qt::WA_TransparentForMouseEvents);
        textureWidget_->setTextureId(*textureId_);
        region_ = new CropFrameRegion(slice_, services_.notifyRealTime, box_);
    }
    // Installed before the box is placed and shown: its first resize event lays out the children
    // and leads to the view.
    box_->installEventFilter(this);
    placeBox();
    box_->show();
}

void MediaCropWidget::placeBox() {
    if (!box_ || !scene_) return;
    const nimbic::Size sceneSize = scene_->size();
    const QSize room = stage_->size();
    if (sceneSize.width <= 0 || sceneSize.height <= 0 || room.isEmpty()) return;
    // The largest box of the scene's aspect that fits, centred.
    const double scale = std::min(room.width() / sceneSize.width, room.height() / sceneSize.height);
    // A 1920 x 1080 scene in a 480 x 480 stage has scale 0.25 and gives a box of 480 x 270 at (0,
    // 105). A very flat source still gets 1 pixel.
    const int width = std::max(1, static_cast<int>(std::floor(sceneSize.width * scale)));
    const int height = std::max(1, static_cast<int>(std::floor(sceneSize.height * scale)));
    box_->setGeometry((room.width() - width) / 2, (room.height() - height) / 2, width, height);
}

bool MediaCropWidget::eventFilter(QObject* watched, QEvent* event) {
    // A stage resize only moves and sizes the box; the box's own resize event then handles its
    // children and the view.
    if (event->type() == QEvent::Resize) {
        if (watched == stage_) {
            placeBox();
        } else if (watched == box_.data()) {
            const QSize size = box_->size();
            const auto inset = static_cast<int>(crop_geometry::kInset);
            if (textureWidget_)
                textureWidget_->setGeometry(QRect(QPoint(0, 0), size).adjusted(inset, inset, -inset, -inset));
            // The region covers the whole box, while the picture is inset by 4: a handle 8 wide,
            // centred on the picture's edge, then just fits.
            if (region_) region_->setGeometry(0, 0, size.width(), size.height());
            resetGsView(size.width(), size.height()).detach();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaCropWidget::releaseViewAndScene() {
    // Each part is reset once it is destroyed, so a second call does nothing.
    if (view_) {
        view_->detach();
        view_->destroy();
        view_.reset();
    }
    if (scene_) {
        scene_->destroy();
        scene_.reset();
    }
    // Cleared only if it is still this editor's item; one set by somebody else stays.
    if (slice_ && previewItem_ && slice_->cropPreviewItem() == previewItem_)
        slice_->setCropPreviewItem(nullptr);
    previewItem_.reset();
}

void MediaCropWidget::setKeepAspect(bool keep) {
    const nimbic::GsItem* item = slice_ ? slice_->gsItem() : nullptr;
    // Choosing the value the item already has does not mark the project as changed.
    if (item && item->isKeepAspect() != keep) {
        item->setKeepAspect(keep);
        // Written outside the undo stack: the project still counts as changed, so close and auto-save see it.
        ChangeStack::instance().markEditedOutsideHistory();
    }
    keepAspect_ = keep;
    keepRate_->setGroupValue(keep);
    fill_->setGroupValue(keep);
    if (services_.notifyRealTime) services_.notifyRealTime();
}

void MediaCropWidget::onEditingSliceChanged() {
    std::shared_ptr<EditGraphicsSlice> next = croppedSlice(editor_.viewport().editingSlice());
    // A null slice or one of another kind leaves the present slice in the editor, and the same
    // slice is not rebuilt.
    if (!next || next == slice_) return;
    // The old slice stops feeding this editor's item first, then the view and the scene go.
    if (slice_ && previewItem_ && slice_->cropPreviewItem() == previewItem_)
        slice_->setCropPreviewItem(nullptr);
    // Has to run while slice_ is still the old slice, whose preview item it checks.
    releaseViewAndScene();
    slice_ = std::move(next);
    updateSliceInfo();
}

}  // namespace cutloom
