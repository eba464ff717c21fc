/*
 * Edits the position, size, angle, opacity, colours, name, volume and fit of one visual slice,
 * with committed_ as the mirror of the values last accepted from the slice or from the user. A
 * spin box first writes live to the slice, then commit() pushes one Change. The change stack, the
 * preview notifier and the viewport signal back, and updateSliceInfo() rereads the slice and
 * redraws only when the result differs from the mirror. Volume and mute go round the undo stack,
 * so their setters update mirror and widgets themselves. The slice and the mirror must be in place
 * before the widgets are built, and the widgets before the signals are connected.
 */
#include "ui/widget/edit/media_edit_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "drawable/edit_gif_slice.h"
#include "drawable/edit_graphics_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_video_slice.h"
#include "drawable/item_limits.h"
#include "l10n.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/panel_parts.h"
#include "ui/widget/edit/panel_spin_box.h"
#include "ui/widget/edit/panel_values.h"
#include "ui/widget/edit/panel_volume_row.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/scroll_text_widget.h"
#include "undo/change_stack.h"
#include "undo/graphics_property_changes.h"
#include "undo/item_keep_aspect_change.h"
#include "undo/item_property_change.h"
#include "undo/name_change.h"

namespace cutloom {
namespace {

constexpr int kRowHeight = 30;
constexpr int kPairLabelWidth = 80;
// The boxes take what a project file holds (ItemLimits).
constexpr int kSideLimit = static_cast<int>(ItemLimits::kMaxSide);
// Applied with both signs, so the X and Y boxes reach as far left and up as right and down.
constexpr int kPositionLimit = static_cast<int>(ItemLimits::kMaxCoordinate);

// The slices this page edits: videos, pictures and stickers.
std::shared_ptr<EditGraphicsSlice> mediaSlice(const std::shared_ptr<EditSlice>& slice) {
    // Null comes back for no slice, for another type, and for a slice of the right type that fails
    // the cast. Callers take null as nothing to edit.
    if (!slice || (slice->type() != EditSliceType::video && slice->type() != EditSliceType::image)) return {};
    return std::dynamic_pointer_cast<EditGraphicsSlice>(slice);
}

// The name is asked of the concrete classes, so each is tried in turn; a slice that is none of the
// three gives an empty string. pathOf works the same way.
QString nameOf(const EditSlice& slice) {
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice)) return video->name();
    if (const auto* image = dynamic_cast<const EditImageSlice*>(&slice)) return image->name();
    if (const auto* sticker = dynamic_cast<const EditGifSlice*>(&slice)) return sticker->name();
    return {};
}

QString pathOf(const EditSlice& slice) {
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice)) return video->path();
    if (const auto* image = dynamic_cast<const EditImageSlice*>(&slice)) return image->path();
    if (const auto* sticker = dynamic_cast<const EditGifSlice*>(&slice)) return sticker->path();
    return {};
}

}  // namespace

MediaEditWidget::MediaEditWidget(EditorContext& editor, Services services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(std::move(services)) {
    // Must be set before build(), since the graphics rows and the fit row take their heading width
    // from it.
    labelWidth_ = LanguageProvider::isEnglish() ? 82 : 74;
    slice_ = mediaSlice(editor_.viewport().editingSlice());
    // build() relies on both slice_ and committed_: the slice's type decides on the volume row,
    // and the boxes and the volume row take their first values from the mirror.
    committed_ = read();
    build();
    showValues(committed_);
    nameField_->setText(slice_ ? nameOf(*slice_) : QString());

    // Connected last, because the handlers use nameField_ and every entry of boxes_ without a null
    // check.
    ChangeStack& stack = ChangeStack::instance();
    connect(&stack, &ChangeStack::changed, this, &MediaEditWidget::updateSliceInfo);
    connect(&editor_.project().previewNotifier(), &TrackUpdateNotifier::changed, this,
            &MediaEditWidget::updateSliceInfo);
    connect(&editor_.viewport(), &TrackViewportModel::changed, this, &MediaEditWidget::onEditingSliceChanged);
}

MediaEditWidget::~MediaEditWidget() {
    // The listeners go first: the commit below must not refresh a page that is being torn down.
    disconnect(&ChangeStack::instance(), nullptr, this, nullptr);
    disconnect(&editor_.project().previewNotifier(), nullptr, this, nullptr);
    disconnect(&editor_.viewport(), nullptr, this, nullptr);
    // Has to run in the destructor's body: the commit callbacks reach slice_ and committed_
    // through this, and the child boxes are deleted only later, by the base class.
    commitPending();
}

CustomSlider* MediaEditWidget::volumeSlider() const {
    return volumeRow_ ? volumeRow_->slider() : nullptr;
}

QLabel* MediaEditWidget::volumeText() const {
    return volumeRow_ ? volumeRow_->volumeText() : nullptr;
}

QPushButton* MediaEditWidget::muteToggle() const {
    return volumeRow_ ? volumeRow_->muteToggle() : nullptr;
}

void MediaEditWidget::commitPending() {
    // boxes_ starts out full of nulls, hence the check for entries that makeBox has not filled.
    for (PanelSpinBox* box : boxes_)
        if (box) box->commitPending();
}

void MediaEditWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // exchange returns the old flag, so the first show passes on to the focus call and later shows
    // return here, leaving the focus where it is.
    if (std::exchange(focusedOnce_, true)) return;
    nameField_->setFocus(Qt::OtherFocusReason);
}

void MediaEditWidget::build() {
    setObjectName(QStringLiteral("mediaEditWidget"));
    panel_parts::fillPanelGround(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    column->addWidget(buildMaterialBlock());
    column->addWidget(panel_parts::divider(this));
    column->addWidget(buildGraphicsBlock());
    // Decided once, when the page is built. Without this row volumeRow_ stays null, which
    // showValues and the volume accessors check for.
    if (slice_ && slice_->type() == EditSliceType::video) column->addWidget(buildVolumeRow());
    column->addWidget(panel_parts::divider(this));
    column->addWidget(buildFitRow());
    column->addStretch(1);
}

QWidget* MediaEditWidget::buildMaterialBlock() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* block = new QWidget(this);
    block->setFixedHeight(64);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);

    // The path is filled in here from the mirror, while the name field gets its text from the
    // constructor once build() is done. Edits of the name arrive in addContentChange.
    const panel_parts::SourceRows source =
        panel_parts::addSourceRows(rows, block, s.sourceName(), s.sourcePath(), committed_.path,
                                   [this](const QString& text) { addContentChange(text); });
    nameField_ = source.nameField;
    pathText_ = source.pathText;
    return block;
}

// Ties one spin box to its Box index: live values go to liveWrite, finished edits to commit. The
// refresh code walks boxes_ up to kBoxCount with no null check, so each enumerator needs a box
// made here.
PanelSpinBox* MediaEditWidget::makeBox(Box which, int minimum, int maximum) {
    PanelSpinBox::Options options;
    options.minimum = minimum;
    options.maximum = maximum;
    options.value = committed_.boxes[which];
    options.onLive = [this, which](int value) { liveWrite(which, value); };
    options.onCommit = [this, which](int before, int after) { commit(which, before, after); };
    auto* box = new PanelSpinBox(std::move(options), this);
    boxes_[which] = box;
    return box;
}

QWidget* MediaEditWidget::buildGraphicsBlock() {
    const intl::S& s = intl::S::of(&editor_.window());
    const QString colon = QStringLiteral(":");
    struct Pair {
        QString label;
        Box box;
        int minimum;
        int maximum;
    };
    struct Row {
        QString heading;
        std::array<Pair, 3> pairs;
    };
    // Four rows of three pairs give the 12 boxes of kBoxCount. A new Box value needs an entry
    // here, a larger kBoxCount, a default in Values, a line in read() and a case in both liveWrite
    // and commit.
    const std::array<Row, 4> rows{{
        {s.sourcePos(colon),
         {{{QStringLiteral("X"), X, -kPositionLimit, kPositionLimit},
           {QStringLiteral("Y"), Y, -kPositionLimit, kPositionLimit},
           {s.sourceRotate(colon), Angle, 0, 360}}}},
        {s.sourceSize(colon),
         {{{s.width(), Width, 0, kSideLimit},
           {s.height(), Height, 0, kSideLimit},
           {s.tranparent(colon), Opacity, 0, 255}}}},
        {s.color_control(),
         {{{s.contrast(), Contrast, -50, 50},
           {s.bright(), Brightness, -50, 50},
           {s.highlight(), Highlight, 0, 50}}}},
        {QString(),
         {{{s.hue(), Hue, -50, 50},
           {s.temperature(), Temperature, -50, 50},
           {s.saturability(), Saturation, -50, 50}}}},
    }};
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const Row& wanted : rows) {
        auto* row = new QWidget(block);
        row->setFixedHeight(kRowHeight);
        QHBoxLayout* line = panel_parts::bareRow(row);
        // The last row's heading is empty but still gets a label with the same width argument,
        // which keeps its boxes in line with the rows above.
        line->addWidget(panel_parts::styleText(wanted.heading, row, labelWidth_));
        for (const Pair& pair : wanted.pairs) {
            QLabel* label = panel_parts::styleText(pair.label, row, kPairLabelWidth);
            label->setAlignment(Qt::AlignCenter);
            line->addWidget(label);
            line->addWidget(makeBox(pair.box, pair.minimum, pair.maximum));
        }
        line->addStretch(1);
        column->addWidget(row);
    }
    return block;
}

QWidget* MediaEditWidget::buildVolumeRow() {
    const intl::S& s = intl::S::of(&editor_.window());
    PanelVolumeRow::Options options;
    options.caption = s.sourceVolume();
    options.muteText = s.mute();
    options.volume = committed_.volume;
    options.mute = committed_.mute;
    options.onVolume = [this](int volume) { setVolume(volume); };
    // The callback brings no state, so the new one is the opposite of the mirror at the time of
    // the click. setMute therefore has to keep committed_.mute current.
    options.onMuteToggle = [this] { setMute(!committed_.mute); };
    volumeRow_ = new PanelVolumeRow(std::move(options), this);
    return volumeRow_;
}

QWidget* MediaEditWidget::buildFitRow() {
    const intl::S& s = intl::S::of(&editor_.window());
    const QString colon = QStringLiteral(":");
    auto* row = new QWidget(this);
    row->setFixedHeight(kRowHeight);
    QHBoxLayout* line = panel_parts::bareRow(row);
    line->addWidget(panel_parts::styleText(s.sourceFill(colon), row, labelWidth_));
    adaptive_ = panel_parts::textButton(s.autoFit(), row);
    stretch_ = panel_parts::textButton(s.stretch(), row);
    full_ = panel_parts::textButton(s.originSize(), row);
    // This button and the next both aim at the scene's size and differ only in the keep-aspect
    // flag they ask for; the third takes the size of the slice's crop.
    connect(adaptive_, &QPushButton::clicked, this, [this] { fitScene(true); });
    connect(stretch_, &QPushButton::clicked, this, [this] { fitScene(false); });
    connect(full_, &QPushButton::clicked, this, &MediaEditWidget::fitCrop);
    line->addWidget(adaptive_);
    line->addSpacing(6);
    line->addWidget(stretch_);
    line->addSpacing(6);
    line->addWidget(full_);
    line->addStretch(1);
    return row;
}

// Shows a value during the edit without pushing a change or touching committed_, which keeps the
// value from before the edit. Position and size are set as pairs, so the half not being edited
// comes from the mirror: with X 10 and Y 20 committed, typing 35 into X sets {35, 20}. Without an
// item, position, size and angle are skipped, while opacity and colours still reach the slice.
void MediaEditWidget::liveWrite(Box which, int value) {
    if (!slice_) return;
    const nimbic::GsItem* item = slice_->gsItem();
    const std::array<int, kBoxCount>& c = committed_.boxes;
    switch (which) {
        case X:
            if (item) item->setPos({double(value), double(c[Y])});
            break;
        case Y:
            if (item) item->setPos({double(c[X]), double(value)});
            break;
        case Angle:
            if (item) item->setRotation(panel_values::liveRotation(value));
            break;
        case Width:
            if (item) item->setSize({double(value), double(c[Height])});
            break;
        case Height:
            if (item) item->setSize({double(c[Width]), double(value)});
            break;
        case Opacity:
            slice_->setTranslucent(value);
            break;
        case Contrast:
            slice_->setContrast(value);
            break;
        case Brightness:
            slice_->setBrightness(value);
            break;
        case Highlight:
            slice_->setHighlight(value);
            break;
        case Hue:
            slice_->setHue(value);
            break;
        case Temperature:
            slice_->setTemperature(value);
            break;
        case Saturation:
            slice_->setSaturation(value);
            break;
    }
}

void MediaEditWidget::commit(Box which, int before, int after) {
    if (!slice_) return;
    // The mirror first: the push's notification re-enters updateSliceInfo, which must find it up to date.
    committed_.boxes[which] = after;
    // The edited entry already holds the new value, so the old one can come only from before. The
    // other half of a pair is the same on both sides: Width going from 640 to 800 at Height 360
    // gives a SizeChange from {640, 360} to {800, 360}.
    const std::array<int, kBoxCount>& c = committed_.boxes;
    std::unique_ptr<Change> change;
    switch (which) {
        case X:
            change = std::make_unique<PositionChange>(slice_, nimbic::Offset{double(before), double(c[Y])},
                                                      nimbic::Offset{double(after), double(c[Y])});
            break;
        case Y:
            change = std::make_unique<PositionChange>(slice_, nimbic::Offset{double(c[X]), double(before)},
                                                      nimbic::Offset{double(c[X]), double(after)});
            break;
        case Angle:
            change = std::make_unique<RotateChange>(slice_, panel_values::committedRotation(before),
                                                    panel_values::committedRotation(after));
            break;
        case Width:
            change = std::make_unique<SizeChange>(slice_, nimbic::Size{double(before), double(c[Height])},
                                                  nimbic::Size{double(after), double(c[Height])});
            break;
        case Height:
            change = std::make_unique<SizeChange>(slice_, nimbic::Size{double(c[Width]), double(before)},
                                                  nimbic::Size{double(c[Width]), double(after)});
            break;
        case Opacity:
            change = std::make_unique<TranslucentChange>(slice_, before, after);
            break;
        case Contrast:
            change = std::make_unique<ContrastChange>(slice_, before, after);
            break;
        case Brightness:
            change = std::make_unique<BrightnessChange>(slice_, before, after);
            break;
        case Highlight:
            change = std::make_unique<HighlightChange>(slice_, before, after);
            break;
        case Hue:
            change = std::make_unique<HueChange>(slice_, before, after);
            break;
        case Temperature:
            change = std::make_unique<TemperatureChange>(slice_, before, after);
            break;
        case Saturation:
            change = std::make_unique<SaturationChange>(slice_, before, after);
            break;
    }
    // The switch has a case for every Box, so change is never null here; an enumerator added
    // without a case would push a null pointer.
    ChangeStack::instance().add(std::move(change));
}

// Takes a snapshot and changes nothing. What the slice can't supply keeps its default from Values:
// volume 128 and no mute for other slices than videos, zeros for position, size and angle when
// there is no item, and all defaults without a slice.
MediaEditWidget::Values MediaEditWidget::read() const {
    Values values;
    if (!slice_) return values;
    values.path = pathOf(*slice_);
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(slice_.get())) {
        values.volume = video->volume();
        values.mute = video->mute();
    }
    std::array<int, kBoxCount>& b = values.boxes;
    if (const nimbic::GsItem* item = slice_->gsItem()) {
        const nimbic::Offset pos = item->pos();
        const nimbic::Size size = item->size();
        // The mirror holds whole numbers, so a drag too small to change the rounded figures gives
        // equal Values and no redraw.
        b[X] = panel_values::rounded(pos.x);
        b[Y] = panel_values::rounded(pos.y);
        b[Width] = panel_values::rounded(size.width);
        b[Height] = panel_values::rounded(size.height);
        b[Angle] = panel_values::angleDegrees(item->rotation());
    }
    b[Opacity] = slice_->translucent();
    b[Contrast] = slice_->contrast();
    b[Brightness] = slice_->brightness();
    b[Highlight] = slice_->highlight();
    b[Hue] = slice_->hue();
    b[Temperature] = slice_->temperature();
    b[Saturation] = slice_->saturation();
    return values;
}

void MediaEditWidget::updateSliceInfo() {
    if (!slice_) return;
    const QString name = nameOf(*slice_);
    // The name is not part of Values and so is handled before the comparison below. Setting equal
    // text is avoided because setText would move the cursor to the end while the user is typing.
    if (nameField_->text() != name) nameField_->setText(name);
    // liveWrite has already put a half-typed number on the slice, so read() returns it as if it
    // were final. With width 640 committed and 700 being typed, the loop puts 640 back, and the
    // mirror keeps the value the edit started from.
    Values values = read();
    // A box being edited keeps its own value until its edit ends.
    for (int i = 0; i < kBoxCount; ++i)
        if (boxes_[i]->editing()) values.boxes[i] = committed_.boxes[i];
    // The re-entry from commit ends here when the mirror, updated before the push, already matches
    // the slice.
    if (values == committed_) return;
    committed_ = values;
    showValues(committed_);
}

// Only displays: callers store the values in committed_ themselves, before or along with this
// call.
void MediaEditWidget::showValues(const Values& values) {
    for (int i = 0; i < kBoxCount; ++i)
        boxes_[i]->showCommitted(values.boxes[i]);
    if (pathText_->text() != values.path) pathText_->setText(values.path);
    if (volumeRow_) volumeRow_->showValues(values.volume, values.mute);
}

void MediaEditWidget::addContentChange(const QString& text) {
    // An emptied field leaves the slice's name alone, and the next updateSliceInfo puts that name
    // back into the field.
    if (!slice_ || text.isEmpty()) return;
    const QString current = nameOf(*slice_);
    // Text that equals the slice's name makes no undo step, which also covers a field just filled
    // from the slice.
    if (current == text) return;
    ChangeStack::instance().add(std::make_unique<NameChange>(slice_, current, text));
}

void MediaEditWidget::setVolume(int volume) {
    auto* video = dynamic_cast<EditVideoSlice*>(slice_.get());
    if (!video) return;
    volume = std::clamp(volume, 0, EditVideoSlice::kMaxVolume);
    // Returns only when slice and mirror both have this volume; if just one of them does, the
    // other is still brought into line. The value is clamped first, so -5 is compared as 0.
    if (volume == video->volume() && volume == committed_.volume) return;
    video->setVolume(volume);
    // Written outside the undo stack: the project still counts as changed, so close and auto-save see it.
    ChangeStack::instance().markEditedOutsideHistory();
    committed_.volume = volume;
    showValues(committed_);
}

void MediaEditWidget::setMute(bool mute) {
    auto* video = dynamic_cast<EditVideoSlice*>(slice_.get());
    if (!video) return;
    video->setMute(mute);
    ChangeStack::instance().markEditedOutsideHistory();
    // No change is pushed that would carry the new state back through the stack, so the mirror and
    // the row are updated by hand.
    committed_.mute = mute;
    showValues(committed_);
}

// Gives the item the full size of the scene and sets its keep-aspect flag, leaving the position
// alone. The size to undo to comes from the mirror, so it is the one the boxes show.
void MediaEditWidget::fitScene(bool keepAspect) {
    if (!slice_ || !slice_->gsItem()) return;
    const nimbic::Size target = editor_.project().gsScene().size();
    const std::array<int, kBoxCount>& c = committed_.boxes;
    const nimbic::Size current{double(c[Width]), double(c[Height])};
    const bool keeps = slice_->gsItem()->isKeepAspect();
    // Size and flag must both match already for the click to add nothing to the history.
    if (current == target && keeps == keepAspect) return;
    ChangeStack::Changes changes;
    // Added even when only the flag differs; the size then goes from the target to itself. With an
    // item of 640 x 360, a scene of 1920 x 1080 and a differing flag, the group holds two changes
    // that are undone together.
    changes.push_back(std::make_unique<SizeChange>(slice_, current, target));
    // Takes only the old flag: the change is added just when the flag differs, so the new value is
    // its opposite.
    if (keeps != keepAspect) changes.push_back(std::make_unique<ItemKeepAspectChange>(slice_, keeps));
    ChangeStack::instance().addGroup(std::move(changes));
    if (services_.notifyRealTime) services_.notifyRealTime();
    // The fit does not write the mirror itself. This refresh brings committed_ and the boxes to
    // the new size, so the next edit starts from it; if a notification has already done so, the
    // call ends at the comparison.
    updateSliceInfo();
}

// Sets the item to the size of the slice's crop rectangle, so a crop of 400 x 300 gives an item of
// 400 x 300. Unlike fitScene it leaves the keep-aspect flag as it is and pushes a single change.
void MediaEditWidget::fitCrop() {
    if (!slice_ || !slice_->gsItem()) return;
    const QRectF crop = slice_->cropRect();
    const nimbic::Size target{crop.width(), crop.height()};
    const std::array<int, kBoxCount>& c = committed_.boxes;
    const nimbic::Size current{double(c[Width]), double(c[Height])};
    if (current == target) return;
    ChangeStack::instance().add(std::make_unique<SizeChange>(slice_, current, target));
    if (services_.notifyRealTime) services_.notifyRealTime();
    updateSliceInfo();
}

void MediaEditWidget::onEditingSliceChanged() {
    std::shared_ptr<EditGraphicsSlice> next = mediaSlice(editor_.viewport().editingSlice());
    // When nothing is under edit, or a slice of another kind, the page stays on its present slice.
    // Viewport changes that keep the same slice also stop here.
    if (!next || next == slice_) return;
    commitPending();  // an edit in progress belongs to the slice it began on
    slice_ = std::move(next);
    // committed_ still holds the former slice's values at this point; they are replaced if the new
    // slice's differ, and equal ones need no redraw.
    updateSliceInfo();
    const QString name = nameOf(*slice_);
    if (nameField_->text() != name) nameField_->setText(name);
}

}  // namespace cutloom
