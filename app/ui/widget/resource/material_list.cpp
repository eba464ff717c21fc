/*
 * Lays out, paints and handles input for a wrapping grid of material tiles. Painting, hit testing,
 * tooltips and drags share the geometry of tileRect, and heightForWidth uses the same column
 * count. A left press only records where it happened; then either a move turns it into a drag or
 * the release turns it into a click, and both edit the page's selection list in place and emit
 * selectionChanged. Pictures are cached per material, and an application-wide event filter tracks
 * the Control key.
 */
#include "ui/widget/resource/material_list.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "asset_bundle.h"
#include "l10n.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/subtitle_data.h"
#include "ui/widget/resource/front_elision.h"
#include "ui/widget/resource/page_look.h"
#include "ui/widget/resource/resource_drag.h"

namespace cutloom {
namespace {

constexpr QRgb kSelectedFrame = 0xfff5a623;
constexpr QRgb kHoveredFrame = 0xffc0c0c0;
constexpr QRgb kSubtitleGround = 0xffeeeeee;
constexpr double kFrame = 2;
constexpr int kEmptyPictureHeight = 116;

// Gives a null image when the bundle lacks the file, so an absent asset leaves a blank spot.
QImage assetImage(const char* path) {
    const QString name = QString::fromLatin1(path);
    return AssetBundle::contains(name) ? AssetBundle::image(name) : QImage();
}

QFont pixelFont(const QFont& base, int pixels) {
    QFont font(base);
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

// The selection is held by reference and must outlive the widget. The delete callback may be empty
// and is tested before each call.
MaterialList::MaterialList(Materials& selection, std::function<void()> deleteSelection, QWidget* parent)
    : QWidget(parent),
      selection_(selection),
      deleteSelection_(std::move(deleteSelection)),
      noThumbnail_(assetImage("assets/images/resource/thumbnail_none.png")),
      emptyPicture_(assetImage("assets/images/resource/material_none.png")) {
    setObjectName(QStringLiteral("materialList"));
    // Without tracking, moves arrive only while a button is down and the hover frame would not
    // follow the pointer.
    setMouseTracking(true);
    // Backspace reaches keyPressEvent only while the list has the focus, which a click or Tab can
    // give it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The Control tracker: sees every key of the application, consumes none.
    qApp->installEventFilter(this);
}

MaterialList::~MaterialList() {
    qApp->removeEventFilter(this);
    // A menu that was closed has deleted itself; the QPointer is then null and the delete does
    // nothing.
    delete menu_.data();
}

QString MaterialList::nameOf(const EditMaterialData& material) {
    if (const auto* subtitle = dynamic_cast<const SubtitleData*>(&material)) return subtitle->name();
    return QFileInfo(material.path()).fileName();
}

QImage MaterialList::pictureOf(const EditMaterialData& material) const {
    const auto found = pictures_.find(&material);
    if (found != pictures_.end() && !found->second.isNull()) return found->second;
    const QImage decoded = QImage::fromData(material.thumbnail());
    return decoded.isNull() ? noThumbnail_ : decoded;
}

// Going from {A, B} to {B, C} keeps B's picture, decodes C's and drops A's. The selection is left
// alone.
void MaterialList::setMaterials(Materials materials) {
    std::unordered_map<const EditMaterialData*, QImage> pictures;
    for (const std::shared_ptr<EditMaterialData>& material : materials) {
        // The old list still owns its materials here, so a known address is the same material and
        // not a new one at a reused address.
        const auto known = pictures_.find(material.get());
        pictures[material.get()] =
            known != pictures_.end() ? known->second : QImage::fromData(material->thumbnail());
    }
    materials_ = std::move(materials);
    pictures_ = std::move(pictures);
    if (hovered_ >= static_cast<int>(materials_.size())) hovered_ = -1;
    // The index belonged to the old list. With -1, a press under way can neither drag nor click a
    // tile of the new one.
    pressedIndex_ = -1;
    updateHeight();
    update();
}

void MaterialList::setCellSize(QSizeF cell) {
    cell_ = cell;
    updateHeight();
    update();
}

// n tiles need n * cell + (n - 1) * spacing, hence the spacing added on both sides of the
// division. Width 300 with 95 px cells gives floor(288 / 103) = 2 columns. At least one column is
// kept, which the divisions by the column count rely on.
MaterialList::Layout MaterialList::layoutFor(int width) const {
    Layout layout;
    const double room = width - 2 * kMargin;
    layout.columns =
        std::max(1, static_cast<int>(std::floor((room + kSpacing) / (cell_.width() + kSpacing))));
    return layout;
}

// With two columns of 95 x 75 cells, index 3 is row 1, column 1, at x = 10 + 103 = 113 and y = 10
// + 87 = 97. The index is not checked against the list.
QRectF MaterialList::tileRect(int index) const {
    const Layout layout = layoutFor(width());
    const int row = index / layout.columns;
    const int column = index % layout.columns;
    return QRectF(kMargin + column * (cell_.width() + kSpacing),
                  layout.top + row * (cell_.height() + kRunSpacing), cell_.width(), cell_.height());
}

// Points in the margins and in the gaps between tiles give -1, which callers take as no tile.
int MaterialList::indexAt(QPointF point) const {
    for (int i = 0; i < static_cast<int>(materials_.size()); ++i)
        if (tileRect(i).contains(point)) return i;
    return -1;
}

// Rounds the rows up: five tiles in two columns make three rows, 10 + 3 * 75 + 2 * 12 + 10 = 269.
// An empty list asks for no height.
int MaterialList::heightForWidth(int width) const {
    if (materials_.empty()) return 0;
    const Layout layout = layoutFor(width);
    const int count = static_cast<int>(materials_.size());
    const int rows = (count + layout.columns - 1) / layout.columns;
    return static_cast<int>(
        std::ceil(layout.top + rows * cell_.height() + (rows - 1) * kRunSpacing + kMargin));
}

QSize MaterialList::sizeHint() const {
    return QSize(300, heightForWidth(300));
}

// Has to run after a change of width, cell size or list, since each can change the number or
// height of the rows.
void MaterialList::updateHeight() {
    setMinimumHeight(heightForWidth(width()));
}

void MaterialList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateHeight();
}

// Takes the focus on the first show only, so Backspace works without a click; later shows leave
// the focus where it is.
void MaterialList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    setFocus(Qt::OtherFocusReason);
}

QString MaterialList::shownName(int index) const {
    if (index < 0 || index >= static_cast<int>(materials_.size())) return {};
    // The same font as paintTile draws the name in; another one would cut the name at the wrong
    // width.
    const QFontMetricsF metrics(pixelFont(font(), kNamePixelSize));
    return frontElidedName(nameOf(*materials_[index]), metrics, cell_.width());
}

// Compares by identity, so two materials with the same path are told apart.
bool MaterialList::selected(const EditMaterialData* material) const {
    return std::any_of(selection_.begin(), selection_.end(),
                       [material](const auto& chosen) { return chosen.get() == material; });
}

// The argument must not refer to an element of selection_, which clear() destroys. Like the other
// selection helpers it neither repaints nor signals; callers do both.
void MaterialList::selectAlone(const std::shared_ptr<EditMaterialData>& material) {
    selection_.clear();
    selection_.push_back(material);
}

void MaterialList::toggle(const std::shared_ptr<EditMaterialData>& material) {
    const auto found = std::find(selection_.begin(), selection_.end(), material);
    if (found != selection_.end())
        selection_.erase(found);
    else
        selection_.push_back(material);
}

// For drags with Control held: toggle would deselect a tile that is already selected.
void MaterialList::addToSelection(const std::shared_ptr<EditMaterialData>& material) {
    if (!selected(material.get())) selection_.push_back(material);
}

void MaterialList::setHovered(int index) {
    if (hovered_ == index) return;
    hovered_ = index;
    update();
}

void MaterialList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (materials_.empty()) {
        paintEmpty(painter);
        return;
    }
    for (int i = 0; i < static_cast<int>(materials_.size()); ++i)
        paintTile(painter, i);
}

void MaterialList::paintEmpty(QPainter& painter) const {
    // An empty list has a minimum height of 0, so the parent's size is taken in as well for
    // centring.
    const QWidget* area = parentWidget() != nullptr ? parentWidget() : this;
    const QRect shown = rect().united(QRect(QPoint(0, 0), area->size()));
    // Scales to the fixed height and keeps the proportions: 300 x 200 becomes 300 * 116 / 200 =
    // 174 wide.
    const QSize pictureSize =
        emptyPicture_.isNull()
            ? QSize()
            : QSize(emptyPicture_.width() * kEmptyPictureHeight / std::max(1, emptyPicture_.height()),
                    kEmptyPictureHeight);
    const QFont noteFont = pixelFont(font(), 12);
    const intl::S* s = intl::S::maybeOf(this);
    const QString note = s != nullptr ? s->resEmptyNote() : QString();
    const QFontMetrics metrics(noteFont);
    // Measured with the wrapping and width used for drawing below, so that the height fits the
    // wrapped note.
    const QRect noteBounds = metrics.boundingRect(QRect(0, 0, std::max(1, shown.width() - 20), 1000),
                                                  Qt::AlignHCenter | Qt::TextWordWrap, note);
    const int total = pictureSize.height() + 12 + noteBounds.height();
    // A block of 150 in a height of 400 starts 125 down; one taller than the area starts at its
    // top.
    const int top = shown.top() + std::max(0, (shown.height() - total) / 2);
    if (!emptyPicture_.isNull())
        painter.drawImage(QRect(QPoint(shown.center().x() - pictureSize.width() / 2, top), pictureSize),
                          emptyPicture_);
    painter.setFont(noteFont);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawText(QRect(10, top + pictureSize.height() + 12, shown.width() - 20, noteBounds.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, note);
}

void MaterialList::paintTile(QPainter& painter, int index) const {
    const EditMaterialData& material = *materials_[index];
    const QRectF tile = tileRect(index);
    const QFont nameFont = pixelFont(font(), kNamePixelSize);
    const double nameHeight = QFontMetricsF(nameFont).height();
    // The name line takes its height from the bottom of the tile; a cell lower than that leaves a
    // thumbnail of height 0, not a negative one.
    const QRectF thumb(tile.left(), tile.top(), tile.width(), std::max(0.0, tile.height() - nameHeight));
    const QRectF inner = thumb.adjusted(kFrame, kFrame, -kFrame, -kFrame);

    if (const auto* subtitle = dynamic_cast<const SubtitleData*>(&material)) {
        painter.fillRect(inner, QColor::fromRgba(kSubtitleGround));
        painter.setFont(pixelFont(font(), 10));
        painter.setPen(QColor::fromRgba(subtitle->style().color));
        painter.drawText(inner, Qt::AlignCenter, LanguageProvider::getSubtitleLabel());
    } else {
        // The picture is stretched to fill the rectangle, whatever its own proportions.
        painter.drawImage(inner, pictureOf(material));
    }

    // Selection wins over hover when a tile is both.
    const bool isSelected = selected(&material);
    if (isSelected || index == hovered_) {
        QPen pen(QColor::fromRgba(isSelected ? kSelectedFrame : kHoveredFrame), kFrame);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half its width puts the stroke exactly in
        // the 2 px ring around the picture.
        painter.drawRect(thumb.adjusted(kFrame / 2, kFrame / 2, -kFrame / 2, -kFrame / 2));
    }

    // The clip must be undone, or the tiles painted after this one would be cut to its name line.
    painter.save();
    const QRectF nameLine(tile.left(), thumb.bottom(), tile.width(), nameHeight);
    painter.setClipRect(nameLine);
    painter.setFont(nameFont);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(nameLine, Qt::AlignCenter | Qt::TextSingleLine, shownName(index));
    painter.restore();
}

void MaterialList::mousePressEvent(QMouseEvent* event) {
    const int index = indexAt(event->position());
    const bool control = controlHeld_ || event->modifiers().testFlag(Qt::ControlModifier);
    if (event->button() == Qt::RightButton) {
        // The menu opens at the press position although it is shown on release.
        if (index >= 0) secondaryPress_ = event->globalPosition().toPoint();
        pressedIndex_ = index;
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressing_ = true;
    pressedIndex_ = index;
    pressPosition_ = event->position();
    // The state at the press decides, so letting go of Control before the button does not change
    // the click.
    pressControl_ = control;
}

void MaterialList::mouseMoveEvent(QMouseEvent* event) {
    setHovered(indexAt(event->position()));
    if (!pressing_ || pressedIndex_ < 0 || !event->buttons().testFlag(Qt::LeftButton)) return;
    if ((event->position() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag, so that a later release is not taken as a click too.
    pressing_ = false;
    startDrag(pressedIndex_, pressPosition_);
}

void MaterialList::mouseReleaseEvent(QMouseEvent* event) {
    const int index = indexAt(event->position());
    if (event->button() == Qt::RightButton) {
        // The release must be on the tile that was pressed; sliding off it cancels the menu.
        if (index >= 0 && index == pressedIndex_) {
            selectAlone(materials_[index]);
            update();
            emit selectionChanged();
            showContextMenu(secondaryPress_);
        }
        pressedIndex_ = -1;
        return;
    }
    if (event->button() != Qt::LeftButton || !pressing_) return;
    pressing_ = false;
    if (index != pressedIndex_) return;
    // Both indexes can be -1 here, for a press and release off the tiles. With Control held that
    // changes nothing, yet selectionChanged is still emitted.
    if (index >= 0) {
        if (pressControl_)
            toggle(materials_[index]);
        else
            selectAlone(materials_[index]);
    } else if (!pressControl_) {
        selection_.clear();
    }
    setFocus(Qt::MouseFocusReason);
    update();
    emit selectionChanged();
}

// Qt sends this event in place of the second press, so a fast second click would be lost without
// the call.
void MaterialList::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is a click like the first.
    mousePressEvent(event);
}

void MaterialList::startDrag(int index, QPointF pressPosition) {
    if (index < 0 || index >= static_cast<int>(materials_.size())) return;
    // An own reference: handlers of selectionChanged may replace the list during the emit below.
    const std::shared_ptr<EditMaterialData> material = materials_[index];
    if (pressControl_)
        addToSelection(material);
    else
        selectAlone(material);
    update();
    emit selectionChanged();
    const QRectF tile = tileRect(index);
    // The grab point as a fraction of the tile: pressing 47.5 px into a width of 95 gives 0.5. The
    // lower bound of 1 avoids dividing by zero.
    const QPointF grab((pressPosition.x() - tile.left()) / std::max(1.0, tile.width()),
                       (pressPosition.y() - tile.top()) / std::max(1.0, tile.height()));
    ResourceDrag::start(this, material, pictureOf(*material), kDragBox, grab);
}

void MaterialList::showContextMenu(QPoint position) {
    delete menu_.data();
    const intl::S* s = intl::S::maybeOf(this);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("materialMenu"));
    // Deletion on close also resets menu_ to null, so contextMenu() reports only a menu that still
    // exists.
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->setStyleSheet(QStringLiteral(
        "QMenu { background: #f2f2f2; border: 1px solid #c8c8c8; padding: 0px; }"
        "QMenu::item { height: 25px; padding: 0px 12px 0px 20px; color: black; font-size: 12px; }"
        "QMenu::item:selected { background: #e0e0e0; }"));
    QAction* remove = menu_->addAction(s != nullptr ? s->delete_() : QStringLiteral("Delete"));
    connect(remove, &QAction::triggered, this, [this] {
        if (deleteSelection_) deleteSelection_();
    });
    // Returns at once, unlike exec(); the choice arrives through the connection above.
    menu_->popup(position);
}

// No move event comes from outside the widget, so the hover frame has to be cleared here.
void MaterialList::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(-1);
}

void MaterialList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace && deleteSelection_) deleteSelection_();
    // Not consumed: the key goes on to the editor's shortcuts.
    event->ignore();
}

// The tip gives the full name, which the tile may show elided. Passing the tile's rectangle hides
// the tip once the pointer leaves it.
bool MaterialList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), plainTooltip(nameOf(*materials_[index])), this,
                               tileRect(index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

bool MaterialList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats as release and press pairs, which would make the flag flicker. One
        // event may pass here several times on its way up the parents; setting the same value
        // again does no harm.
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat())
            controlHeld_ = event->type() == QEvent::KeyPress;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
