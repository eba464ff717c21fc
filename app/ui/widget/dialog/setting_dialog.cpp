/*
 * Builds three labelled combo boxes and carries each choice to the models passed in. The boxes
 * paint their faces from values the dialog holds, so a select method updates the models and the
 * shown value, then asks its box to repaint. The microphone list is rebuilt by
 * onDeviceListChanged() on each report of the device enumerator, and the shown name is looked up
 * from the chosen id at paint time. Listening starts at the end of the constructor, once the boxes
 * exist, and ends in done() or the destructor, whichever comes first.
 */
#include "setting_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app_config/app_config.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "l10n.h"
#include "locale_id.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/message_dialog.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr int kWidth = 360;
constexpr int kTitleHeight = 30;
constexpr int kRowHeight = 24;
constexpr int kRowGap = 8;
constexpr int kSideMargin = 8;
constexpr int kVerticalMargin = 10;
constexpr int kLabelWidth = 100;
constexpr int kLabelGap = 6;
constexpr int kArrowSize = 14;
constexpr QRgb kIdleBorder = 0xffcccccc;

// The rows of the three boxes: the closed face with a border (blue while highlighted), and the list entries
// without one (the entry under the pointer white on blue).
void paintComboRow(QPainter& painter, const QRect& row, bool highlighted, bool buttonForm,
                   const QString& text) {
    if (buttonForm) {
        painter.fillRect(row, Qt::white);
        painter.setPen(QColor::fromRgba(highlighted ? colors::kBlue : kIdleBorder));
        painter.drawRect(row.adjusted(0, 0, -1, -1));
        static const QImage arrow = loadControlPicture(QStringLiteral("assets/images/xiala.png"));
        // In a 24 px row starting at 0, center().y() is 11, so the 14 px arrow covers rows 5 to 18
        // with 5 px free above and below.
        const QRect arrowRect(row.right() - 4 - kArrowSize, row.center().y() - kArrowSize / 2 + 1, kArrowSize,
                              kArrowSize);
        drawPicture(painter, arrowRect, arrow);
        painter.setPen(Qt::black);
        painter.setFont(controlFont(12));
        const QRect textRect = row.adjusted(4, 0, -(kArrowSize + 8), 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        return;
    }
    painter.fillRect(row, highlighted ? QColor::fromRgba(colors::kBlue) : QColor(Qt::white));
    painter.setPen(highlighted ? Qt::white : Qt::black);
    painter.setFont(controlFont(12));
    painter.drawText(row.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

// The labels' column: 100 px, or wider when a label of this interface font would be cut off there (the
// English "Aduiochart Show:" is wider than 100 px in the common Linux fonts), with a small gap before the
// box.
int labelColumnWidth(const QStringList& labels) {
    const QFontMetrics metrics(controlFont(12));
    int widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    // A widest label of 90 px gives 96 and so the default 100; one of 110 px gives 116.
    return std::max(kLabelWidth, widest + kLabelGap);
}

QLabel* rowLabel(const QString& text, int width, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(controlFont(12));
    label->setFixedWidth(width);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colors::kInk));
    label->setPalette(palette);
    return label;
}

// Builds one of the boxes: face paints the closed box and textOf turns an item into its list text.
// Callers must name T, since it cannot be deduced from lambdas passed as std::function.
template <typename T>
CustomComboBox<T>* makeBox(typename CustomComboBox<T>::FacePainter face, QList<T> items,
                           std::function<QString(const T&)> textOf, std::function<void(const T&)> onChange,
                           QWidget* parent) {
    typename CustomComboBox<T>::Options options;
    options.paintFace = std::move(face);
    options.items = std::move(items);
    options.itemHeight = kRowHeight;
    options.paintItem = [textOf = std::move(textOf)](QPainter& painter, const QRect& row, const T& item,
                                                     bool hovered) {
        paintComboRow(painter, row, hovered, false, textOf(item));
    };
    options.onChange = std::move(onChange);
    options.faceSize = QSize(kWidth - 2 * kSideMargin - kLabelWidth, kRowHeight);
    auto* box = new CustomComboBox<T>(std::move(options), parent);
    box->setFixedHeight(kRowHeight);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

}  // namespace

// The constructor relies on this order: index 0 is Chinese and index 1 English. The static list
// outlives the dialogs, so the returned reference stays valid.
const QList<SettingDialog::LanguageItem>& SettingDialog::languages() {
    static const QList<LanguageItem> items{{QStringLiteral("简体中文"), QStringLiteral("zh")},
                                           {QStringLiteral("English"), QStringLiteral("en")}};
    return items;
}

// The height adds up to 2 + 30 + 1 + 20 + 72 + 16 = 141 px for three rows; a fourth row needs both
// the row and the gap factor raised. The dialog keeps references to the models, which therefore
// have to outlive it, the enumerator included, since the destructor may still call it.
SettingDialog::SettingDialog(Models models, QWidget* parent)
    : FramedDialog(QSize(kWidth, 2 + kTitleHeight + 1 + 2 * kVerticalMargin + 3 * kRowHeight + 2 * kRowGap),
                   parent),
      models_(models) {
    const intl::S& s = intl::S::of(this);
    shownWaveform_ = models_.viewport.showWaveform() ? LanguageProvider::showAudioChart()
                                                     : LanguageProvider::closeAudioChart();
    shownLanguage_ = LanguageProvider::languageCode() == QStringLiteral("en") ? languages()[1].label
                                                                              : languages()[0].label;
    defaultDeviceName_ = LanguageProvider::getDefault();
    devices_ = {{kDefaultDeviceId.toString(), defaultDeviceName_}};
    audioDeviceId_ =
        models_.config.inputDevice().isEmpty() ? kDefaultDeviceId.toString() : models_.config.inputDevice();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    titleBar_ = new DialogTitleBar(s.settings(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(titleBar_, &DialogTitleBar::closeRequested, this, &SettingDialog::reject);
    column->addWidget(titleBar_);
    column->addWidget(new DialogDivider(this));

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(kSideMargin, kVerticalMargin, kSideMargin, kVerticalMargin);
    rows->setSpacing(kRowGap);
    column->addLayout(rows);
    // One width for all three labels lines the boxes up on the same left edge.
    const int labelWidth = labelColumnWidth({s.chooseLanguage(), s.mic(), s.showaudiopicture()});
    // The stretch hands the box what the label leaves: of 360 - 2 - 16 = 342 px, a 100 px label
    // leaves 242.
    const auto addRow = [this, rows, labelWidth](const QString& label, QWidget* box) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(rowLabel(label, labelWidth, this));
        line->addWidget(box, 1);
        rows->addLayout(line);
    };

    languageBox_ = makeBox<LanguageItem>(
        [this](QPainter& painter, const QRect& face, bool highlighted) {
            paintComboRow(painter, face, highlighted, true, shownLanguage_);
        },
        languages(), [](const LanguageItem& item) { return item.label; },
        [this](const LanguageItem& item) { selectLanguage(item); }, this);
    addRow(s.chooseLanguage(), languageBox_);

    // The items are ids only; names are looked up in devices_ when an entry is painted, and an id
    // that is not listed there shows as itself.
    microphoneBox_ = makeBox<QString>(
        [this](QPainter& painter, const QRect& face, bool highlighted) {
            paintComboRow(painter, face, highlighted, true, shownMicrophone());
        },
        {kDefaultDeviceId.toString()},
        [this](const QString& id) {
            for (const Device& device : devices_)
                if (device.first == id) return device.second;
            return id;
        },
        [this](const QString& id) { selectMicrophone(id); }, this);
    addRow(s.mic(), microphoneBox_);

    waveformBox_ = makeBox<AudioWaveItem>(
        [this](QPainter& painter, const QRect& face, bool highlighted) {
            paintComboRow(painter, face, highlighted, true, shownWaveform_);
        },
        waves(), [](const AudioWaveItem& item) { return item.label; },
        [this](const AudioWaveItem& item) { selectWaveform(item); }, this);
    addRow(s.showaudiopicture(), waveformBox_);

    // Has to follow the creation of the boxes, since onDeviceListChanged() writes to
    // microphoneBox_. The direct call fills the list from the devices known now, without waiting
    // for a report.
    models_.devices.addListener(this);
    listening_ = true;
    onDeviceListChanged(models_.devices.inputDevices());
}

// Covers a dialog deleted without passing through done(), which would otherwise leave the
// enumerator with a pointer to a dead listener.
SettingDialog::~SettingDialog() {
    stopListening();
}

MessageDialog* SettingDialog::hint() const {
    return hint_;
}

QList<SettingDialog::AudioWaveItem> SettingDialog::waves() const {
    return {{LanguageProvider::closeAudioChart(), 0}, {LanguageProvider::showAudioChart(), 1}};
}

// An id missing from the list leaves audioDeviceId_ alone, so its name returns once the device is
// reported again. The fallback is read from devices_ because a report may have renamed the default
// entry.
QString SettingDialog::shownMicrophone() const {
    QString fallback = defaultDeviceName_;
    for (const Device& device : devices_) {
        if (device.first == audioDeviceId_) return device.second;
        if (device.first == kDefaultDeviceId) fallback = device.second;
    }
    return fallback;
}

// Starts from the default entry each time, so input devices no longer reported drop out. If the
// inputs are ("default", "Built-in") and ("u1", "USB"), the first renames the default entry in its
// place and the second is appended.
void SettingDialog::onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices) {
    devices_ = {{kDefaultDeviceId.toString(), defaultDeviceName_}};
    for (const AudioDeviceInfo& device : devices) {
        if (!device.isInput()) continue;
        const QString id = QString::fromStdString(device.id());
        const QString name = QString::fromStdString(device.name());
        // A later entry of an id already listed renames it in place.
        const auto same = std::find_if(devices_.begin(), devices_.end(),
                                       [&id](const Device& listed) { return listed.first == id; });
        if (same != devices_.end()) {
            same->second = name;
        } else {
            devices_.append({id, name});
        }
    }
    // Only ids are compared: a device that merely changed its name leaves them equal, so an open
    // list is not replaced.
    QList<QString> ids;
    for (const Device& device : devices_)
        ids.append(device.first);
    // Replacing the items closes an open list: its rows would no longer match.
    if (ids != microphoneBox_->items()) microphoneBox_->setItems(ids);
    microphoneBox_->update();
}

void SettingDialog::selectLanguage(const LanguageItem& item) {
    const std::optional<QString> stored = LanguageProvider::languageCode();
    // The preference is written at once; this run keeps its language.
    if (!stored || *stored != item.code)
        models_.language.setLocale(intl::LocaleId{item.code, std::nullopt, QString()});

    const intl::S& s = intl::S::of(this);
    const QSize size = LanguageProvider::isEnglish() ? QSize(320, 140) : QSize(200, 140);
    auto* hint = new MessageDialog(
        MessageDialog::Options{size, s.hint(), s.enableByRestart(), {{s.confirm(), 1}}}, this);
    // The hint deletes itself on close, and hint_, being a QPointer, then turns null without
    // further code.
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint_ = hint;
    hint->open();

    shownLanguage_ = item.label;
    languageBox_->update();
}

void SettingDialog::selectMicrophone(const QString& id) {
    audioDeviceId_ = id;
    models_.config.setInputDevice(id);
    microphoneBox_->update();
}

void SettingDialog::selectWaveform(const AudioWaveItem& item) {
    const bool show = item.value == 1;
    // Picking the state already in force notifies nobody; the config is still written, so it
    // agrees with the viewport either way.
    if (show != models_.viewport.showWaveform()) {
        models_.viewport.setShowWaveform(show);
        models_.viewport.notifyChanged();
    }
    models_.config.setShowWaveform(show);
    shownWaveform_ = item.label;
    waveformBox_->update();
}

void SettingDialog::done(int result) {
    // QDialog's accept() and reject() both end in done(), so both pass here. The listener is added
    // only in the constructor, so a dialog shown again later would keep its last device list.
    stopListening();
    FramedDialog::done(result);
}

void SettingDialog::stopListening() {
    // The flag makes a second call, such as the destructor's after done(), do nothing.
    if (!listening_) return;
    models_.devices.removeListener(this);
    listening_ = false;
}

}  // namespace cutloom
