/*
 * Ties the text, style and geometry of one text slice to a column of controls, in both directions.
 * mirror_ holds the values the panel last took from the slice or sent to it: a refresh reads the
 * slice again and stops if nothing differs, and most user actions write mirror_ before they push a
 * change, so the notification that follows finds it up to date. Spin boxes write the slice live
 * and push one undoable change when the edit ends; the other controls push at once. mirror_ must
 * be read before build(), and build() must finish before showValues().
 */
#include "ui/widget/edit/subtitle_edit_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "drawable/edit_project.h"
#include "drawable/edit_text_slice.h"
#include "drawable/item_limits.h"
#include "l10n.h"
#include "nimbic/gs_item.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/color_pick_dialog.h"
#include "ui/widget/edit/panel_parts.h"
#include "ui/widget/edit/panel_spin_box.h"
#include "ui/widget/edit/panel_values.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/font/font_sizes.h"
#include "ui/widget/font/system_font_selector.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/selectable_button.h"
#include "undo/item_property_change.h"
#include "undo/text_property_changes.h"
#include "undo/text_style_change.h"

namespace cutloom {
namespace {

// The boxes take what a project file holds (ItemLimits).
constexpr int kSideLimit = static_cast<int>(ItemLimits::kMaxSide);
constexpr int kPositionLimit = static_cast<int>(ItemLimits::kMaxCoordinate);
constexpr int kRowSpacing = 8;

// A text style carries one decoration value for two switches, so both flags are needed to choose
// it: underline with strike-out gives underlineLineThrough, not one or the other.
TextStyle::Decoration decorationOf(bool underline, bool strikeOut) {
    if (underline && strikeOut) return TextStyle::Decoration::underlineLineThrough;
    if (underline) return TextStyle::Decoration::underline;
    if (strikeOut) return TextStyle::Decoration::lineThrough;
    return TextStyle::Decoration::none;
}

// The size the text needs, measured at the font size times kDensity and rounded per side, so that
// it compares with the whole numbers in the boxes: a raw 120.5 x 40.4 gives 121 x 40.
nimbic::Size measured(const QString& text, const QString& family, bool italic, double size) {
    const nimbic::Size raw = EditTextSlice::measureSize(text, family, italic, size * EditTextSlice::kDensity);
    return {double(panel_values::rounded(raw.width)), double(panel_values::rounded(raw.height))};
}

}  // namespace

SubtitleEditWidget::SubtitleEditWidget(EditorContext& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("subtitleEditWidget"));
    // Null when no slice, or one that is not text, is under edit. The panel is still built then,
    // with default values, and its handlers return without effect.
    slice_ = std::dynamic_pointer_cast<EditTextSlice>(editor_.viewport().editingSlice());
    mirror_ = read();
    if (slice_) {
        // The order is that of Colour, whose values index picked_ and colourButtons_: text,
        // background, border, outline. showValues lists its fills in the same order.
        picked_ = {slice_->color(), slice_->defaultBackgroundColor(), slice_->borderColor(),
                   slice_->outlineColor()};
        // Measured before build(), because buildGeometryRow takes these as the lower bounds of the
        // width and height boxes.
        const nimbic::Size minimum =
            measured(slice_->contextText(), slice_->fontFamily(), slice_->italic(), slice_->fontSize());
        minimumWidth_ = int(minimum.width);
        minimumHeight_ = int(minimum.height);
    }
    build();
    showValues();
    // Connected last, so that no refresh can reach a panel whose boxes are not built yet. The undo
    // stack and the preview notifier both lead to the same refresh; the viewport tells when
    // another slice comes under edit.
    connect(&ChangeStack::instance(), &ChangeStack::changed, this, &SubtitleEditWidget::updateSliceInfo);
    connect(&editor_.project().previewNotifier(), &TrackUpdateNotifier::changed, this,
            &SubtitleEditWidget::updateSliceInfo);
    connect(&editor_.viewport(), &TrackViewportModel::changed, this,
            &SubtitleEditWidget::onEditingSliceChanged);
}

SubtitleEditWidget::~SubtitleEditWidget() {
    // The listeners go first: the commit below must not refresh a panel that is being torn down.
    disconnect(&ChangeStack::instance(), nullptr, this, nullptr);
    disconnect(&editor_.project().previewNotifier(), nullptr, this, nullptr);
    disconnect(&editor_.viewport(), nullptr, this, nullptr);
    // The dialog's callbacks hold this panel, so it goes before the rest. Deleting is harmless if
    // it has closed already, as the pointer is null then.
    delete colourDialog_.data();
    // Still possible here: the child boxes are destroyed after this body ends, and slice_ is still
    // set, so a last edit reaches the undo stack.
    commitPending();
}

// Ends an open edit as a focus loss would. A box that is neither edited nor focused does nothing,
// so calling this twice pushes nothing twice.
void SubtitleEditWidget::commitPending() {
    for (PanelSpinBox* box : boxes_)
        if (box) box->commitPending();
}

void SubtitleEditWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The text takes the focus on the first show only. When the panel is hidden and shown again,
    // the focus is left alone.
    if (std::exchange(focusedOnce_, true)) return;
    text_->setFocus(Qt::OtherFocusReason);
}

// Makes the controls from top to bottom, each with its first value from mirror_ or the slice. The
// rows fill boxes_, colourButtons_, styles_ and the check boxes, which showValues later walks
// without null checks, so a row left out here would break the refresh.
void SubtitleEditWidget::build() {
    const intl::S& s = intl::S::of(&editor_.window());
    panel_parts::fillPanelGround(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tab-like title.
    QLabel* title = panel_parts::panelTitle(s.param(), this);
    title->setContentsMargins(16, 6, 16, 4);
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 8, 16, 8);
    rows->setSpacing(kRowSpacing);

    text_ = new QPlainTextEdit(content);
    text_->setObjectName(QStringLiteral("subtitleText"));
    text_->setFixedHeight(80);
    text_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: white; border: 1px solid #999999; }"
                       "QPlainTextEdit:focus { border-color: #009fff; }"));
    keepEditorKeys(text_);
    // Set before textChanged is connected, so loading the slice's text does not count as an edit.
    if (slice_) text_->setPlainText(slice_->contextText());
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires when the program sets the text. settingText_ marks those moments,
        // so a refresh, after an undo for instance, does not push a new change.
        if (!settingText_) addContentChange(text_->toPlainText());
    });
    rows->addWidget(text_);
    rows->addWidget(buildFontRow());
    rows->addWidget(buildColourRow(TextColour, TextAlpha, s.color(), s.tranparent(QString())));
    rows->addWidget(
        buildColourRow(BackgroundColour, BackgroundAlpha, s.background(), s.backgroundTransparent()));
    rows->addWidget(buildLineRow(false));
    rows->addWidget(buildLineRow(true));
    rows->addWidget(buildStyleRow());
    rows->addWidget(panel_parts::divider(content));
    rows->addWidget(buildGeometryRow());
    rows->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 16, 16);
    backRow->addStretch(1);
    back_ = panel_parts::filledButton(s.back(), 82, 30, this);
    back_->setObjectName(QStringLiteral("backButton"));
    connect(back_, &QPushButton::clicked, this, [this] {
        // The button takes no focus, so a box may still hold an open edit. It is committed first;
        // the image update that follows then starts from the final values and is not waited for.
        // closePanel runs last and only schedules the closing.
        commitPending();
        if (slice_) slice_->updateImage().detach();
        panel_parts::closePanel(editor_.viewport(), slice_);
    });
    backRow->addWidget(back_);
    column->addLayout(backRow);
}

QWidget* SubtitleEditWidget::buildFontRow() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* row = new QWidget(this);
    QHBoxLayout* line = panel_parts::bareRow(row, 6);
    line->addWidget(panel_parts::styleText(s.font(), row));
    const std::vector<FontData>& installed = editor_.appModel().fontList();
    fonts_ = new SystemFontSelector(QList<FontData>(installed.begin(), installed.end()), mirror_.family,
                                    SystemFontSelector::Options{200, 240}, row);
    // Only a row the user chooses changes the family: the selector's own report of a family that is not
    // installed (made while it is built) is not heard.
    fonts_->menu()->setOnChange([this](const FontData& font) { selectFontFamily(font.familyName); });
    line->addWidget(fonts_);
    line->addSpacing(10);
    line->addWidget(panel_parts::styleText(s.wordSize(), row));
    CoustomDropDownMenu<QString>::Options options;
    options.geometry = {QSize(94, 28), 240, std::nullopt};
    options.items = fontSizes();
    options.itemHeight = 24;
    // Fractions are cut off for display: a stored size of 24.5 shows as 24. selectFontSize
    // compares in the same way, so choosing 24 then changes nothing.
    options.value = QString::number(static_cast<int>(mirror_.size));
    options.paintItem = &panel_parts::paintMenuRow;
    options.onChange = [this](const QString& size) { selectFontSize(size); };
    sizes_ = new CoustomDropDownMenu<QString>(std::move(options), row);
    line->addWidget(sizes_);
    line->addStretch(1);
    return row;
}

// Makes the box for one value and files it in boxes_ under its Box index. The captured index is
// what leads its live values to liveWrite and its final value to commit, so one pair of functions
// serves the whole set of boxes.
PanelSpinBox* SubtitleEditWidget::makeBox(Box which, int minimum, int maximum, QWidget* parent) {
    PanelSpinBox::Options options;
    options.minimum = minimum;
    options.maximum = maximum;
    options.value = boxValue(mirror_, which);
    options.onLive = [this, which](int value) { liveWrite(which, value); };
    options.onCommit = [this, which](int before, int after) { commit(which, before, after); };
    auto* box = new PanelSpinBox(std::move(options), parent);
    boxes_[which] = box;
    return box;
}

QPushButton* SubtitleEditWidget::makeColourButton(Colour which, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFixedSize(70, 32);
    button->setFocusPolicy(Qt::NoFocus);
    // The colour is looked up by index when the button is pressed, so the button holds no colour
    // of its own beyond its style sheet.
    connect(button, &QPushButton::clicked, this, [this, which] { showColourPicker(which); });
    colourButtons_[which] = button;
    return button;
}

QWidget* SubtitleEditWidget::buildColourRow(Colour colour, Box alpha, const QString& label,
                                            const QString& alphaLabel) {
    auto* row = new QWidget(this);
    QHBoxLayout* line = panel_parts::bareRow(row, 6);
    line->addWidget(panel_parts::styleText(label, row));
    line->addWidget(makeColourButton(colour, row));
    line->addSpacing(10);
    line->addWidget(panel_parts::styleText(alphaLabel, row));
    line->addWidget(makeBox(alpha, 0, 255, row));
    line->addStretch(1);
    return row;
}

// Builds one of two similar rows. The captions differ from the field names: false shows the
// outline caption and drives the border values, true shows the shadow caption and drives the
// outline values. Only the second has an alpha box.
QWidget* SubtitleEditWidget::buildLineRow(bool outline) {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* row = new QWidget(this);
    QHBoxLayout* line = panel_parts::bareRow(row, 6);
    line->addWidget(panel_parts::styleText(outline ? s.shadow() : s.outline(), row));
    auto* check = new CustomCheckBox(outline ? mirror_.outline : mirror_.border, QSize(20, 20), row);
    // clicked comes from the user alone, unlike toggled, which setChecked would also emit.
    // showValues can therefore set the check without pushing a change.
    connect(check, &QAbstractButton::clicked, this, [this, outline] { toggleLine(outline); });
    (outline ? outlineCheck_ : borderCheck_) = check;
    line->addWidget(check);
    line->addWidget(makeColourButton(outline ? OutlineColour : BorderColour, row));
    line->addWidget(panel_parts::styleText(s.strokWidth(), row));
    line->addWidget(makeBox(outline ? OutlineWidth : BorderWidth, 0, 10, row));
    if (outline) {
        line->addWidget(panel_parts::styleText(s.tranparent(QString()), row));
        line->addWidget(makeBox(OutlineAlpha, 0, 255, row));
    }
    line->addStretch(1);
    return row;
}

QWidget* SubtitleEditWidget::buildStyleRow() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* row = new QWidget(this);
    QHBoxLayout* line = panel_parts::bareRow(row, 6);
    // The order must match Style and the array that read() fills: bold, italic, underline,
    // strike-out. The index i stands for the picture, the mirror's flag and the Style passed to
    // toggleStyle.
    const std::array<const char*, 4> pictures{"jiacu", "qingxie", "xiahuaxian", "strikeout"};
    for (int i = 0; i < 4; ++i) {
        const QString base = QStringLiteral("assets/images/font/%1").arg(QLatin1String(pictures[i]));
        const QString hover = base + QStringLiteral("_hover.png");
        auto* button = new SelectableButton(QSize(25, 25), {base + QStringLiteral(".png"), hover, hover},
                                            mirror_.styles[i], row);
        connect(button, &QAbstractButton::clicked, this, [this, i] { toggleStyle(static_cast<Style>(i)); });
        styles_[i] = button;
        line->addWidget(button);
    }
    line->addSpacing(10);
    line->addWidget(panel_parts::styleText(s.sourceRotate(QString()), row));
    line->addWidget(makeBox(Angle, 0, 360, row));
    line->addStretch(1);
    return row;
}

QWidget* SubtitleEditWidget::buildGeometryRow() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    auto* position = new QWidget(block);
    QHBoxLayout* line = panel_parts::bareRow(position, 6);
    line->addWidget(panel_parts::styleText(s.sourcePos(QString()), position));
    line->addWidget(panel_parts::styleText(QStringLiteral("X"), position));
    // The range is symmetric about zero, so an item may lie left of or above the origin.
    line->addWidget(makeBox(X, -kPositionLimit, kPositionLimit, position));
    line->addWidget(panel_parts::styleText(QStringLiteral("Y"), position));
    line->addWidget(makeBox(Y, -kPositionLimit, kPositionLimit, position));
    line->addStretch(1);
    column->addWidget(position);
    auto* size = new QWidget(block);
    line = panel_parts::bareRow(size, 6);
    line->addWidget(panel_parts::styleText(s.sourceSize(QString()), size));
    line->addWidget(panel_parts::styleText(s.width(), size));
    // The text may measure more than kSideLimit. Capping the lower bound keeps it from passing the
    // upper one, which the clamp inside PanelSpinBox relies on.
    line->addWidget(makeBox(Width, std::min(minimumWidth_, kSideLimit), kSideLimit, size));
    line->addWidget(panel_parts::styleText(s.height(), size));
    line->addWidget(makeBox(Height, std::min(minimumHeight_, kSideLimit), kSideLimit, size));
    line->addStretch(1);
    column->addWidget(size);
    return block;
}

// Takes a snapshot of the slice in the units the controls show. Without a slice it holds the
// defaults; without an item only the geometry keeps them. The text itself is not part of it, so
// updateSliceInfo compares the text separately.
SubtitleEditWidget::Mirror SubtitleEditWidget::read() const {
    Mirror m;
    if (!slice_) return m;
    const EditTextSlice& t = *slice_;
    m.textAlpha = t.textAlpha();
    m.backgroundAlpha = t.defaultBackgroundAlpha();
    m.family = t.fontFamily();
    m.size = t.fontSize();
    m.color = t.color();
    m.background = t.defaultBackgroundColor();
    m.styles = {t.bold(), t.italic(), t.underline(), t.strikeOut()};
    m.border = t.enableBorder();
    m.borderWidth = t.borderWidth();
    m.borderColor = t.borderColor();
    m.outline = t.enableOutline();
    m.outlineWidth = t.outlineWidth();
    m.outlineAlpha = t.outlineAlpha();
    m.outlineColor = t.outlineColor();
    if (const nimbic::GsItem* item = t.gsItem()) {
        // Rounded as the boxes show it, so a move from 100.1 to 100.4 leaves the mirror equal and
        // causes no refresh.
        m.x = panel_values::rounded(item->pos().x);
        m.y = panel_values::rounded(item->pos().y);
        m.width = panel_values::rounded(item->size().width);
        m.height = panel_values::rounded(item->size().height);
        // A rotation of -90 degrees, as the live write of 270 leaves it, reads back as 270.
        m.angle = panel_values::angleDegrees(item->rotation());
    }
    return m;
}

// The one place that ties a Box index to its mirror field; makeBox and showValues both go through
// it. A Box added without a case here would show 0.
int SubtitleEditWidget::boxValue(const Mirror& m, Box which) const {
    switch (which) {
        case TextAlpha:
            return m.textAlpha;
        case BackgroundAlpha:
            return m.backgroundAlpha;
        case BorderWidth:
            return m.borderWidth;
        case OutlineWidth:
            return m.outlineWidth;
        case OutlineAlpha:
            return m.outlineAlpha;
        case Angle:
            return m.angle;
        case X:
            return m.x;
        case Y:
            return m.y;
        case Width:
            return m.width;
        case Height:
            return m.height;
    }
    return 0;
}

// Brings the panel in line with the slice after a change from here, from undo or from the preview.
// The text and the minimum sizes are handled before the comparison with mirror_, because either
// can change while the mirrored values stay the same.
void SubtitleEditWidget::updateSliceInfo() {
    if (!slice_) return;
    // While the user types, the field and the slice already agree, so the text is not set again.
    // Setting it would throw the cursor back to the start and clear the field's own undo history.
    if (text_->toPlainText() != slice_->contextText()) {
        settingText_ = true;
        text_->setPlainText(slice_->contextText());
        settingText_ = false;
    }
    const nimbic::Size minimum =
        measured(slice_->contextText(), slice_->fontFamily(), slice_->italic(), slice_->fontSize());
    minimumWidth_ = int(minimum.width);
    minimumHeight_ = int(minimum.height);
    // A box under edit keeps its old inner bound for now; PanelSpinBox remakes it at a later
    // refresh.
    boxes_[Width]->setMinimum(minimumWidth_);
    boxes_[Height]->setMinimum(minimumHeight_);
    const Mirror current = read();
    // Ends the round trip of the panel's own changes: their handlers wrote mirror_ before the
    // push, so the refresh finds it equal and stops here.
    if (current == mirror_) return;
    mirror_ = current;
    // A colour picked in a cancelled dialog lasts until a refresh gets this far; then the slice's
    // colours replace it.
    picked_ = {slice_->color(), slice_->defaultBackgroundColor(), slice_->borderColor(),
               slice_->outlineColor()};
    showValues();
}

// Copies mirror_ into the controls and leaves the slice alone. A box with an edit in progress
// ignores the call and keeps what the user is typing.
void SubtitleEditWidget::showValues() {
    for (int i = 0; i < kBoxCount; ++i)
        boxes_[i]->showCommitted(boxValue(mirror_, static_cast<Box>(i)));
    const QSignalBlocker fontBlocker(fonts_);
    if (fonts_->shownFamily() != mirror_.family) {
        fonts_->setSelectedFamily(mirror_.family);
        // A family that is not installed shows as stored; the selector's replacement is not applied.
        if (fonts_->shownFamily() != mirror_.family) fonts_->menu()->setValue(FontData{mirror_.family});
    }
    sizes_->setValue(QString::number(static_cast<int>(mirror_.size)));
    for (int i = 0; i < 4; ++i)
        styles_[i]->setSelected(mirror_.styles[i]);
    borderCheck_->setChecked(mirror_.border);
    outlineCheck_->setChecked(mirror_.outline);
    // fromRgb drops the alpha byte, so the button shows the colour opaque: 0x80ff0000 becomes
    // #ff0000. Transparency is shown in the alpha boxes.
    const std::array<std::uint32_t, 4> fills{mirror_.color, mirror_.background, mirror_.borderColor,
                                             mirror_.outlineColor};
    for (int i = 0; i < 4; ++i)
        colourButtons_[i]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid #999999; }")
                .arg(QColor::fromRgb(fills[i]).name()));
}

// Shows an edit on the slice while it is still going on, without an undo entry; commit adds one
// for the whole edit. Without an item the geometry values are dropped, while the style values
// still reach the slice.
void SubtitleEditWidget::liveWrite(Box which, int value) {
    if (!slice_) return;
    EditTextSlice& t = *slice_;
    const nimbic::GsItem* item = t.gsItem();
    switch (which) {
        case TextAlpha:
            t.setTextAlpha(value);
            break;
        case BackgroundAlpha:
            t.setDefaultBackgroundAlpha(value);
            break;
        case BorderWidth:
            t.setBorderWidth(value);
            break;
        case OutlineWidth:
            t.setOutlineWidth(value);
            break;
        case OutlineAlpha:
            t.setOutlineAlpha(value);
            break;
        case Angle:
            // Angles from 180 up are written as negative turns: 270 becomes -90 degrees, or -pi /
            // 2.
            if (item) item->setRotation(panel_values::liveRotation(value));
            break;
        case X:
            // A position is written as a pair, so the axis not being edited comes from mirror_, in
            // whole numbers. The size cases below do the same with the other side.
            if (item) item->setPos({double(value), double(mirror_.y)});
            break;
        case Y:
            if (item) item->setPos({double(mirror_.x), double(value)});
            break;
        case Width:
            if (item) item->setSize({double(value), double(mirror_.height)});
            break;
        case Height:
            if (item) item->setSize({double(mirror_.width), double(value)});
            break;
    }
}

// Turns a finished edit into one undo entry. The value before comes from the box and not from
// mirror_, because a refresh during the edit reads live values into mirror_; the box keeps the
// value the edit began with.
void SubtitleEditWidget::commit(Box which, int before, int after) {
    if (!slice_) return;
    // Supplies the axis or side that was not edited, so both ends of a change differ in one
    // number: X from 10 to 25 with Y at 40 goes from (10, 40) to (25, 40).
    const Mirror old = mirror_;
    // The mirror first: the push's notification re-enters the refresh, which must find it up to date.
    switch (which) {
        case TextAlpha:
            mirror_.textAlpha = after;
            ChangeStack::instance().add(std::make_unique<TextAlphaChange>(slice_, before, after));
            break;
        case BackgroundAlpha:
            mirror_.backgroundAlpha = after;
            ChangeStack::instance().add(std::make_unique<BackgroundAlphaChange>(slice_, before, after));
            break;
        case BorderWidth:
            mirror_.borderWidth = after;
            ChangeStack::instance().add(std::make_unique<BorderWidthChange>(slice_, before, after));
            break;
        case OutlineWidth:
            mirror_.outlineWidth = after;
            ChangeStack::instance().add(std::make_unique<OutlineWidthChange>(slice_, before, after));
            break;
        case OutlineAlpha:
            mirror_.outlineAlpha = after;
            ChangeStack::instance().add(std::make_unique<OutlineAlphaChange>(slice_, before, after));
            break;
        case Angle:
            mirror_.angle = after;
            // Written as the degrees stand, so 270 commits 3 pi / 2 where the live write left -pi
            // / 2. Both point the same way and both read back as 270.
            ChangeStack::instance().add(std::make_unique<RotateChange>(
                slice_, panel_values::committedRotation(before), panel_values::committedRotation(after)));
            break;
        case X:
            mirror_.x = after;
            ChangeStack::instance().add(
                std::make_unique<PositionChange>(slice_, nimbic::Offset{double(before), double(old.y)},
                                                 nimbic::Offset{double(after), double(old.y)}));
            break;
        case Y:
            mirror_.y = after;
            ChangeStack::instance().add(
                std::make_unique<PositionChange>(slice_, nimbic::Offset{double(old.x), double(before)},
                                                 nimbic::Offset{double(old.x), double(after)}));
            break;
        case Width:
            mirror_.width = after;
            ChangeStack::instance().add(
                std::make_unique<SizeChange>(slice_, nimbic::Size{double(before), double(old.height)},
                                             nimbic::Size{double(after), double(old.height)}));
            // Of the boxes, only width and height start an image update on commit. It runs on its
            // own and is not waited for.
            slice_->updateImage().detach();
            break;
        case Height:
            mirror_.height = after;
            ChangeStack::instance().add(
                std::make_unique<SizeChange>(slice_, nimbic::Size{double(old.width), double(before)},
                                             nimbic::Size{double(old.width), double(after)}));
            slice_->updateImage().detach();
            break;
    }
}

// Adds a size change to the group when the text, with the given slant and size, no longer fits its
// box. It enlarges and does not shrink: a 200 x 50 box whose text needs 240 x 40 becomes 240 x 50.
// slice_ must be set; without an item there is no box to grow.
void SubtitleEditWidget::growBox(ChangeStack::Changes& changes, const QString& text, bool italic,
                                 double size) const {
    const nimbic::GsItem* item = slice_->gsItem();
    if (!item) return;
    const nimbic::Size minimum = measured(text, slice_->fontFamily(), italic, size);
    const nimbic::Size current = item->size();
    // Rounded like the measured size, so a box of 120.4 counts as wide enough for text that
    // measures 120.
    const double width = panel_values::rounded(current.width);
    const double height = panel_values::rounded(current.height);
    if (width >= minimum.width && height >= minimum.height) return;
    // A box grows with its text only as far as a project file holds.
    const nimbic::Size grown =
        ItemLimits::size({std::max(width, minimum.width), std::max(height, minimum.height)});
    // True when the box already stands at the limit and cannot grow, so no empty change joins the
    // group.
    if (grown == nimbic::Size{width, height}) return;
    // The old size goes in unrounded, so that undo gives back the exact size.
    changes.push_back(std::make_unique<SizeChange>(slice_, current, grown));
}

// Runs on each edit of the text field. Growth of the box and the new text go to the stack as one
// group, so they belong to the same undo step. mirror_ is not touched here: the refresh after the
// push reads the new width and height from the slice.
void SubtitleEditWidget::addContentChange(const QString& text) {
    if (!slice_ || text == slice_->contextText()) return;
    ChangeStack::Changes changes;
    growBox(changes, text, slice_->italic(), slice_->fontSize());
    changes.push_back(std::make_unique<TextContentChange>(slice_, slice_->contextText(), text));
    ChangeStack::instance().addGroup(std::move(changes));
}

void SubtitleEditWidget::selectFontFamily(const QString& family) {
    // An empty family or the present one pushes nothing.
    if (!slice_ || family.isEmpty() || family == slice_->fontFamily()) return;
    // Both styles carry only the field that changes; the size and style handlers below fill theirs
    // in the same way.
    TextStyle before;
    before.fontFamily = slice_->fontFamily();
    TextStyle after;
    after.fontFamily = family;
    mirror_.family = family;
    ChangeStack::instance().add(std::make_unique<TextStyleChange>(slice_, before, after));
    // Needed although the push refreshes the panel: mirror_ already holds the family, so that
    // refresh can stop before it updates the controls.
    showValues();
}

void SubtitleEditWidget::selectFontSize(const QString& size) {
    if (!slice_) return;
    bool ok = false;
    const int chosen = size.toInt(&ok);
    // Text that is not a whole number is ignored, and so is the size already shown.
    if (!ok || chosen == static_cast<int>(slice_->fontSize())) return;
    ChangeStack::Changes changes;
    // Measured with the chosen size, before the slice has it, so the growth can go into the same
    // group as the new size.
    growBox(changes, slice_->contextText(), slice_->italic(), chosen);
    TextStyle before;
    // The full stored value, not the whole number on show: undo returns to 24.5, not 24.
    before.fontSize = slice_->fontSize();
    TextStyle after;
    after.fontSize = double(chosen);
    changes.push_back(std::make_unique<TextStyleChange>(slice_, before, after));
    mirror_.size = chosen;
    ChangeStack::instance().addGroup(std::move(changes));
    showValues();
}

// The new state is the opposite of the mirror's, and the mirror is flipped before the change is
// built. The old state is read from the slice, which still holds it until the push.
void SubtitleEditWidget::toggleStyle(Style which) {
    if (!slice_) return;
    const bool on = !mirror_.styles[which];
    mirror_.styles[which] = on;
    TextStyle before;
    TextStyle after;
    ChangeStack::Changes changes;
    switch (which) {
        case Bold:
            before.fontWeight = slice_->bold() ? 700 : 400;
            after.fontWeight = on ? 700 : 400;
            break;
        case Italic:
            // Slanted text can measure differently, so the box is checked against the new slant.
            // Bold has no such step, as the measurement takes no weight.
            growBox(changes, slice_->contextText(), on, slice_->fontSize());
            before.fontStyle = slice_->italic() ? TextStyle::FontStyle::italic : TextStyle::FontStyle::normal;
            after.fontStyle = on ? TextStyle::FontStyle::italic : TextStyle::FontStyle::normal;
            break;
        case Underline:
        case StrikeOut:
            // The two switches share one value. With underline on, pressing strike-out goes from
            // underline to underlineLineThrough, and pressing it again goes back to underline.
            before.decoration = decorationOf(slice_->underline(), slice_->strikeOut());
            after.decoration = decorationOf(mirror_.styles[Underline], mirror_.styles[StrikeOut]);
            break;
    }
    changes.push_back(std::make_unique<TextStyleChange>(slice_, before, after));
    ChangeStack::instance().addGroup(std::move(changes));
    showValues();
}

void SubtitleEditWidget::toggleLine(bool outline) {
    if (!slice_) return;
    // A reference into mirror_, so the flip below updates the panel's record directly. The old
    // value is copied first, because flag no longer holds it when the change is made.
    bool& flag = outline ? mirror_.outline : mirror_.border;
    const bool before = flag;
    flag = !before;
    if (outline)
        ChangeStack::instance().add(std::make_unique<EnableOutlineChange>(slice_, before, !before));
    else
        ChangeStack::instance().add(std::make_unique<EnableBorderChange>(slice_, before, !before));
    showValues();
}

void SubtitleEditWidget::showColourPicker(Colour which) {
    if (!slice_) return;
    const intl::S& s = intl::S::of(&editor_.window());
    // Keeps one dialog at a time: opening a second colour closes the first without applying it.
    delete colourDialog_.data();
    ColorPickDialog::Options options;
    options.title = s.chooseColor();
    options.confirm = s.confirm();
    options.cancel = s.cancel();
    options.initial = QColor::fromRgb(picked_[which]);
    // Every colour moved to is kept, also when the dialog is cancelled: the next dialog starts from it.
    options.onMove = [this, which](const QColor& colour) { picked_[which] = colour.rgba(); };
    options.onConfirm = [this, which] { confirmColour(which); };
    colourDialog_ = new ColorPickDialog(std::move(options), this);
    // The dialog destroys itself on closing and colourDialog_ becomes null, so the deletes
    // elsewhere need no check.
    colourDialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once. The choice arrives later through onConfirm, which is why confirmColour
    // checks slice_ again.
    colourDialog_->open();
}

// Applies the colour last picked. It is compared with the slice, so confirming the present colour
// pushes nothing, even after moving through others.
void SubtitleEditWidget::confirmColour(Colour which) {
    if (!slice_) return;
    const std::uint32_t picked = picked_[which];
    switch (which) {
        case TextColour:
        case BackgroundColour: {
            const bool text = which == TextColour;
            const std::uint32_t current = text ? slice_->color() : slice_->defaultBackgroundColor();
            if (picked == current) return;
            TextStyle before;
            TextStyle after;
            (text ? before.color : before.backgroundColor) = current;
            (text ? after.color : after.backgroundColor) = picked;
            (text ? mirror_.color : mirror_.background) = picked;
            // Text and background colours are part of the text style and go in a TextStyleChange;
            // the border and outline colours have change types of their own.
            ChangeStack::instance().add(std::make_unique<TextStyleChange>(slice_, before, after));
            break;
        }
        case BorderColour:
            if (picked == slice_->borderColor()) return;
            mirror_.borderColor = picked;
            ChangeStack::instance().add(
                std::make_unique<BorderColorChange>(slice_, slice_->borderColor(), picked));
            break;
        case OutlineColour:
            if (picked == slice_->outlineColor()) return;
            mirror_.outlineColor = picked;
            ChangeStack::instance().add(
                std::make_unique<OutlineColorChange>(slice_, slice_->outlineColor(), picked));
            break;
    }
    showValues();
}

// Lets the panel stay when the user goes from one text slice to another. If nothing, or a slice of
// another kind, is under edit, the panel keeps its old slice and leaves its removal to the layout.
void SubtitleEditWidget::onEditingSliceChanged() {
    auto next = std::dynamic_pointer_cast<EditTextSlice>(editor_.viewport().editingSlice());
    if (!next || next == slice_) return;
    commitPending();  // an edit in progress belongs to the slice it began on
    // An open dialog would otherwise apply a colour picked for the old slice to the new one.
    delete colourDialog_.data();
    slice_ = std::move(next);
    mirror_ = Mirror{};  // every value differs: the refresh shows the new slice
    // A new slice could hold just the default values, and the refresh would then see no difference
    // and stop. -1 lies outside the alpha box's 0..255, so the comparison fails and the controls
    // are filled.
    mirror_.textAlpha = -1;
    updateSliceInfo();
}

}  // namespace cutloom
