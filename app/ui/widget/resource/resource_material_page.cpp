/*
 * Builds the material page and routes its input: picks and drops go to the importer, deletions to
 * the resource model and the undo stack, zoom to the tile list. The model's changed signal leads
 * to refreshList, which brings the tiles in line with the model and drops vanished materials from
 * the selection. Code here that clears the selection repaints the list afterwards. The import
 * coroutines put what they need into locals before they first wait, because the page may be
 * destroyed in the meantime.
 */
#include "ui/widget/resource/resource_material_page.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app_config/local_path.h"
#include "asset_bundle.h"
#include "l10n.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/resource/last_picked_directory.h"
#include "ui/widget/resource/material_importer.h"
#include "ui/widget/resource/material_list.h"
#include "ui/widget/resource/page_look.h"
#include "ui/widget/resource/toolbar_button.h"
#include "undo/change_stack.h"
#include "undo/remove_material_change.h"

namespace cutloom {
namespace {

constexpr double kZoomBase = 1.2;
constexpr QRgb kCurrentEntry = 0xff429fff;
constexpr QRgb kFaceGround = 0xfff0f0f0;
constexpr QRgb kFaceHovered = 0xffdddddd;

// Asks the bundle first, so an absent asset gives a null image; paintEntry skips null images and
// still draws the text.
QImage iconImage(const QString& path) {
    return AssetBundle::contains(path) ? AssetBundle::image(path) : QImage();
}

void paintEntry(QPainter& painter, const QRect& row, EditMaterialType kind, const QString& text, QColor ink,
                QColor ground, bool arrow) {
    painter.fillRect(row, ground);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage icon = iconImage(ResourceMaterialPage::filterIcon(kind));
    // In a row 28 px high starting at 0, center().y() is 13, so the icon starts at 6 and leaves 6
    // px above and below.
    const QRect iconRect(row.left() + 8, row.center().y() - 7, 16, 16);
    if (!icon.isNull()) painter.drawImage(iconRect, icon);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(ink);
    // The arrow takes room from the text. In a 90 px row starting at 0, right is 67 with the arrow
    // and the icon ends at 23, so the text gets 38 px from x 29; without the arrow it gets 56.
    const int right = arrow ? row.right() - 22 : row.right() - 4;
    painter.drawText(QRect(iconRect.right() + 6, row.top(), right - iconRect.right() - 6, row.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    if (arrow) {
        const QImage down = iconImage(QStringLiteral("assets/images/xiala.png"));
        if (!down.isNull()) painter.drawImage(QRect(row.right() - 20, row.center().y() - 7, 14, 14), down);
    }
}

bool isProjectFile(const QString& path) {
    // Letter case as written: "A.CLW2" is offered to the importer, which skips it.
    return path.endsWith(QStringLiteral(".clw")) || path.endsWith(QStringLiteral(".clw2"));
}

}  // namespace

// The entries carry no point, because the default file dialog puts "*." before each of them.
const QStringList& ResourceMaterialPage::pickExtensions() {
    static const QStringList extensions = {
        QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("wma"), QStringLiteral("m4a"),
        QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("rmvb"),
        QStringLiteral("rm"),  QStringLiteral("wmv"), QStringLiteral("flv"), QStringLiteral("mpg"),
        QStringLiteral("mov"), QStringLiteral("3gp"), QStringLiteral("gif"), QStringLiteral("ts")};
    return extensions;
}

const QList<EditMaterialType>& ResourceMaterialPage::filterKinds() {
    // Recordings (audio) have an entry look but are not offered.
    static const QList<EditMaterialType> kinds = {EditMaterialType::none, EditMaterialType::video,
                                                  EditMaterialType::image, EditMaterialType::music,
                                                  EditMaterialType::subtitle};
    return kinds;
}

// The added pixel does not scale with the zoom: factor 1 gives 95 by 75, factor 1.2 gives 113.8 by
// 89.8.
QSizeF ResourceMaterialPage::cellSizeFor(double factor) {
    return QSizeF(94 * factor + 1, 74 * factor + 1);
}

// Gives empty text when no translations are found for the context, so that painting an entry then
// still works and shows its icon alone.
QString ResourceMaterialPage::filterText(EditMaterialType kind, QObject* context) {
    const intl::S* s = intl::S::maybeOf(context);
    if (s == nullptr) return {};
    switch (kind) {
        case EditMaterialType::none:
            return s->allLabel();
        case EditMaterialType::video:
            return s->video();
        case EditMaterialType::image:
            return s->image();
        case EditMaterialType::music:
            return s->music();
        case EditMaterialType::audio:
            return s->recording();
        case EditMaterialType::subtitle:
            return s->subtitle();
    }
    return {};
}

QString ResourceMaterialPage::filterIcon(EditMaterialType kind) {
    switch (kind) {
        case EditMaterialType::none:
            return QStringLiteral("assets/images/resource/material_all.png");
        case EditMaterialType::video:
            return QStringLiteral("assets/images/resource/material_video.png");
        case EditMaterialType::image:
            return QStringLiteral("assets/images/resource/material_image.png");
        case EditMaterialType::music:
            return QStringLiteral("assets/images/resource/material_audio.png");
        case EditMaterialType::audio:
            return QStringLiteral("assets/images/resource/material_mic.png");
        case EditMaterialType::subtitle:
            return QStringLiteral("assets/images/resource/material_text.png");
    }
    return {};
}

// The order matters: the toolbar, the scroll area and the list must all exist before refreshList
// runs, since it dereferences both filter_ and list_.
ResourceMaterialPage::ResourceMaterialPage(EditorContext& editor, ResourceServices services, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      services_(services.withDefaults()),
      importer_(MaterialImporter::of(editor.resources())) {
    setObjectName(QStringLiteral("materialPage"));
    useWhiteGround(this);
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("materialArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is made without a parent; setWidget below hands it to the scroll area, which then
    // owns it. Its callback leads to the same question as the Delete button.
    list_ = new MaterialList(selection_, [this] { askDelete(); });
    list_->setCellSize(cellSizeFor(zoomFactor_));
    area_->setWidget(list_);
    // Wheel events that the list leaves unhandled come up to the viewport. A filter installed last
    // runs first, so this one can take them before the scroll area scrolls.
    area_->viewport()->installEventFilter(this);
    column->addWidget(area_, 1);

    connect(&editor_.resources(), &ResourceModel::changed, this, &ResourceMaterialPage::refreshList);
    // The signal reports only later changes, so this call puts in the materials the model already
    // holds.
    refreshList();
}

ResourceMaterialPage::~ResourceMaterialPage() = default;

bool ResourceMaterialPage::isLoading() const {
    return importer_.isLoading();
}

// The button texts are read once, here, while the filter box looks its texts up at each paint.
QWidget* ResourceMaterialPage::buildToolbar() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("materialToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    add_ = new ToolbarButton(QStringLiteral("assets/images/resource/material_add.png"), s.resAdd(), bar);
    add_->setObjectName(QStringLiteral("materialAdd"));
    delete_ =
        new ToolbarButton(QStringLiteral("assets/images/resource/material_delete.png"), s.delete_(), bar);
    delete_->setObjectName(QStringLiteral("materialDelete"));
    // A click handler cannot wait for a coroutine, so the task is detached and runs on by itself.
    connect(add_, &QAbstractButton::clicked, this, [this] { pickMaterial().detach(); });
    connect(delete_, &QAbstractButton::clicked, this, &ResourceMaterialPage::askDelete);
    row->addWidget(add_);
    row->addWidget(delete_);
    row->addStretch(1);

    CustomSlider::Options zoom;
    zoom.value = zoomStep_;
    zoom.minimum = kMinimumZoomStep;
    zoom.maximum = kMaximumZoomStep;
    // 3 - (-3) gives 6 divisions, one for each whole zoom step.
    zoom.divisions = kMaximumZoomStep - kMinimumZoomStep;
    slider_ = new CustomSlider(zoom, bar);
    slider_->setObjectName(QStringLiteral("materialZoom"));
    slider_->setFixedWidth(80);
    slider_->installEventFilter(this);
    connect(slider_, &CustomSlider::valueChanged, this, &ResourceMaterialPage::setZoomStep);
    row->addWidget(slider_);

    CustomComboBox<EditMaterialType>::Options filter;
    filter.items = filterKinds();
    filter.itemHeight = 28;
    filter.faceSize = QSize(90, 28);
    // The face reads the filter from the model at each paint and keeps no copy, so a filter set
    // elsewhere shows once the box is repainted; refreshList asks for that repaint.
    filter.paintFace = [this](QPainter& painter, const QRect& face, bool highlighted) {
        const EditMaterialType kind = editor_.resources().filter();
        paintEntry(painter, face, kind, filterText(kind, this), QColor(0x33, 0x33, 0x33),
                   QColor::fromRgba(highlighted ? kFaceHovered : kFaceGround), true);
    };
    filter.paintItem = [this](QPainter& painter, const QRect& row, const EditMaterialType& kind,
                              bool hovered) {
        // The current kind keeps its blue ground while hovered; the hover colour is for the other
        // rows.
        const bool current = kind == editor_.resources().filter();
        const QColor ground = current ? QColor::fromRgba(kCurrentEntry)
                                      : QColor::fromRgba(hovered ? kFaceHovered : kFaceGround);
        paintEntry(painter, row, kind, filterText(kind, this), current ? Qt::white : Qt::black, ground,
                   false);
    };
    filter.onChange = [this](const EditMaterialType& kind) { chooseFilter(kind); };
    filter_ = new CustomComboBox<EditMaterialType>(std::move(filter), bar);
    filter_->setObjectName(QStringLiteral("materialFilter"));
    filter_->setFixedSize(90, 28);
    row->addWidget(filter_);
    return bar;
}

// Pruning the selection comes before the list is handed over, because shown is moved from there
// and could no longer be searched.
void ResourceMaterialPage::refreshList() {
    Materials shown = editor_.resources().materialList();
    // A material that left the list (an undone import, a deletion elsewhere) leaves the selection too.
    std::erase_if(selection_, [&shown](const std::shared_ptr<EditMaterialData>& material) {
        return std::find(shown.begin(), shown.end(), material) == shown.end();
    });
    // The vectors compare by pointer, so a change inside a material leaves them equal: the tiles
    // are then only repainted, not set anew. A different order counts as a change.
    if (shown != list_->materials()) list_->setMaterials(std::move(shown));
    filter_->update();
    list_->update();
}

// The selection is emptied first, so a refresh set off by the filter change already finds it
// empty. Choosing the current kind again clears it too.
void ResourceMaterialPage::chooseFilter(EditMaterialType kind) {
    selection_.clear();
    editor_.resources().setFilter(kind);
    list_->update();
}

void ResourceMaterialPage::setZoomStep(double step) {
    zoomStep_ =
        std::clamp(step, static_cast<double>(kMinimumZoomStep), static_cast<double>(kMaximumZoomStep));
    zoomFactor_ = std::pow(kZoomBase, zoomStep_);
    // The slider's own valueChanged leads here as well; without this check, its value would be
    // written straight back to it.
    if (slider_->value() != zoomStep_) slider_->setValue(zoomStep_);
    list_->setCellSize(cellSizeFor(zoomFactor_));
}

// Only the sign of the delta counts: -120 and -360 both go down one step. Zero, as from a sideways
// scroll, changes nothing, and at step 3 a further step up is clamped away.
void ResourceMaterialPage::wheelStep(int deltaY) {
    if (deltaY == 0) return;
    // Towards the user (a negative delta in the toolkit) makes the tiles smaller.
    setZoomStep(zoomStep_ + (deltaY < 0 ? -1 : 1));
}

// Returning true consumes the event: the slider's own wheel handling never sees it, and the tiles
// do not scroll while they zoom. Without the Control flag, a wheel over the tiles falls through
// and scrolls as usual.
bool ResourceMaterialPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (watched == slider_) {
            wheelStep(wheel->angleDelta().y());
            return true;
        }
        if (watched == area_->viewport() && editor_.viewport().isCtrlPressed()) {
            wheelStep(wheel->angleDelta().y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The loading check comes before the dialog, so nobody picks files for an import that would be
// turned away. After the first co_await the code uses locals alone; touching a member there would
// break once the page is gone.
embedder::Task<void> ResourceMaterialPage::pickMaterial() {
    if (importer_.isLoading()) {
        MaterialImporter::showLoadingHint(&editor_.window());
        co_return;
    }
    // The page may go while the dialog or the host is awaited; the import goes on without it.
    MaterialImporter& importer = importer_;
    const ResourceServices services = services_;
    const QPointer<QWidget> window = &editor_.window();
    const QStringList extensions = pickExtensions();
    const QString folder = LastPickedDirectory::get();
    const QStringList picked =
        co_await services.pickFiles(window, ResourceServices::Pick::SeveralFiles, extensions, folder);
    if (picked.isEmpty()) co_return;
    QStringList kept;
    for (const QString& path : picked) {
        if (path.isEmpty()) continue;
        kept.append(path);
        // Each path is handed to the host and waited for in turn, so the import starts only after
        // the last bookmark call has ended.
        co_await services.bookmark(path);
    }
    // The next dialog's folder follows the first usable path; a cancelled pick has returned above
    // and leaves the remembered folder alone.
    if (!kept.isEmpty()) LastPickedDirectory::setFromFile(kept.first());
    co_await importer.addMaterial(kept, window);
}

// The paths come by value so that the coroutine owns them: dropPaths detaches the task, and its
// own list may be gone before the import ends.
embedder::Task<void> ResourceMaterialPage::addMaterial(QStringList paths) {
    MaterialImporter& importer = importer_;
    const QPointer<QWidget> window = &editor_.window();
    co_await importer.addMaterial(std::move(paths), window);
}

// The loading check covers project files too, so none is opened during an import. A project file
// dropped together with others goes to the importer with them. With loadWorks empty, a single
// project file is taken and nothing happens.
void ResourceMaterialPage::dropPaths(const QStringList& paths) {
    if (importer_.isLoading()) {
        MaterialImporter::showLoadingHint(&editor_.window());
        return;
    }
    if (paths.size() == 1 && isProjectFile(paths.first())) {
        if (services_.loadWorks) services_.loadWorks(editor_, paths.first()).detach();
        return;
    }
    addMaterial(paths).detach();
}

// Any urls are accepted at this stage, web links included; dropEvent picks out the local files. A
// drag of our own resources carries only its private format, so it is not accepted here.
void ResourceMaterialPage::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ResourceMaterialPage::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ResourceMaterialPage::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.append(localPathOfUrl(url));
    // A drop without local files is left unaccepted and starts nothing.
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    dropPaths(paths);
}

// The question belongs to the editor window and can outlive the page. With the page as the
// connection's context, a late answer then reaches nobody. open() returns at once, so the removal
// runs from the answer and takes the selection as it is by then, while the text gives the count at
// the time of asking.
void ResourceMaterialPage::askDelete() {
    if (selection_.empty()) return;
    const intl::S& s = intl::S::of(&editor_.window());
    auto* box =
        new MessageDialog(MessageDialog::Options{QSize(320, 140),
                                                 s.hint(),
                                                 s.resAskDelete(static_cast<qint64>(selection_.size())),
                                                 {{s.trackOk(), 1}, {s.cancel(), 2}}},
                          &editor_.window());
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &MessageDialog::answered, this, [this](std::optional<int> answer) {
        // An empty answer compares unequal to 1, so only the OK button deletes.
        if (answer == 1) removeSelectedMaterial();
    });
    box->open();
}

// The removals are moved one by one, since a vector of RemoveMaterialChange pointers does not
// convert to the stack's own list type. They enter as a single group, which is undone in one go;
// when nothing was removed no group is added, so no blank undo step appears.
void ResourceMaterialPage::removeSelectedMaterial() {
    std::vector<std::unique_ptr<RemoveMaterialChange>> removals =
        editor_.resources().removeMaterials(selection_);
    ChangeStack::Changes changes;
    for (std::unique_ptr<RemoveMaterialChange>& change : removals)
        changes.push_back(std::move(change));
    selection_.clear();
    if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
    list_->update();
}

}  // namespace cutloom
