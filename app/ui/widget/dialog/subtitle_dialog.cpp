/*
 * Builds the form in which a subtitle's label, font, size, flags and colour are chosen, and hands
 * the result to a callback. The handlers for font, size, flags and colour write to one static
 * record and then call refresh(), which pushes that record back into the controls and the preview.
 * The label is kept apart, in the dialog object, and its row swaps between a read-only view and an
 * edit field. The build functions have to run before refresh(), which uses the controls they
 * create. Creating reads the same record the preview is drawn from.
 */
#include "ui/widget/dialog/subtitle_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_raster_request.h"
#include "l10n.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/dialog/subtitle_color_picker.h"
#include "ui/widget/font/cjk_font_family.h"
#include "ui/widget/font/font_sizes.h"
#include "ui/widget/font/system_font_selector.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/hover_button.h"
#include "ui/widget/parts/selectable_button.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr int kTitleHeight = 30;
constexpr int kRowHeight = 30;
constexpr QSize kStyleButtonSize(25, 25);
constexpr QSize kColorButtonSize(54, 32);
constexpr QSize kSizeBoxSize(180, 28);
constexpr int kListHeight = 240;
constexpr int kSizeRowHeight = 24;
// The side padding counts twice, in the preview's size hint and in its text area. The end padding
// only enters the height hint, because the text is centred vertically when painted.
constexpr int kPreviewSidePadding = 16;
constexpr int kPreviewEndPadding = 28;
const QColor kLabelGround(0xf0, 0xf0, 0xf0);
const QColor kPreviewGround(0xee, 0xee, 0xee);
const QColor kCreateHover(0x00, 0x80, 0xdd);

struct StylePictures {
    const char* normal;
    const char* selected;
};
// In SubtitleDialog::Style order.
constexpr StylePictures kStylePictures[] = {
    {"assets/images/font/jiacu.png", "assets/images/font/jiacu_hover.png"},
    {"assets/images/font/qingxie.png", "assets/images/font/qingxie_hover.png"},
    {"assets/images/font/xiahuaxian.png", "assets/images/font/xiahuaxian_hover.png"},
    {"assets/images/font/strikeout.png", "assets/images/font/strikeout_hover.png"},
};

// The colour button: a 54 x 32 box filled with the colour, a thin grey border, slightly rounded corners.
class ColorSwatch final : public HoverButton {
  public:
    ColorSwatch(QColor color, QWidget* parent) : HoverButton(parent), color_(color) {
        setFixedSize(kColorButtonSize);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(QColor color) {
        color_ = color;
        // Nothing else tells Qt that the look has changed, so the repaint is requested here.
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the one-pixel border on whole pixels: across a width of 54 the
        // path runs from 0.5 to 53.5, so the stroke covers pixels 0 to 53 and is not cut off at
        // the edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.fillPath(box, color_);
        painter.setPen(QColor::fromRgba(isHovered() ? colors::kBlue : colors::kGrey));
        painter.drawPath(box);
        if (hasFocus()) paintFocusFrame(painter, rect().adjusted(3, 3, -3, -3));
    }

  private:
    QColor color_;
};

// The light grey box with "Subtitle" centred in the template's style; as high as the text plus its padding.
class PreviewBox final : public QWidget {
  public:
    PreviewBox(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The style's font becomes the widget's own font, so sizeHint() and paintEvent() read the same
    // one. updateGeometry() reports the new hint to the layout, which refresh() then uses to fit
    // the dialog's height.
    void setStyle(const QFont& font, QColor color) {
        setFont(font);
        color_ = color;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // With a font 29 pixels high the hint is 29 + 2 * 28 = 85 pixels high.
        return QSize(metrics.horizontalAdvance(text_) + 2 * kPreviewSidePadding,
                     metrics.height() + 2 * kPreviewEndPadding);
    }
    // A minimum width of zero keeps a large font from demanding more than the dialog's fixed
    // width; the full text height stays required.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kPreviewGround);
        // Drawn by the subtitle rasterizer, as the subtitles made from the template are (a family without a
        // bold face turns bold there at every size); the decorations take the text's colour.
        const QRect area = rect().adjusted(kPreviewSidePadding, 0, -kPreviewSidePadding, 0);
        TextRasterRequest request;
        request.canvasWidth = area.width();
        request.canvasHeight = area.height();
        request.text = text_;
        request.fontFamily = font().families().value(0);
        // pixelSize() is -1 for a font given in points, so setStyle() needs a font with a pixel
        // size, as previewFont() makes it.
        request.fontSize = font().pixelSize();
        request.textColor = color_.rgba();
        request.textAlpha = color_.alpha();
        request.bold = font().bold();
        request.italic = font().italic();
        request.underline = font().underline();
        request.strikeOut = font().strikeOut();
        const QImage text = LocalTextPainter::paint(request);
        // A null image leaves just the grey ground. Otherwise the image is centred in the area:
        // one 300 wide in an area 400 wide starts 50 pixels from its left edge.
        if (!text.isNull())
            painter.drawImage(area.left() + (area.width() - text.width()) / 2,
                              area.top() + (area.height() - text.height()) / 2, text);
    }

  private:
    QString text_;
    QColor color_;
};

// Create (white on blue, a darker blue while hovered) and Cancel (grey text, a light grey ground while
// hovered): at least 100 x 34, 12 px text.
class ActionButton final : public QPushButton {
  public:
    enum class Look { Filled, Plain };

    ActionButton(const QString& text, Look look, QWidget* parent) : QPushButton(text, parent), look_(look) {
        setFont(controlFont(12));
        // Makes Qt repaint the button when the pointer enters or leaves, which paintEvent() needs
        // because it reads underMouse().
        setAttribute(Qt::WA_Hover);
        // A push button in a QDialog is auto-default unless told otherwise, and Enter in the label
        // field could then click it.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // A text 60 pixels wide gives 92 and is raised to 100; one 90 wide gives 122.
        return QSize(std::max(100, QFontMetrics(font()).horizontalAdvance(text()) + 32), 34);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 4, 4);
        // isDown() also lights the button while it is pressed from the keyboard with the pointer
        // elsewhere.
        const bool lit = underMouse() || isDown();
        if (look_ == Look::Filled) {
            painter.fillPath(box, lit ? kCreateHover : QColor::fromRgba(colors::kBlue));
            painter.setPen(Qt::white);
        } else {
            if (lit) painter.fillPath(box, QColor::fromRgba(colors::kRow));
            painter.setPen(QColor::fromRgba(colors::kGrey));
        }
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
    }

  private:
    Look look_;
};

// The size box gets this as its item painter. It leaves the painter's pen and font changed.
void paintSizeRow(QPainter& painter, const QRect& row, const QString& size, bool hovered) {
    painter.fillRect(row, hovered ? QColor::fromRgba(colors::kBlue) : QColor(Qt::white));
    painter.setPen(hovered ? QColor(Qt::white) : QColor::fromRgba(colors::kInk));
    painter.setFont(controlFont(12));
    painter.drawText(row.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, size);
}

QFont previewFont(const SubtitleDialog::KeptValues& kept) {
    QFont font;
    font.setFamilies({kept.fontFamily});
    // Qt accepts only pixel sizes above zero, so the rounded size is raised to at least 1: 23.5
    // becomes 24, and 0.3 becomes 1. The kept size itself is not rounded.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(kept.fontSize))));
    font.setWeight(kept.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(kept.italic);
    font.setUnderline(kept.underline);
    font.setStrikeOut(kept.strikeOut);
    return font;
}

// Returns a reference into the record, so one mapping serves both reading and flipping a flag. The
// reference is valid only as long as the record passed in. StrikeOut leaves the switch and takes
// the final return, which gives the function a result on every path.
bool& flagOf(SubtitleDialog::KeptValues& kept, SubtitleDialog::Style style) {
    switch (style) {
        case SubtitleDialog::Style::Bold:
            return kept.bold;
        case SubtitleDialog::Style::Italic:
            return kept.italic;
        case SubtitleDialog::Style::Underline:
            return kept.underline;
        case SubtitleDialog::Style::StrikeOut:
            break;
    }
    return kept.strikeOut;
}

// Has to follow the enum's order: buildStyleRow() appends the buttons in this order, and
// styleButton() finds them by enum value. Underline has the value 2, so it must be the third
// entry.
constexpr SubtitleDialog::Style kStyles[] = {SubtitleDialog::Style::Bold, SubtitleDialog::Style::Italic,
                                             SubtitleDialog::Style::Underline,
                                             SubtitleDialog::Style::StrikeOut};

}  // namespace

SubtitleDialog::KeptValues& SubtitleDialog::keptValues() {
    // Built on the first call and shared by every dialog of the run. Handlers change it at once,
    // so a style changed before Cancel is still there at the next opening.
    static KeptValues kept;
    return kept;
}

// The height of 1 is only a start value; refresh() at the end sets the real one.
SubtitleDialog::SubtitleDialog(const QList<FontData>& installed, OnCreate onCreate, QWidget* parent)
    : FramedDialog(QSize(kWidth, 1), parent), onCreate_(std::move(onCreate)) {
    KeptValues& kept = keptValues();
    if (kept.fontFamily.isEmpty()) kept.fontFamily = cjkSansFamily();
    const intl::S& s = intl::S::of(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    titleBar_ = new DialogTitleBar(s.creatTemplate(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(titleBar_, &DialogTitleBar::closeRequested, this, &SubtitleDialog::reject);
    column->addWidget(titleBar_);
    column->addWidget(new DialogDivider(this));

    // The order of these calls is the order of the rows from top to bottom. refresh() comes last
    // because it dereferences the size box, font selector, style buttons, swatch and preview.
    buildLabelRow();
    buildFontRow(installed);
    buildStyleRow();
    buildPreviewRow();
    buildButtons();
    refresh();
}

SubtitleDialog::~SubtitleDialog() = default;

void SubtitleDialog::buildLabelRow() {
    const intl::S& s = intl::S::of(this);
    labelRow_ = new QWidget(this);
    labelRow_->setObjectName(QStringLiteral("labelRow"));
    // A double click on a child that ignores it, such as a plain QLabel, is passed up to the row
    // and so reaches the filter as well.
    labelRow_->installEventFilter(this);
    auto* row = new QHBoxLayout(labelRow_);
    row->setContentsMargins(20, 16, 20, 0);
    row->setSpacing(8);
    labelCheck_ = new CustomCheckBox(false, QSize(20, 20), labelRow_);
    connect(labelCheck_, &QAbstractButton::clicked, this, [this] {
        // The decision rests on editing_, not on the box's own state; both functions set the box
        // themselves. setChecked() does not emit clicked, so this handler is not entered again.
        if (editing_) {
            stopEditing();
        } else {
            startEditing();
        }
    });
    row->addWidget(labelCheck_);
    auto* caption = new QLabel(s.label(), labelRow_);
    caption->setFont(controlFont(12));
    row->addWidget(caption);
    labelView_ = new QLabel(labelRow_);  // replaced by the styled view at once
    row->addWidget(labelView_, 1);
    // Needs labelCheck_ and labelView_ in place, as it unchecks the one and replaces the other.
    stopEditing();
    // The row keeps the height the placeholder needs (the English one takes two lines), editing or not.
    QLayout* rowLayout = labelRow_->layout();
    // Word wrap makes the height depend on the width, so it is measured at the dialog's inner
    // width, 600 - 2 = 598, without the one-pixel margins. label_ is still empty here, so the view
    // being measured holds the placeholder.
    labelRow_->setFixedHeight(rowLayout->hasHeightForWidth() ? rowLayout->totalHeightForWidth(kWidth - 2)
                                                             : rowLayout->totalSizeHint().height());
    layout()->addWidget(labelRow_);
}

void SubtitleDialog::buildFontRow(const QList<FontData>& installed) {
    const intl::S& s = intl::S::of(this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 16, 20, 0);
    row->setSpacing(8);
    // The selector reports its first family when the kept one is not installed; that one is then kept.
    fontSelector_ = new SystemFontSelector(installed, keptValues().fontFamily,
                                           SystemFontSelector::Options{200, kListHeight}, this);
    connect(fontSelector_, &SystemFontSelector::familyChosen, this, &SubtitleDialog::onSelectFontFamily);
    row->addWidget(fontSelector_);
    row->addStretch(1);
    auto* caption = new QLabel(s.fontSize(), this);
    caption->setFont(controlFont(12));
    row->addWidget(caption);
    CoustomDropDownMenu<QString>::Options options;
    options.geometry = {kSizeBoxSize, kListHeight, std::nullopt};
    options.value = keptValues().fontSizeText;
    options.items = fontSizes();
    options.itemHeight = kSizeRowHeight;
    options.paintItem = paintSizeRow;
    options.onChange = [this](const QString& text) { onSelectSize(text); };
    sizeBox_ = new CoustomDropDownMenu<QString>(std::move(options), this);
    row->addWidget(sizeBox_);
    // layout() returns a plain QLayout, which has no addLayout(). The cast holds because the
    // constructor installed a QVBoxLayout before any row is built; the other rows depend on this
    // too.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void SubtitleDialog::buildStyleRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 16, 20, 0);
    row->setSpacing(10);
    for (const Style style : kStyles) {
        // The enum value is the index into the picture table, so both must keep the same order.
        const StylePictures& pictures = kStylePictures[static_cast<int>(style)];
        const QString selected = QLatin1String(pictures.selected);
        auto* button =
            new SelectableButton(kStyleButtonSize, {QLatin1String(pictures.normal), selected, selected},
                                 flagOf(keptValues(), style), this);
        // The style is captured by value, since the loop variable is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, style] { toggle(style); });
        styleButtons_.append(button);
        row->addWidget(button);
    }
    auto* swatch = new ColorSwatch(keptValues().currentColor, this);
    connect(swatch, &QAbstractButton::clicked, this, [this] { showColorPicker(); });
    // Held as a QAbstractButton because ColorSwatch is local to this file. refresh() casts it
    // back, so nothing but a ColorSwatch may be stored here.
    colorButton_ = swatch;
    row->addWidget(colorButton_);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void SubtitleDialog::buildPreviewRow() {
    const intl::S& s = intl::S::of(this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 16, 20, 0);
    row->setSpacing(8);
    auto* caption = new QLabel(s.preview(), this);
    caption->setFont(controlFont(12));
    // Keeps the caption at the top edge while the preview box grows with the font size.
    row->addWidget(caption, 0, Qt::AlignTop);
    preview_ = new PreviewBox(s.subtitleTemplate(), this);
    preview_->setObjectName(QStringLiteral("subtitlePreview"));
    row->addWidget(preview_, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void SubtitleDialog::buildButtons() {
    const intl::S& s = intl::S::of(this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    row->addStretch(1);
    create_ = new ActionButton(s.create(), ActionButton::Look::Filled, this);
    cancel_ = new ActionButton(s.cancel(), ActionButton::Look::Plain, this);
    row->addWidget(create_);
    row->addWidget(cancel_);
    row->addStretch(1);
    connect(create_, &QAbstractButton::clicked, this, &SubtitleDialog::create);
    connect(cancel_, &QAbstractButton::clicked, this, &SubtitleDialog::reject);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

QLineEdit* SubtitleDialog::labelField() const {
    return labelField_;
}

QLabel* SubtitleDialog::labelView() const {
    return labelView_;
}

// Null before the first showing and again after a closed picker has been deleted, because picker_
// is a QPointer.
SubtitleColorPicker* SubtitleDialog::colorPicker() const {
    return picker_;
}

// value() gives null for an index that is not in the list, so this returns null until
// buildStyleRow() has added the button.
SelectableButton* SubtitleDialog::styleButton(Style style) const {
    return styleButtons_.value(static_cast<int>(style));
}

SubtitleTemplate SubtitleDialog::currentTemplate() const {
    const KeptValues& kept = keptValues();
    // The values are matched to the fields by position. The last four are all bool, so swapping
    // two of them would still compile and mix up the flags.
    return SubtitleTemplate{label_,    kept.fontFamily, kept.fontSize,  kept.currentColor,
                            kept.bold, kept.italic,     kept.underline, kept.strikeOut};
}

void SubtitleDialog::startEditing() {
    if (editing_) return;
    editing_ = true;
    const intl::S& s = intl::S::of(this);
    auto* field = new QLineEdit(labelRow_);
    field->setMaxLength(kLabelMaxLength);
    field->setText(label_);
    field->setPlaceholderText(s.labelTooltip());
    field->setClearButtonEnabled(true);
    field->setFont(controlFont(12));
    field->setFixedHeight(kRowHeight);
    // label_ follows each change of the text, so stopEditing() and currentTemplate() need not read
    // the field. The connection comes after setText(), which merely puts label_ into the field.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { label_ = text; });
    delete labelRow_->layout()->replaceWidget(labelView_, field);  // the old widget's layout item is ours
    // replaceWidget() does not delete the old widget, which would stay behind as a child of the
    // row. The QPointer turns null by itself, so labelView() returns null while editing.
    delete labelView_.data();
    labelField_ = field;
    labelCheck_->setChecked(true);
    field->setFocus();
    // Once more after this turn: the press that switched editing on may still move the focus.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
}

// Has no guard on editing_, because buildLabelRow() also calls it to install the first view. What
// was typed is kept, since it is already in label_.
void SubtitleDialog::stopEditing() {
    editing_ = false;
    labelCheck_->setChecked(false);
    auto* view = new QLabel(labelRow_);
    view->setObjectName(QStringLiteral("labelView"));
    // Without this QLabel guesses the format, and a label typed with tags could be shown as rich
    // text.
    view->setTextFormat(Qt::PlainText);
    view->setFont(controlFont(12));
    view->setWordWrap(true);
    view->setMinimumHeight(kRowHeight);
    view->setContentsMargins(8, 0, 8, 0);
    // The grey Window colour set below is painted only when the label fills its own background.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, kLabelGround);
    palette.setColor(QPalette::WindowText,
                     label_.isEmpty() ? QColor::fromRgba(colors::kGrey) : QColor::fromRgba(colors::kInk));
    view->setPalette(palette);
    view->setText(label_.isEmpty() ? intl::S::of(this).labelTooltip() : label_);
    // The field is replaced if there is one; on the first call it is the bare label from
    // buildLabelRow().
    QWidget* shown = labelField_ ? static_cast<QWidget*>(labelField_.data()) : labelView_.data();
    delete labelRow_->layout()->replaceWidget(shown, view);  // the old widget's layout item is ours
    delete shown;
    labelView_ = view;
}

void SubtitleDialog::toggle(Style style) {
    bool& flag = flagOf(keptValues(), style);
    flag = !flag;
    refresh();
}

void SubtitleDialog::onSelectFontFamily(const QString& family) {
    keptValues().fontFamily = family;
    refresh();
}

void SubtitleDialog::onSelectSize(const QString& text) {
    bool ok = false;
    // Text that is not a whole number, such as "24.5" or an empty one, leaves the kept size as it
    // was.
    const int size = text.toInt(&ok);
    if (!ok) return;
    keptValues().fontSize = size;
    refresh();
}

void SubtitleDialog::changeColor(const QColor& color) {
    // Only the picker's colour changes here. The swatch and the preview show currentColor, which
    // follows when the picker is confirmed.
    keptValues().pickerColor = color;
    refresh();
}

SubtitleColorPicker* SubtitleDialog::showColorPicker() {
    auto* picker = new SubtitleColorPicker(keptValues().pickerColor, this);
    // Each call makes a new picker, so a closed one has to delete itself or it would stay as a
    // child until the dialog goes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &SubtitleColorPicker::colorChanged, this, &SubtitleDialog::changeColor);
    connect(picker, &SubtitleColorPicker::confirmed, this, [this] {
        KeptValues& kept = keptValues();
        kept.currentColor = kept.pickerColor;
        refresh();
    });
    picker_ = picker;
    // open() returns at once, so the caller gets the picker while it is still showing; the result
    // arrives through the signals connected above.
    picker->open();
    return picker;
}

void SubtitleDialog::refresh() {
    KeptValues& kept = keptValues();
    // The shown text is looked up by the whole part of the size: 24.7 selects the entry "24" if
    // the list has one. Without a match the previous text stays.
    const int truncated = static_cast<int>(kept.fontSize);
    for (const QString& text : fontSizes()) {
        if (text.toInt() == truncated) {
            kept.fontSizeText = text;
            break;
        }
    }
    sizeBox_->setValue(kept.fontSizeText);
    // A selector that already shows the kept family is left alone.
    if (fontSelector_->shownFamily() != kept.fontFamily) fontSelector_->setSelectedFamily(kept.fontFamily);
    for (const Style style : kStyles)
        styleButton(style)->setSelected(flagOf(kept, style));
    static_cast<ColorSwatch*>(colorButton_)->setColor(kept.currentColor);
    static_cast<PreviewBox*>(preview_)->setStyle(previewFont(kept), kept.currentColor);
    // Lays out now instead of at the next layout request, so that the height taken below already
    // fits the new preview font.
    layout()->activate();
    setFixedSize(kWidth, layout()->sizeHint().height());
}

void SubtitleDialog::create() {
    // A copy: the callback may do anything, this dialog closes afterwards.
    const OnCreate onCreate = onCreate_;
    // An empty callback is allowed; the dialog then just closes. The template is collected before
    // accept(), while the dialog is still open.
    if (onCreate) onCreate(currentTemplate());
    accept();
}

bool SubtitleDialog::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the double click that starts editing. While editing, it goes to the
    // base class like other events.
    if (watched == labelRow_ && event->type() == QEvent::MouseButtonDblClick && !editing_) {
        startEditing();
        return true;
    }
    return FramedDialog::eventFilter(watched, event);
}

}  // namespace cutloom
