/*
 * Collects an export's settings in a folding dialog and hands them to a callback once the target
 * path has passed its checks. Most choices live in one static record shared by all instances; the
 * name, folder, resolution and speed belong to each dialog. Handlers of the controls store a value
 * and mostly call refresh(), which writes the state back into the controls, so both sections must
 * be built before the first refresh. Export runs doExport(), which may ask about an existing file
 * and ends in handOver(), where the dialog closes before the callback runs.
 */
#include "export_video_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app_config/app_config.h"
#include "l10n.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/dialog/folder_chooser.h"
#include "ui/widget/dialog/folder_write_probe.h"
#include "ui/widget/dialog/help_widget.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/styled_icon_button.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr int kNarrowWidth = 520;
constexpr int kEnglishOpenWidth = 690;
constexpr int kFoldedHeight = 210;
// The advanced section gets what the fixed parts leave: 450 less 2 for the margins, 30 for the
// title, 175 for the common section and 2 for the two dividers, so 241 px. Changing one of these
// heights changes that room.
constexpr int kOpenHeight = 450;
constexpr int kTitleHeight = 30;
constexpr int kCommonHeight = 175;
constexpr int kSideMargin = 20;
constexpr int kMenuRowHeight = 20;
constexpr QSize kHintSize(300, 140);
constexpr QSize kReplaceSize(380, 160);
constexpr QRgb kMenuRowGround = 0xffeeeeee;

// "Advanced" with an arrow that points up while the section is open and down while it is folded.
class AdvancedToggle final : public QAbstractButton {
  public:
    AdvancedToggle(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setFont(controlFont(12));
        setCursor(Qt::PointingHandCursor);
        // Tab can give it the focus, a click does not, so clicking the toggle leaves the keyboard
        // where it was.
        setFocusPolicy(Qt::TabFocus);
    }
    void setOpen(bool open) {
        open_ = open;
        update();
    }
    QSize sizeHint() const override {
        // Text, gap and arrow as paintEvent lays them out, plus 4 px to the right of the arrow:
        // the text's width + 20 in all. Both methods must use the same font and constants, or the
        // arrow is cut off.
        return QSize(QFontMetrics(font()).horizontalAdvance(text()) + kArrowGap + kArrow + 4, 26);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = QColor::fromRgba(underMouse() || isDown() ? colors::kBlue : colors::kInk);
        painter.setPen(ink);
        painter.setFont(font());
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        const QPointF centre(textWidth + kArrowGap + kArrow / 2.0, height() / 2.0);
        const double half = kArrow / 2.0;
        // Half the arrow's height, signed: folded it is 2.5, so the middle point lies 5 px below
        // the two ends and the arrow points down; open it is -2.5 and the same three points give
        // an arrow pointing up.
        const double rise = open_ ? -half / 2 : half / 2;
        QPainterPath arrow;
        arrow.moveTo(centre.x() - half, centre.y() - rise);
        arrow.lineTo(centre.x(), centre.y() + rise);
        arrow.lineTo(centre.x() + half, centre.y() - rise);
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(arrow);
        if (hasFocus()) paintFocusFrame(painter, rect());
    }
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        // The ink depends on underMouse(), so entering and leaving each have to ask for a repaint.
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

  private:
    static constexpr int kArrow = 10;
    static constexpr int kArrowGap = 6;
    bool open_ = false;
};

// The blue Export button, 90 x 35 with white text. A click takes the keyboard focus, so a spin box being
// edited finishes its edit before the export reads the settings.
class ExportButton final : public QPushButton {
  public:
    ExportButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setFixedSize(90, 35);
        setFont(controlFont(12));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Qt makes a push button in a dialog auto-default, so Enter in a field such as the name
        // could press it and start the export. Turning that off leaves the click and the button's
        // own keys.
        setAutoDefault(false);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRgb ground = isDown() ? colors::kDarkBlue : colors::kBlue;
        painter.fillRect(rect(), QColor::fromRgba(ground));
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus() && focusFromKeyboard_) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
    }
    void focusInEvent(QFocusEvent* event) override {
        // A click focuses the button too, so the reason is noted here and the focus frame is drawn
        // only after Tab or Shift+Tab.
        focusFromKeyboard_ =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QPushButton::focusInEvent(event);
    }

  private:
    bool focusFromKeyboard_ = false;
};

// The white 65 x 26 box with a thin grey border that holds a spin box.
class SpinBoxFrame final : public QWidget {
  public:
    SpinBoxFrame(CustomSpinBox* box, QWidget* parent) : QWidget(parent) {
        setFixedSize(65, 26);
        auto* layout = new QHBoxLayout(this);
        // The 1 px margin keeps the spin box off the border painted below; the box gets 63 x 24.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(box);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor::fromRgba(isEnabled() ? colors::kGrey : colors::kDisabledBorder));
        // A one-pixel pen draws a rectangle's right and bottom edges one pixel outside its size,
        // so without the shrink those two sides would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QLabel* makeLabel(const QString& text, QWidget* parent, QRgb ink = colors::kInk) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing at rich text, so a label containing angle brackets appears
    // as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(controlFont(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(ink));
    label->setPalette(palette);
    return label;
}

QLineEdit* makeField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFixedHeight(26);
    field->setFont(controlFont(12));
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #999999; background: white; "
                       "color: #333333; padding: 0 4px; }"
                       "QLineEdit:read-only { color: #666666; }"));
    keepEditorKeys(field);
    return field;
}

// Entries of the dialog's drop-downs: 20 px rows, the one under the pointer white on blue, the others black
// on light grey.
template <typename T>
typename CoustomDropDownMenu<T>::ItemPainter menuRowPainter(std::function<QString(const T&)> textOf) {
    return [textOf = std::move(textOf)](QPainter& painter, const QRect& row, const T& item, bool hovered) {
        painter.fillRect(row, QColor::fromRgba(hovered ? colors::kBlue : kMenuRowGround));
        painter.setPen(hovered ? Qt::white : Qt::black);
        painter.setFont(controlFont(12));
        painter.drawText(row.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         textOf(item));
    };
}

template <typename T>
CoustomDropDownMenu<T>* makeMenu(QSize size, QList<T> items, std::function<QString(const T&)> textOf,
                                 std::function<void(const T&)> onChange, QWidget* parent) {
    typename CoustomDropDownMenu<T>::Options options;
    // The whole list shows: it may reach below the dialog, which is a window of its own.
    options.geometry = {size, static_cast<int>(items.size()) * kMenuRowHeight + 2, std::nullopt};
    // The list is moved away only here, after the geometry above has read its length: seven frame
    // rates give 7 * 20 + 2 = 142 px.
    options.items = std::move(items);
    options.itemHeight = kMenuRowHeight;
    // The row painter takes its own copy of textOf before the next line moves the original; in the
    // other order it would be left with a moved-from function.
    options.paintItem = menuRowPainter<T>(textOf);
    options.textOf = std::move(textOf);
    options.onChange = std::move(onChange);
    auto* menu = new CoustomDropDownMenu<T>(std::move(options), parent);
    menu->setFixedSize(size);
    return menu;
}

QString plainText(const QString& text) {
    return text;
}

QStringList presetTexts(const intl::S& s) {
    // The order carries meaning: the kept preset is an index into this list, and currentSettings()
    // treats index 1 differently from the others. A new entry belongs at the end, unless that test
    // and the kept index change with it.
    return {s.recommand(), s.volumepriority(), s.qualitypriority()};
}

// Each row is followed by a stretch of equal weight, so the spare height of a section spreads
// evenly between its rows.
QHBoxLayout* row(QVBoxLayout* column) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    column->addLayout(line);
    column->addStretch(1);
    return line;
}

}  // namespace

ExportVideoDialog::KeptSettings& ExportVideoDialog::keptSettings() {
    // One record for the whole process, created on first use. It outlives each dialog, so the next
    // one opens with the last choices for frame rate, container, size mode, custom values and bit
    // rate, and with the advanced section as it was left.
    static KeptSettings kept;  // GUI thread only, like the dialog
    return kept;
}

const QStringList& ExportVideoDialog::containers() {
    // Each suffix includes its dot, since the path is built by plain joining. The first entry is
    // the one used when nothing has been chosen yet.
    static const QStringList list{QStringLiteral(".mp4"), QStringLiteral(".m4a"), QStringLiteral(".mov")};
    return list;
}

const QStringList& ExportVideoDialog::frameRates() {
    // Menu texts that are parsed back with toInt, so each must be a bare whole number. "30" has to
    // stay in the list, because refresh() falls back to it.
    static const QStringList list{QStringLiteral("5"),  QStringLiteral("7"),  QStringLiteral("10"),
                                  QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"),
                                  QStringLiteral("30")};
    return list;
}

const QStringList& ExportVideoDialog::speeds() {
    static const QStringList list{QStringLiteral("0.5"),  QStringLiteral("0.75"), QStringLiteral("1.0"),
                                  QStringLiteral("1.25"), QStringLiteral("1.5"),  QStringLiteral("2.0")};
    return list;
}

bool ExportVideoDialog::hasForbiddenCharacter(const QString& name) {
    // Slash and backslash would make the name reach into another folder, and Windows allows none
    // of the nine in a file name. An empty name has none of them and returns false, which is why
    // doExport() tests for emptiness first.
    static const QString forbidden = QStringLiteral("*/|:<>?\"\\");
    for (const QChar c : name)
        if (forbidden.contains(c)) return true;
    return false;
}

QString ExportVideoDialog::defaultName() {
    // The time is written without colons, so the proposed name passes hasForbiddenCharacter(). Two
    // dialogs opened within the same second propose the same name; the question about an existing
    // file covers that case.
    return QStringLiteral("export_") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString ExportVideoDialog::defaultFolder(const AppConfig& config) {
    // The stored folder is taken as it is, even if it has since been removed; doExport() checks it
    // when the user exports.
    return config.exportDir().isEmpty() ? QDir::homePath() : config.exportDir();
}

ExportVideoDialog::ExportVideoDialog(QSizeF projectSize, AppConfig& config, OnExport onExport,
                                     QWidget* parent)
    : FramedDialog(QSize(kNarrowWidth, kFoldedHeight), parent),
      config_(config),
      onExport_(std::move(onExport)),
      resolutions_(VideoSize::choicesFor(projectSize)),
      selected_(VideoSize::rounded(projectSize)) {
    const intl::S& s = intl::S::of(this);
    KeptSettings& kept = keptSettings();
    // Set before the sections are built and refreshed, because refresh() passes the kept suffix
    // straight to the container menu. Later dialogs find it filled and keep the user's choice.
    if (!kept.suffix) kept.suffix = containers().front();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    controls_.titleBar =
        new DialogTitleBar(s.exportMV(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(controls_.titleBar, &DialogTitleBar::closeRequested, this, &ExportVideoDialog::reject);
    column->addWidget(controls_.titleBar);
    column->addWidget(new DialogDivider(this));
    column->addWidget(buildCommonSection(projectSize));
    advancedDivider_ = new DialogDivider(this);
    column->addWidget(advancedDivider_);
    controls_.advancedSection = buildAdvancedSection(projectSize);
    column->addWidget(controls_.advancedSection, 1);
    column->addStretch(0);

    // The name and folder fields are created inside buildCommonSection(), so they can only be
    // filled from here on.
    controls_.name->setText(defaultName());
    controls_.folder->setText(defaultFolder(config_));
    // Comes last: it uses controls from both sections and the divider between them, and gives the
    // dialog its real size if the advanced section was left open.
    refresh();
}

ExportVideoDialog::~ExportVideoDialog() = default;

QFileDialog* ExportVideoDialog::folderChooser() const {
    return chooser_;
}

MessageDialog* ExportVideoDialog::hint() const {
    return hint_;
}

QWidget* ExportVideoDialog::buildCommonSection(const QSizeF&) {
    const intl::S& s = intl::S::of(this);
    KeptSettings& kept = keptSettings();
    auto* section = new QWidget(this);
    section->setFixedHeight(kCommonHeight);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    column->setSpacing(0);
    column->addStretch(1);

    column->addWidget(makeLabel(s.exportMVSettings(), section, colors::kGrey));
    column->addStretch(1);

    QLabel* fpsLabel = makeLabel(s.fps(), section);
    QLabel* folderLabel = makeLabel(s.savePath(), section);
    QLabel* nameLabel = makeLabel(s.videoName(), section);
    // All three labels get the width of the widest, so that the controls beside them start at the
    // same x in each language.
    int labelWidth = 0;
    for (QLabel* label : {fpsLabel, folderLabel, nameLabel})
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel* label : {fpsLabel, folderLabel, nameLabel})
        label->setFixedWidth(labelWidth);

    QHBoxLayout* fps = row(column);
    fps->addWidget(fpsLabel);
    controls_.frameRate = makeMenu<QString>(
        QSize(60, 26), frameRates(), &plainText,
        [this](const QString& text) {
            bool ok = false;
            const int rate = text.toInt(&ok);
            // A text that is no number leaves the kept rate alone, and the refresh puts the menu
            // back to it.
            if (ok) keptSettings().frameRate = rate;
            refresh();
        },
        section);
    fps->addWidget(controls_.frameRate);
    fps->addWidget(makeLabel(s.framePerSec(), section));
    fps->addStretch(1);

    QHBoxLayout* folder = row(column);
    folder->addWidget(folderLabel);
    controls_.folder = makeField(section);
    // Typing is barred here; the folder changes through the chooser, which also stores it in the
    // configuration.
    controls_.folder->setReadOnly(true);
    folder->addWidget(controls_.folder, 1);
    auto* folderButton = new StyledIconButton(
        QSize(25, 25), QStringLiteral("assets/images/setting_select_dir.png"),
        QStringLiteral("assets/images/setting_select_dir_hover.png"), QString(), section);
    controls_.folderButton = folderButton;
    connect(folderButton, &QAbstractButton::clicked, this, &ExportVideoDialog::chooseFolder);
    folder->addWidget(folderButton);

    QHBoxLayout* name = row(column);
    name->addWidget(nameLabel);
    controls_.name = makeField(section);
    name->addWidget(controls_.name, 1);
    controls_.container = makeMenu<QString>(
        QSize(65, 26), containers(), &plainText,
        [this](const QString& suffix) {
            keptSettings().suffix = suffix;
            refresh();
        },
        section);
    name->addWidget(controls_.container);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    auto* advanced = new AdvancedToggle(s.advance(), section);
    advanced->setOpen(kept.advancedOpen);
    controls_.advancedButton = advanced;
    connect(advanced, &QAbstractButton::clicked, this, &ExportVideoDialog::toggleAdvanced);
    actions->addWidget(advanced);
    actions->addStretch(1);
    controls_.exportButton = new ExportButton(s.export_(), section);
    connect(controls_.exportButton, &QAbstractButton::clicked, this, &ExportVideoDialog::doExport);
    actions->addWidget(controls_.exportButton);
    column->addLayout(actions);
    column->addStretch(1);
    return section;
}

QWidget* ExportVideoDialog::buildAdvancedSection(const QSizeF& projectSize) {
    const intl::S& s = intl::S::of(this);
    KeptSettings& kept = keptSettings();
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    column->setSpacing(0);
    column->addStretch(1);

    column->addWidget(makeLabel(s.exportSize(), section, colors::kGrey));
    column->addStretch(1);

    // Both size buttons share this handler. It only records the mode; refresh() then gives both
    // buttons the new group value, which switches the other one off, and enables the controls that
    // belong to the mode.
    const auto sizeModeChanged = [this](const SizeMode& mode) {
        keptSettings().sizeMode = mode;
        refresh();
    };
    controls_.listSize = new StyledRadioButton<SizeMode>(
        {s.exportChoose(), true, SizeMode::List, kept.sizeMode, sizeModeChanged}, section);
    controls_.customSize = new StyledRadioButton<SizeMode>(
        {s.exportCustom(), true, SizeMode::Custom, kept.sizeMode, sizeModeChanged}, section);
    const auto bitRateModeChanged = [this](const BitRateMode& mode) {
        keptSettings().bitRateMode = mode;
        refresh();
    };
    controls_.presetRate = new StyledRadioButton<BitRateMode>(
        {s.exportChoose(), true, BitRateMode::Preset, kept.bitRateMode, bitRateModeChanged}, section);
    controls_.customRate = new StyledRadioButton<BitRateMode>(
        {s.exportCustom(), true, BitRateMode::Custom, kept.bitRateMode, bitRateModeChanged}, section);
    // One width for the radio buttons of both groups, so the menus and boxes to their right line
    // up across the size and bit rate rows.
    int radioWidth = 0;
    for (QWidget* radio :
         {static_cast<QWidget*>(controls_.listSize), static_cast<QWidget*>(controls_.customSize),
          static_cast<QWidget*>(controls_.presetRate), static_cast<QWidget*>(controls_.customRate)})
        radioWidth = std::max(radioWidth, radio->sizeHint().width());
    for (QWidget* radio :
         {static_cast<QWidget*>(controls_.listSize), static_cast<QWidget*>(controls_.customSize),
          static_cast<QWidget*>(controls_.presetRate), static_cast<QWidget*>(controls_.customRate)})
        radio->setFixedWidth(radioWidth);

    QHBoxLayout* list = row(column);
    list->addWidget(controls_.listSize);
    controls_.resolution = makeMenu<VideoSize>(
        QSize(110, 24), resolutions_, [](const VideoSize& size) { return size.text(); },
        [this](const VideoSize& size) {
            // Kept in this dialog and not in the shared record: the choices are made from this
            // project's size, and the next dialog starts again at its own project's size.
            selected_ = size;
            refresh();
        },
        section);
    list->addWidget(controls_.resolution);
    QLabel* note = makeLabel(s.srcSize(VideoSize::rounded(projectSize).text()), section);
    // The note takes the rest of its row; in the wide interface fonts of Linux its 12 px text runs past the
    // dialog's fixed width (and the closing parenthesis is lost), so it steps down to what fits, 10 px at
    // least.
    const int sectionWidth = LanguageProvider::isEnglish() ? kEnglishOpenWidth : kNarrowWidth;
    // What the fixed width leaves for the note after the borders, side margins, radio button, 110
    // px menu and two 8 px gaps: 352 px less the radio button at a dialog width of 520, and 522 px
    // less it at 690. It has to follow changes to those widths by hand.
    const int room = sectionWidth - 2 - 2 * kSideMargin - radioWidth - 110 - 2 * 8;
    for (int pixels = 11; pixels >= 10 && note->sizeHint().width() > room; --pixels)
        note->setFont(controlFont(pixels));
    list->addWidget(note);
    list->addStretch(1);

    QHBoxLayout* custom = row(column);
    custom->addWidget(controls_.customSize);
    // Bounds, start value and step of a box. The section is its first parent; the frame's layout
    // takes it over later.
    const auto spinBox = [section](int minimum, int maximum, int value, int step) {
        return new CustomSpinBox({minimum, maximum, value, step, true, nullptr}, section);
    };
    // Both ends of the range are multiples of 4, so snapping a width down never leaves it: 99
    // becomes 96, not less. The steps of 4 and 2 keep a value that is on the grid there.
    controls_.width = spinBox(96, 3840, kept.customWidth, 4);
    controls_.height = spinBox(96, 3840, kept.customHeight, 2);
    // Typing keeps the value as the box reports it; leaving the box snaps it down to the export's grid
    // (multiples of 4 wide, even high) and shows that.
    connect(controls_.width, &CustomSpinBox::valueChanged, this,
            [](int value) { keptSettings().customWidth = value; });
    // Storing each reported value matters because a refresh writes the kept numbers back into the
    // boxes; otherwise changing another control would undo what was typed. These two handlers do
    // not refresh, so the edit in progress is not rounded.
    connect(controls_.height, &CustomSpinBox::valueChanged, this,
            [](int value) { keptSettings().customHeight = value; });
    connect(controls_.width, &CustomSpinBox::editFinished, this, [this](int value) {
        // Integer division drops the remainder: 1279 / 4 * 4 is 1276. The refresh then shows the
        // snapped number in the box.
        keptSettings().customWidth = value / 4 * 4;
        refresh();
    });
    connect(controls_.height, &CustomSpinBox::editFinished, this, [this](int value) {
        // Same for the height with 2: 721 becomes 720.
        keptSettings().customHeight = value / 2 * 2;
        refresh();
    });
    custom->addWidget(makeLabel(s.exportWidth(), section));
    custom->addWidget(new SpinBoxFrame(controls_.width, section));
    custom->addSpacing(8);
    custom->addWidget(makeLabel(s.exportHeight(), section));
    custom->addWidget(new SpinBoxFrame(controls_.height, section));
    custom->addStretch(1);

    column->addWidget(makeLabel(s.bitrate(), section, colors::kGrey));
    column->addStretch(1);

    QHBoxLayout* preset = row(column);
    preset->addWidget(controls_.presetRate);
    controls_.preset = makeMenu<QString>(
        QSize(120, 24), presetTexts(s), &plainText,
        [this](const QString& text) {
            // The position is kept, not the text, so the choice does not depend on the interface
            // language. The lookup needs the three texts to differ, since equal ones would all
            // resolve to the first.
            const qsizetype index = presetTexts(intl::S::of(this)).indexOf(text);
            if (index >= 0) keptSettings().bitRatePreset = static_cast<int>(index);
            refresh();
        },
        section);
    preset->addWidget(controls_.preset);
    preset->addStretch(1);

    QHBoxLayout* rate = row(column);
    rate->addWidget(controls_.customRate);
    controls_.bitRate = spinBox(200, 500000, kept.customBitRate, 1);
    // The bit rate has no grid, so the finished edit is stored as it is and needs no refresh.
    connect(controls_.bitRate, &CustomSpinBox::valueChanged, this,
            [](int value) { keptSettings().customBitRate = value; });
    connect(controls_.bitRate, &CustomSpinBox::editFinished, this,
            [](int value) { keptSettings().customBitRate = value; });
    rate->addWidget(new SpinBoxFrame(controls_.bitRate, section));
    controls_.bitRateHelp = new HelpWidget(s.bitrateTooltip(), HelpWidget::State::Active, section);
    rate->addWidget(controls_.bitRateHelp);
    rate->addStretch(1);

    QHBoxLayout* speed = row(column);
    speed->addWidget(makeLabel(s.playRate(), section));
    controls_.speed = makeMenu<QString>(
        QSize(56, 24), speeds(), &plainText,
        [this](const QString& text) {
            bool ok = false;
            const double value = text.toDouble(&ok);
            // Belongs to this dialog alone, so a changed speed does not carry over to the next
            // export.
            if (ok) speed_ = value;
            refresh();
        },
        section);
    speed->addWidget(controls_.speed);
    speed->addWidget(makeLabel(s.changeRate(), section));
    speed->addStretch(1);
    return section;
}

// Brings the controls in line with the kept record and this dialog's own values; the handlers rely
// on it instead of touching other controls themselves. A new setting needs its line here, or its
// control goes stale after a change.
void ExportVideoDialog::refresh() {
    const intl::S& s = intl::S::of(this);
    const KeptSettings& kept = keptSettings();

    const QString rateText = QString::number(kept.frameRate);
    controls_.frameRate->setValue(frameRates().contains(rateText) ? rateText : QStringLiteral("30"));
    controls_.container->setValue(kept.suffix);
    static_cast<AdvancedToggle*>(controls_.advancedButton)->setOpen(kept.advancedOpen);

    controls_.listSize->setGroupValue(kept.sizeMode);
    controls_.customSize->setGroupValue(kept.sizeMode);
    controls_.resolution->setValue(selected_);
    // A menu or box works only while its mode is chosen. The value of the disabled one is kept and
    // comes back when the mode is switched again.
    controls_.resolution->setEnabled(kept.sizeMode == SizeMode::List);
    controls_.width->setValue(kept.customWidth);
    controls_.height->setValue(kept.customHeight);
    controls_.width->setEnabled(kept.sizeMode == SizeMode::Custom);
    controls_.height->setEnabled(kept.sizeMode == SizeMode::Custom);
    controls_.width->parentWidget()->update();
    controls_.height->parentWidget()->update();

    controls_.presetRate->setGroupValue(kept.bitRateMode);
    controls_.customRate->setGroupValue(kept.bitRateMode);
    const QStringList presets = presetTexts(s);
    // An index outside the list shows the first preset instead of failing.
    controls_.preset->setValue(presets.value(kept.bitRatePreset, presets.front()));
    controls_.preset->setEnabled(kept.bitRateMode == BitRateMode::Preset);
    controls_.bitRate->setValue(kept.customBitRate);
    controls_.bitRate->setEnabled(kept.bitRateMode == BitRateMode::Custom);
    controls_.bitRate->parentWidget()->update();

    QString speedText = QStringLiteral("1.0");
    for (const QString& text : speeds())
        if (std::abs(text.toDouble() - speed_) < 1e-9) speedText = text;
    controls_.speed->setValue(speedText);

    advancedDivider_->setDrawn(kept.advancedOpen);
    controls_.advancedSection->setVisible(kept.advancedOpen);
    // The extra width is for the English texts of the advanced section alone, so a folded dialog
    // is 520 wide in each language.
    const int width = kept.advancedOpen && LanguageProvider::isEnglish() ? kEnglishOpenWidth : kNarrowWidth;
    const QSize size(width, kept.advancedOpen ? kOpenHeight : kFoldedHeight);
    if (size != this->size()) {
        // The dialog grows and shrinks about its centre.
        const QPoint centre = geometry().center();
        // Resizing keeps the top left corner, so the centre has to be read before this line. Going
        // from 520 x 210 to 690 x 450 then moves the corner about 85 px left and 120 px up.
        setFixedSize(size);
        // Before the first show there is no position worth keeping, so only the size is set.
        if (isVisible()) move(centre - QPoint(size.width() / 2, size.height() / 2));
    }
}

void ExportVideoDialog::toggleAdvanced() {
    keptSettings().advancedOpen = !keptSettings().advancedOpen;
    refresh();
}

// Only reads: nothing is checked or stored, and replaceExisting stays false. doExport() does the
// checks and sets that flag after the user's consent.
ExportSettings ExportVideoDialog::currentSettings() const {
    const KeptSettings& kept = keptSettings();
    ExportSettings settings;
    settings.size =
        kept.sizeMode == SizeMode::Custom ? QSizeF(kept.customWidth, kept.customHeight) : selected_.toSizeF();
    // Folder "/videos", name "clip" and suffix ".mp4" give "/videos/clip.mp4". Qt takes the
    // forward slash on all platforms.
    settings.path = controls_.folder->text() + QLatin1Char('/') + controls_.name->text() +
                    kept.suffix.value_or(containers().front());
    settings.frameRate = kept.frameRate;
    const bool custom = kept.bitRateMode == BitRateMode::Custom;
    settings.bitRate = custom ? kept.customBitRate : 0;
    // Each preset sends a bit rate of 0; index 1 also lengthens the key-frame interval to 4 s. In
    // custom mode the kept preset index is ignored, so a custom 5000 kbit/s goes with 1 s.
    settings.keyFrameInterval = !custom && kept.bitRatePreset == 1 ? 4 : 1;
    settings.speed = speed_;
    return settings;
}

void ExportVideoDialog::chooseFolder() {
    // Returns at once with the chooser open; the chosen folder arrives later through the signal
    // connected below.
    chooser_ =
        openFolderChooser(this, intl::S::of(this).savePath(), controls_.folder->text(), QDir::homePath());
    connect(chooser_, &QFileDialog::fileSelected, this, &ExportVideoDialog::useFolder);
}

void ExportVideoDialog::useFolder(const QString& folder) {
    const QString path = acceptChosenFolder(folder);
    // An empty result means the choice was not accepted; the field and the configuration keep the
    // former folder.
    if (path.isEmpty()) return;
    controls_.folder->setText(path);
    config_.setExportDir(path);  // written with the settings file
}

// Checks run from the name to the folder and then to the target, and the first failure shows its
// hint and ends the attempt with the dialog still open. The order matters: the write test needs a
// folder that exists, and the target path needs a name without separators.
void ExportVideoDialog::doExport() {
    const intl::S& s = intl::S::of(this);
    const QString name = controls_.name->text();
    const QString folder = controls_.folder->text();
    // An empty name would write a hidden file named after the container alone.
    if (name.isEmpty()) return showHint(s.nameEmpty());
    if (hasForbiddenCharacter(name)) return showHint(s.nameLimit());
    if (!QFileInfo(folder).isDir()) return showHint(s.dirNoneExist());
    if (!canWriteInto(folder)) return showHint(s.writeForbidden(folder));

    // Taken once, so the path that is checked below is the one handed over.
    ExportSettings settings = currentSettings();
    const QString fileName = QFileInfo(settings.path).fileName();
    // The export would destroy the project's own footage: another name it must be.
    if (mediumCheck_ && mediumCheck_(settings.path)) return showHint(s.exportTargetIsMedium(fileName));
    // exists() follows links, so a link whose target is gone counts as absent. The second test
    // catches it, and the user is asked before that link's name is used.
    if (!QFileInfo(settings.path).exists() && !QFileInfo(settings.path).isSymLink())
        return handOver(settings);
    // An earlier file of that name: replaced only when the user says so; "Cancel" keeps the dialog open.
    auto* question = new MessageDialog(
        MessageDialog::Options{
            kReplaceSize, s.hint(), s.exportReplaceAsk(fileName), {{s.replace(), 1}, {s.cancel(), 0}}},
        this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setObjectName(QStringLiteral("replaceQuestion"));
    // hint() therefore returns this question as well as a plain hint while it is open.
    hint_ = question;
    connect(question, &MessageDialog::answered, this, [this, settings](std::optional<int> answer) mutable {
        // "Cancel" gives 0 and a box closed without an answer gives an empty optional; neither
        // equals 1, so both leave the export dialog as it was.
        if (answer != 1) return;
        // Set on the copy captured when the question was asked, so the consent covers just this
        // path and this attempt.
        settings.replaceExisting = true;
        handOver(settings);
    });
    question->open();
}

// Takes the settings by value, so they do not depend on the question box whose handler may hold
// them. After accept() no member is used, only the local copy of the callback and the parameter.
void ExportVideoDialog::handOver(ExportSettings settings) {
    const OnExport onExport = onExport_;  // the dialog may be deleted once it has closed
    accept();
    if (onExport) onExport(settings);
}

void ExportVideoDialog::showHint(const QString& text) {
    const intl::S& s = intl::S::of(this);
    auto* hint =
        new MessageDialog(MessageDialog::Options{kHintSize, s.hint(), text, {{s.confirm(), 0}}}, this);
    // The box deletes itself when closed and nobody waits for its answer: open() returns at once,
    // and the caller ends right after this call.
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint_ = hint;
    hint->open();
}

}  // namespace cutloom
