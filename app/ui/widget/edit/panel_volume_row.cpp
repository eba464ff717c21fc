/*
 * Shows a volume and a mute flag and reports the user's input through the callbacks in options_.
 * Nothing here stores a new value: a slider move leaves the number beside it unchanged, and a mute
 * press leaves the picture unchanged, until the owner calls showValues. An owner that handles a
 * callback must therefore call showValues afterwards.
 */
#include "ui/widget/edit/panel_volume_row.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

#include "ui/widget/edit/panel_parts.h"
#include "ui/widget/edit/panel_values.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_slider.h"

namespace cutloom {
namespace {

constexpr int kMaxVolume = 128;

}  // namespace

PanelVolumeRow::PanelVolumeRow(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("volumeRow"));
    setFixedHeight(30);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(panel_parts::styleText(options_.caption, this));
    CustomSlider::Options slider;
    slider.value = options_.volume;
    slider.minimum = 0;
    slider.maximum = kMaxVolume;
    // As many divisions as the range is wide, so one step is a volume of 1.
    slider.divisions = kMaxVolume;
    slider_ = new CustomSlider(slider, this);
    slider_->setFixedWidth(280);
    connect(slider_, &CustomSlider::valueChanged, this, [this](double value) {
        // The slider works in doubles: 63.5 is reported as 64.
        if (options_.onVolume) options_.onVolume(std::clamp(panel_values::rounded(value), 0, kMaxVolume));
    });
    line->addWidget(slider_);
    text_ = panel_parts::styleText(QString::number(options_.volume), this, 30);
    line->addWidget(text_);
    mute_ = new QPushButton(options_.muteText, this);
    mute_->setObjectName(QStringLiteral("muteToggle"));
    mute_->setFocusPolicy(Qt::NoFocus);
    mute_->setFlat(true);
    mute_->setCheckable(true);  // shows the mute flag; the owner sets it through showValues
    mute_->setIconSize(QSize(16, 16));
    mute_->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #333333; text-align: left; }"));
    // The click has already flipped the button's own check; showValues sets it to the flag the
    // owner holds.
    connect(mute_, &QPushButton::clicked, this, [this] {
        if (options_.onMuteToggle) options_.onMuteToggle();
    });
    line->addWidget(mute_);
    line->addStretch(1);
    // Gives the mute button its first picture and check.
    showValues(options_.volume, options_.mute);
}

void PanelVolumeRow::showValues(int volume, bool mute) {
    // Without the blocker setValue would call onVolume, and a refresh would be written back as if
    // the user had moved the slider.
    const QSignalBlocker blocker(slider_);
    if (slider_->value() != volume) slider_->setValue(volume);
    text_->setText(QString::number(volume));
    mute_->setIcon(QIcon(QPixmap::fromImage(
        loadControlPicture(mute ? QStringLiteral("assets/images/checkbox_checked.png")
                                : QStringLiteral("assets/images/checkbox_unchecked.png")))));
    mute_->setChecked(mute);
}

}  // namespace cutloom
