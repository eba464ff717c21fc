/*
 * Hosts the preview canvas above the player toolbar and links Qt's events to the media core.
 * Setting up takes two asynchronous steps: a texture is registered, then a view is made on that
 * texture's bridge once the area has a size; scene and zoom are applied when the view exists. An
 * event filter on the canvas area passes mouse events to the pointer rules, wheel turns to the
 * zoom and drops to dropResource. Drops and menu commands change the project through groups on the
 * undo stack.
 */
#include "ui/widget/preview/preview_widget.h"

#include <algorithm>
#include <cmath>

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_track.h"
#include "embedder/qt/texture_widget.h"
#include "l10n.h"
#include "nimbic/gs_scene.h"
#include "nimbic/nimbic_platform_interface.h"
#include "ui/view_model/ai_subtitle_model.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/preview/drop_placement.h"
#include "ui/widget/preview/player_toolbar.h"
#include "ui/widget/preview/preview_geometry.h"
#include "ui/widget/resource/resource_mime_data.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_pts_change.h"

namespace cutloom {
namespace {

constexpr double kBackground = 0.196;
// In milliseconds, so a still counts as five seconds long when dropResource looks for a track.
constexpr std::int64_t kStillDuration = 5000;

EditTrackType trackTypeOfMaterial(EditMaterialType type) {
    switch (type) {
        case EditMaterialType::video:
            return EditTrackType::video;
        case EditMaterialType::image:
            return EditTrackType::image;
        case EditMaterialType::music:
            return EditTrackType::music;
        case EditMaterialType::subtitle:
            return EditTrackType::text;
        default:
            // dropResource adds nothing for this value, so a new material type needs a case here
            // before it can be dropped.
            return EditTrackType::unknow;
    }
}

bool acceptsDrag(const QMimeData* data) {
    const std::shared_ptr<DraggableEditResource> resource = ResourceMimeData::resourceOf(data);
    // Drag enter, drag move and drop all ask this, so the cursor's feedback and the drop agree.
    // Data without a resource and transitions are refused.
    return resource && !dynamic_cast<const TransitionData*>(resource.get());
}

// Gives a texture of the channel back; it holds the channel's client, so the canvas may be gone.
embedder::Task<void> unregisterTexture(std::shared_ptr<nimbic::NimbicPlatform> textures, std::int64_t id) {
    // The callers detach this task, so nobody would be there to receive the exception.
    try {
        co_await textures->unregisterTexture(id);
    } catch (const std::exception& error) {
        qDebug() << "platform exception" << error.what();
    }
}

}  // namespace

PreviewWidget::PreviewWidget(EditorContext& editor, Services services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(std::move(services)) {
    setObjectName(QStringLiteral("previewCanvas"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("previewArea"));
    // Without tracking Qt sends mouse moves only while a button is held, and hovering would find
    // no handles.
    area_->setMouseTracking(true);
    area_->setAcceptDrops(true);
    area_->setAttribute(Qt::WA_Hover, false);
    area_->installEventFilter(this);
    column->addWidget(area_, 1);
    // Without a registrar there is no texture widget, which is why each later use tests the
    // pointer.
    if (services_.registrar) {
        textureWidget_ = new embedder::TextureWidget(*services_.registrar, area_);
        // The pointer layer lies above: the texture only shows.
        textureWidget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    PlayerToolbar::Options toolbar;
    toolbar.zoomValue = zoomValue_;
    toolbar.zoomMin = preview::kZoomMin;
    toolbar.zoomMax = preview::kZoomMax;
    // The slider's value takes the same path as the wheel's: clamped, applied to the view and
    // handed back to the toolbar.
    toolbar.onZoomChanged = [this](double value) { setZoomValue(value); };
    toolbar_ = new PlayerToolbar(editor_, services_.playback, toolbar, intl::S::of(&editor_.window()), this);
    toolbar_->installEventFilter(this);  // the wheel over the toolbar zooms too
    column->addWidget(toolbar_);

    PreviewPointer::Hooks hooks;
    // Looked up at each call, because the view is made later than the pointer rules and may never
    // come.
    hooks.view = [this] { return view(); };
    hooks.notifyRealTime = [this] { notifyRealTime(); };
    hooks.setCursor = [this](PreviewPointer::Cursor cursor) { setPointerCursor(cursor); };
    hooks.showMenu = [this](nimbic::Offset at, const std::shared_ptr<EditSlice>& slice) {
        showContextMenu(area_->mapToGlobal(QPointF(at.x, at.y)).toPoint(), slice);
    };
    pointer_ = std::make_unique<PreviewPointer>(editor_.project(), editor_.viewport(), std::move(hooks));

    EditProject& project = editor_.project();
    // The view, once made, gets this scene; watchScene compares against these two values.
    scene_ = &project.gsScene();
    sceneHandle_ = scene_->handle();
    connect(&project, &EditProject::changed, this, &PreviewWidget::watchScene);
    connect(&project.previewNotifier(), &TrackUpdateNotifier::changed, this, &PreviewWidget::onShouldUpdate);
    // Last, when the toolbar and the pointer rules exist.
    initPlatformState().detach();
}

PreviewWidget::~PreviewWidget() {
    delete menu_.data();
    // The texture widget lets go of the texture before the view that draws into it is taken down.
    if (textureWidget_) textureWidget_->setTextureId(0);
    if (view_) {
        view_->detach();
        view_->destroy();
        view_.reset();
    }
    // The view is gone first: the bridge it presented into may go now. Not awaited.
    if (textureId_ && *textureId_ != 0 && services_.textures)
        unregisterTexture(services_.textures, *textureId_).detach();
}

void PreviewWidget::notifyRealTime() const {
    if (services_.notifyRealTime) services_.notifyRealTime();
}

embedder::Task<void> PreviewWidget::initPlatformState() {
    if (!services_.textures) co_return;
    // The widget may be destroyed while the coroutine waits, so members may be touched after a
    // co_await only if this token still holds.
    const embedder::LifetimeToken alive = lifetime_.token();
    // Held by the frame: a canvas that goes before the answer still owes the channel its texture.
    const std::shared_ptr<nimbic::NimbicPlatform> textures = services_.textures;
    std::optional<std::int64_t> id;
    try {
        id = co_await textures->registerTexture();
    } catch (const std::exception& error) {
        if (!alive) co_return;
        qDebug() << "platform exception" << error.what();
        co_return;
    }
    if (!alive) {
        // An id of 0 or none leaves nothing to give back.
        if (id && *id != 0) unregisterTexture(textures, *id).detach();
        co_return;
    }
    if (!id) co_return;
    textureId_ = id;
    if (textureWidget_) textureWidget_->setTextureId(*id);
    // A resize that came before the id only stored its size, so the view is made here. If the area
    // is still empty, its next resize does it.
    if (area_->width() > 0 && area_->height() > 0) resetGsView(area_->width(), area_->height()).detach();
}

embedder::Task<void> PreviewWidget::resetGsView(double width, double height) {
    // Stored before any early return: if the area grows from 800 x 600 to 1000 x 700 while the
    // bridge is awaited, the view is created at 1000 x 700.
    areaSize_ = {width, height};
    if (!textureId_) co_return;
    if (view_) {
        view_->setSize(areaSize_);
        co_return;
    }
    // Without this a second resize during the wait would make a second view on the same texture.
    if (creatingView_) co_return;  // the view being made takes the newest size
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
    // Cleared after a failure too, so the next resize can try again.
    creatingView_ = false;
    if (!bridge) co_return;
    nimbic::GsView made =
        nimbic::GsView::create(static_cast<std::uint32_t>(std::lround(areaSize_.width)),
                               static_cast<std::uint32_t>(std::lround(areaSize_.height)), *bridge);
    // Handle 0 means that no view was made; view_ stays empty and a later resize tries again.
    if (made.handle() == 0) co_return;
    view_ = std::move(made);
    view_->setBackgroundColor(kBackground, kBackground, kBackground);
    view_->present();
    view_->attach();
    // Scene and zoom changes made before this point found no view and did nothing, so the current
    // values are applied now.
    onSceneChanged();
    updatePreviewUserScale();
}

void PreviewWidget::watchScene() {
    const nimbic::GsScene& scene = editor_.project().gsScene();
    // Both are compared, because a scene object can stay at the same address and yet stand for
    // another core scene. The project's changed signal can come for other reasons, and those end
    // here.
    if (&scene == scene_ && scene.handle() == sceneHandle_) return;
    scene_ = &scene;
    sceneHandle_ = scene.handle();
    onSceneChanged();
}

void PreviewWidget::onSceneChanged() {
    if (view_) view_->setScene(scene_);
}

void PreviewWidget::updatePreviewUserScale() {
    // The zoom value is an amount of zooming out: 0.7 gives a scale of 0.3, and -0.3 gives 1.3.
    if (view_) view_->userScale(1 - zoomValue_);
}

void PreviewWidget::setZoomValue(double zoom) {
    zoomValue_ = std::clamp(zoom, preview::kZoomMin, preview::kZoomMax);
    updatePreviewUserScale();
    // Given the clamped value, so the toolbar shows what the view really uses.
    toolbar_->setZoomValue(zoomValue_);
}

void PreviewWidget::onWheel(int angleDeltaY) {
    // Qt's negative vertical delta is the wheel turned towards the user: the picture gets smaller.
    const int towardsUser = angleDeltaY < 0 ? 1 : (angleDeltaY > 0 ? -1 : 0);
    // A purely horizontal wheel movement has a vertical delta of 0 and changes nothing.
    if (towardsUser == 0) return;
    setZoomValue(preview::zoomAfterWheel(zoomValue_, towardsUser));
}

void PreviewWidget::setPointerCursor(PreviewPointer::Cursor cursor) {
    switch (cursor) {
        case PreviewPointer::Cursor::Precise:
            area_->setCursor(Qt::CrossCursor);
            break;
        case PreviewPointer::Cursor::Move:
            area_->setCursor(Qt::SizeAllCursor);
            break;
        case PreviewPointer::Cursor::Default:
            area_->unsetCursor();
            break;
    }
}

bool PreviewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toolbar_ && event->type() == QEvent::Wheel) {
        onWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Handled here, so the toolbar itself does not see the wheel event.
        return true;
    }
    if (watched == area_) return canvasEvent(event);
    return QWidget::eventFilter(watched, event);
}

bool PreviewWidget::canvasEvent(QEvent* event) {
    const auto at = [](const QMouseEvent* mouse) {
        return nimbic::Offset{mouse->position().x(), mouse->position().y()};
    };
    switch (event->type()) {
        case QEvent::Resize: {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            // The texture widget is in no layout, so its size has to follow the area by hand.
            if (textureWidget_) textureWidget_->setGeometry(0, 0, size.width(), size.height());
            resetGsView(size.width(), size.height()).detach();
            // False lets the area go on with its own handling of the resize.
            return false;
        }
        case QEvent::Enter:
            notifyRealTime();
            return false;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Since any held button leads to move, hover cannot replace the handle in the middle
            // of a gesture. PreviewPointer ignores moves that no primary press began.
            if (mouse->buttons() == Qt::NoButton)
                pointer_->hover(at(mouse));
            else
                pointer_->move(at(mouse));
            return true;
        }
        // Qt turns the second press of a quick pair into a double-click event; the canvas tells double clicks
        // apart itself, so both are presses.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Compares the whole set of held buttons, so left and right together count as Other.
            const PreviewPointer::Button buttons =
                mouse->buttons() == Qt::LeftButton    ? PreviewPointer::Button::Primary
                : mouse->buttons() == Qt::RightButton ? PreviewPointer::Button::Secondary
                                                      : PreviewPointer::Button::Other;
            pointer_->press(at(mouse), buttons);
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Sent for whichever button went up; PreviewPointer decides from its own flags what
            // the release ends.
            pointer_->release(at(static_cast<QMouseEvent*>(event)));
            return true;
        case QEvent::Wheel:
            onWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
            auto* drag = static_cast<QDropEvent*>(event);
            if (acceptsDrag(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!acceptsDrag(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            // The drag's source sees the drop as accepted even if dropResource then finds nothing
            // to add.
            drop->acceptProposedAction();
            dropResource(ResourceMimeData::resourceOf(drop->mimeData()));
            return true;
        }
        default:
            return false;
    }
}

void PreviewWidget::onShouldUpdate() {
    for (const std::shared_ptr<EditTrack>& track : editor_.project().getTypeTracks(EditTrackType::text)) {
        for (const std::shared_ptr<EditSlice>& slice : track->slices()) {
            auto* text = dynamic_cast<EditTextSlice*>(slice.get());
            // Slices whose image is being updated are skipped, so repeated notifications do not
            // start a second update on top of the first.
            if (!text || !text->gsItem() || text->updating()) continue;
            const nimbic::Size measured =
                EditTextSlice::measureSize(text->contextText(), text->fontFamily(), text->italic(),
                                           text->fontSize() * EditTextSlice::kDensity);
            const double tw = std::round(measured.width);
            const double th = std::round(measured.height);
            const nimbic::Size size = text->gsItem()->size();
            const double iw = std::round(size.width);
            const double ih = std::round(size.height);
            const nimbic::Size origin = text->originSize();
            // The image is renewed only when the text fits the item's box and the box differs from
            // the image's original size. Text measuring 200 x 60 in a box of 300 x 80 with an
            // original of 200 x 60 is updated; with an original of 300 x 80 it is left alone.
            if (iw >= tw && ih >= th &&
                (iw != static_cast<std::int64_t>(origin.width) ||
                 ih != static_cast<std::int64_t>(origin.height)))
                text->updateImage().detach();
        }
    }
}

void PreviewWidget::dropResource(const std::shared_ptr<DraggableEditResource>& resource) {
    if (!resource || dynamic_cast<const TransitionData*>(resource.get())) return;
    EditProject& project = editor_.project();
    const intl::S& s = intl::S::of(&editor_.window());
    // Used only to look for a track with room; the slice gets its own length in addSliceToTrack.
    std::int64_t duration = 0;
    EditTrackType kind = EditTrackType::unknow;
    if (const auto* sticker = dynamic_cast<const StickerData*>(resource.get())) {
        kind = EditTrackType::image;
        duration = sticker->duration();
    } else if (const auto* material = dynamic_cast<const EditMaterialData*>(resource.get())) {
        const auto* image = dynamic_cast<const EditImageData*>(material);
        const auto* media = dynamic_cast<const EditMediaData*>(material);
        if (image) {
            // The message is shown before anything in the project has changed, so there is nothing
            // to take back.
            if (!image->image()) return showNoFileTips(s.image());
            duration = kStillDuration;
        } else if (media) {
            if (!media->mediaInfo() || media->mediaInfo()->duration() == 0)
                return showNoFileTips(material->type() == EditMaterialType::audio ? s.audio() : s.video());
            // Brings the media duration to the milliseconds used here: 7500000 becomes 7500.
            duration = media->mediaInfo()->duration() / 1000;
        } else {
            duration = kStillDuration;
        }
        // The first material in an empty project without a fixed size sets the scene's dimensions.
        // This has to come before the slice is added, while the project still counts as empty.
        // Sizes of 0 or less are ignored, as a negative one would turn into a huge unsigned
        // number.
        if (!project.isFixedSize() && project.isEmpty()) {
            if (material->type() == EditMaterialType::video && media && media->mediaInfo() &&
                media->mediaInfo()->width() > 0 && media->mediaInfo()->height() > 0)
                project.resetScene(static_cast<std::uint32_t>(media->mediaInfo()->width()),
                                   static_cast<std::uint32_t>(media->mediaInfo()->height()));
            else if (material->type() == EditMaterialType::image && image && image->image()->width > 0 &&
                     image->image()->height > 0)
                project.resetScene(static_cast<std::uint32_t>(image->image()->width),
                                   static_cast<std::uint32_t>(image->image()->height));
        }
        kind = trackTypeOfMaterial(material->type());
    }
    if (kind == EditTrackType::unknow) return;

    // The new slice starts at the playback cursor; where on the canvas the resource was dropped
    // plays no part.
    const std::int64_t cursor = project.previewPts();
    const std::shared_ptr<EditTrack> target = preview::getTargetTrack(project, kind, cursor, duration);
    if (!target) return;
    // Only after a track was found, so a drop that finds none keeps the selection.
    project.unSelectedAll();
    std::unique_ptr<AddSliceChange> add = project.addSliceToTrack(target, *resource);
    if (!add) return;
    const std::shared_ptr<EditSlice> slice = add->slice();
    slice->setSelected(true);
    ChangeStack::Changes changes;
    changes.push_back(std::move(add));
    // The old start has to be read into the change before setStart overwrites it, or undo would
    // have nothing to go back to.
    changes.push_back(std::make_unique<SlicePtsChange>(project, slice, slice->start(), cursor));
    slice->setStart(cursor);
    // Placed once the slice has its new start. These changes join the same group, so one undo
    // takes back the whole drop.
    for (std::unique_ptr<Change>& change : preview::placeEditSliceAtTrack(project, slice, cursor, *target))
        changes.push_back(std::move(change));
    ChangeStack::instance().addGroup(std::move(changes));
    // The end is read after placing. For a slice ending at 5000 the cursor goes to 4966, which
    // still shows the slice; at 5000 it would already be over.
    project.setPreviewPts(preview::lastFrameCursor(slice->end()));
    project.updateDuration();
}

void PreviewWidget::showNoFileTips(const QString& kind) {
    const intl::S& s = intl::S::of(&editor_.window());
    MessageDialog::Options options{QSize(300, 140), s.hint(), s.materialInvail(kind), {{s.confirm(), 0}}};
    auto* box = new MessageDialog(options, window());
    // The box deletes itself when closed, so it needs no further owner.
    box->setAttribute(Qt::WA_DeleteOnClose);
    noFileHint_ = box;
    box->open();  // the drop does not wait for it
}

void PreviewWidget::showContextMenu(const QPoint& globalPos, const std::shared_ptr<EditSlice>& slice) {
    // At most one menu exists at a time; deleting a null pointer does nothing.
    delete menu_.data();
    const intl::S& s = intl::S::of(&editor_.window());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QFont font = menu->font();
    font.setPixelSize(12);
    menu->setFont(font);
    // The pointer rules can hand over a slice that is not selected; its menu then opens with all
    // entries disabled.
    const bool enabled = slice->selected();
    const auto entry = [&](const char* value, const QString& text, auto action) {
        QAction* item = menu->addAction(text);
        item->setData(QLatin1String(value));
        item->setEnabled(enabled);
        // The action is copied into the connection and holds its own reference to the slice, so
        // the slice lives as long as the menu may need it. With this widget as context, the
        // connection ends when the widget goes.
        connect(item, &QAction::triggered, this, action);
    };
    EditProject& project = editor_.project();
    entry("item1", s.edit(), [this, slice] { editor_.viewport().setEditingSlice(slice); });
    entry("item2", s.upLevel(), [&project, slice] {
        std::vector<std::unique_ptr<Change>> changes = project.moveToPrevious(slice);
        // An empty result means there was nothing to move, and no empty step goes on the undo
        // stack.
        if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
    });
    entry("item3", s.downLevel(), [&project, slice] {
        std::vector<std::unique_ptr<Change>> changes = project.moveToNext(slice);
        if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
    });
    entry("item4", s.delete_(), [this, slice] { deleteSelectedSlice(slice); });
    menu_ = menu;
    menu->popup(globalPos);
}

void PreviewWidget::deleteSelectedSlice(const std::shared_ptr<EditSlice>& slice) {
    // The slice only decides whether a question comes first; what gets removed is the whole
    // selection.
    if (!editor_.aiSubtitles().containSlice(*slice)) return removeSelectedSlices();
    const intl::S& s = intl::S::of(&editor_.window());
    MessageDialog::Options options{
        QSize(340, 150), s.hint(), s.delete_recognition(), {{s.confirm(), 1}, {s.cancel(), 0}}};
    auto* box = new MessageDialog(options, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    deleteQuestion_ = box;
    connect(box, &MessageDialog::answered, this, [this](std::optional<int> answer) {
        // Closing the box without an answer gives an empty optional, which does not equal 1, so
        // nothing is removed. The selection is read now, not when the question was asked.
        if (answer == 1) removeSelectedSlices();
    });
    box->open();
}

void PreviewWidget::removeSelectedSlices() {
    EditProject& project = editor_.project();
    std::vector<std::shared_ptr<EditSlice>> selected;
    for (const std::shared_ptr<EditTrack>& track : project.tracks()) {
        // Selected slices on folded tracks stay.
        if (track->folded()) continue;
        // Gathered into a list first, so that removals cannot disturb this walk over the tracks.
        // Selected transitions are left out and go only along with a neighbour.
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            if (slice->selected() && slice->type() != EditSliceType::transition) selected.push_back(slice);
    }
    // Two removed neighbours both name the transition between them: it is removed (and restored) once.
    std::vector<const EditTransitionSlice*> transitions;
    ChangeStack::Changes changes;
    for (const std::shared_ptr<EditSlice>& slice : selected) {
        for (std::unique_ptr<Change>& change : project.removeSlice(slice)) {
            if (const auto* removal = dynamic_cast<const RemoveTransitionChange*>(change.get())) {
                const EditTransitionSlice* transition = removal->transition().get();
                // If A and B with transition T between them are both selected, removing A yields
                // T's removal and removing B names T again; that second change is dropped.
                if (std::find(transitions.begin(), transitions.end(), transition) != transitions.end())
                    continue;
                transitions.push_back(transition);
            }
            changes.push_back(std::move(change));
        }
    }
    // One group, so a single undo restores every removed slice; with nothing selected no step is
    // added.
    if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
}

}  // namespace cutloom
