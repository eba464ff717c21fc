/*
 * Shows the cursor time and the duration, the transport buttons and the zoom slider, and turns
 * clicks into calls on the playback functions, the project or the app model. The constructor
 * builds and connects the children; refresh() then sets the texts and shows one button of each
 * pair, play or pause and maximize or restore. It runs again on the change signals of the project,
 * its tracks and the app model. The playback functions may be empty, so each is tested before its
 * call. The editor, project and app model must outlive the toolbar.
 */
#include "ui/widget/preview/player_toolbar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "drawable/edit_project.h"
#include "l10n.h"
#include "ui/view_model/app_model.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/styled_icon_button.h"
#include "ui/widget/preview/preview_geometry.h"

namespace cutloom {
namespace {

constexpr int kHeight = 30;
constexpr int kInset = 6;
constexpr int kButton = 24;
constexpr int kPause = 18;
constexpr int kGap = 8;
constexpr int kRowWidth = 180;
constexpr int kSliderWidth = 100;
constexpr int kCursorBoxWidth = 76;
constexpr int kFontPixels = 12;
// Play starts from the cursor only when more than this much of the project is left; else from the start.
constexpr std::int64_t kEndMargin = 40;

QString picture(const char* name) {
    return QStringLiteral("assets/images/preview/%1.png").arg(QLatin1String(name));
}

// The name serves three times: "play" gives play.png, play_hover.png and the object name, so a new
// button needs both pictures.
StyledIconButton* iconButton(const char* name, int side, const QString& tooltip, QWidget* parent) {
    auto* button = new StyledIconButton(
        QSize(side, side), picture(name),
        picture(name).replace(QLatin1String(".png"), QLatin1String("_hover.png")), tooltip, parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(side, side);
    return button;
}

QLabel* timeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(kFontPixels);
    label->setFont(font);
    return label;
}

}  // namespace

PlayerToolbar::PlayerToolbar(EditorContext& editor, ShellServices::Playback playback, const Options& options,
                             const intl::S& texts, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      project_(editor.project()),
      appModel_(editor.appModel()),
      playback_(std::move(playback)),
      options_(options) {
    setFixedHeight(kHeight);
    const intl::S& s = texts;

    cursorLabel_ = timeLabel(this);
    cursorLabel_->setObjectName(QStringLiteral("cursorTime"));
    cursorLabel_->setFixedWidth(kCursorBoxWidth);
    durationLabel_ = timeLabel(this);
    durationLabel_->setObjectName(QStringLiteral("durationTime"));

    buttonRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    row->addStretch();
    replay_ = iconButton("replay", kButton, QStringLiteral("Ctrl + Enter"), buttonRow_);
    previous_ = iconButton("pre_frame", kButton, s.keyLeftTooltip(), buttonRow_);
    // Play and pause share this fixed slot, outside any layout of their own, so swapping them does
    // not shift the neighbouring buttons.
    playSlot_ = new QWidget(buttonRow_);
    playSlot_->setFixedSize(kButton, kButton);
    play_ = iconButton("play", kButton, s.spaceKey(), playSlot_);
    pause_ = iconButton("pause", kPause, s.spaceKey(), playSlot_);
    // Centres the smaller picture in the slot: (24 - 18) / 2 = 3 px from each edge.
    pause_->move((kButton - kPause) / 2, (kButton - kPause) / 2);
    next_ = iconButton("next_frame", kButton, s.keyRightTooltip(), buttonRow_);
    for (QWidget* button : {static_cast<QWidget*>(replay_), static_cast<QWidget*>(previous_), playSlot_,
                            static_cast<QWidget*>(next_)})
        row->addWidget(button);
    // The four 24 px items and three 8 px gaps take 120 of the row's 180 px; the two stretches
    // share the rest and keep the buttons centred.
    row->addStretch();

    slider_ = new CustomSlider(CustomSlider::Options{options.zoomValue, options.zoomMin, preview::kZoomMax,
                                                     10, CustomSlider::Look::Active},
                               this);
    slider_->setObjectName(QStringLiteral("zoomSlider"));
    slider_->setFixedWidth(kSliderWidth);
    maximize_ = iconButton("preview_maximize", kButton, s.fullscreenTooltip(), this);
    restore_ = iconButton("preview_normal", kButton, s.fullscreenTooltip(), this);

    connect(replay_, &QAbstractButton::clicked, this, [this] {
        if (playback_.restartPlayer) playback_.restartPlayer(editor_);
    });
    // The task is detached, so it can still be waiting when the toolbar is destroyed;
    // stopThenStep() checks for that itself.
    connect(previous_, &QAbstractButton::clicked, this, [this] { stopThenStep(false).detach(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { stopThenStep(true).detach(); });
    connect(play_, &QAbstractButton::clicked, this, [this] { onPlay(); });
    connect(pause_, &QAbstractButton::clicked, this, [this] {
        if (playback_.stop) playback_.stop(editor_).detach();
    });
    connect(slider_, &CustomSlider::valueChanged, this, [this](double value) {
        // std::clamp requires that zoomMin is not above kZoomMax, so the owner's options must keep
        // to that.
        const double clamped = std::clamp(value, options_.zoomMin, preview::kZoomMax);
        if (options_.onZoomChanged) options_.onZoomChanged(clamped);
    });
    connect(maximize_, &QAbstractButton::clicked, this, [this] { setMaximized(true); });
    connect(restore_, &QAbstractButton::clicked, this, [this] { setMaximized(false); });

    connect(&project_.trackNotifier(), &TrackUpdateNotifier::changed, this, &PlayerToolbar::refresh);
    connect(&project_, &EditProject::changed, this, &PlayerToolbar::refresh);
    connect(&appModel_, &AppModel::changed, this, &PlayerToolbar::refresh);
    refresh();
}

PlayerToolbar::~PlayerToolbar() = default;

QString PlayerToolbar::formatTime(std::int64_t time) {
    return EditProject::formatDuration(preview::toolbarFrames(time));
}

void PlayerToolbar::setZoomValue(double value) {
    options_.zoomValue = value;
    // A value the slider already holds ends here, so an owner that hands back the zoom it was just
    // told does not set the slider again.
    if (slider_->value() != value) slider_->setValue(value);
}

// Recording counts as playing, so the pause button also shows during a recording.
bool PlayerToolbar::isPlaying() const {
    return (playback_.isPlaying && playback_.isPlaying(editor_)) ||
           (playback_.isRecording && playback_.isRecording(editor_));
}

void PlayerToolbar::refresh() {
    cursorLabel_->setText(formatTime(project_.previewPts()));
    durationLabel_->setText(QStringLiteral("/ ") + formatTime(project_.duration()));
    // No layout sizes this label and layOut() only moves it, so it must grow here or a longer time
    // would be cut.
    durationLabel_->adjustSize();
    const bool playing = isPlaying();
    play_->setVisible(!playing);
    pause_->setVisible(playing);
    const bool maximized = appModel_.previewMaximized();
    maximize_->setVisible(!maximized);
    restore_->setVisible(maximized);
}

void PlayerToolbar::onPlay() {
    // With a duration of 1000, a cursor at 959 plays on from there, while one at 960 restarts.
    if (project_.previewPts() + kEndMargin < project_.duration()) {
        if (playback_.startPlayer) playback_.startPlayer(editor_);
    } else if (playback_.restartPlayer) {
        playback_.restartPlayer(editor_);
    }
    // The toolbar connects to no playback signal, so the play and pause buttons are brought up to
    // date here.
    refresh();
}

embedder::Task<void> PlayerToolbar::stopThenStep(bool forward) {
    // Taken before the wait, because the toolbar may be destroyed during it. The token lives in
    // the coroutine, so it can still be tested afterwards, before the project is touched.
    const embedder::LifetimeToken alive = lifetime_.token();
    EditProject* project = &project_;
    if (playback_.stop) co_await playback_.stop(editor_);
    if (!alive) co_return;
    if (forward)
        project->nextFrame();
    else
        project->previousFrame();
}

// The delayed call captures the model and not this, since the toolbar may be gone by then. With
// the model as its context, Qt drops the call if the model is destroyed first.
void PlayerToolbar::setMaximized(bool maximized) {
    // The layout replaces the canvas (and this toolbar) when the flag changes: never inside our own click.
    QTimer::singleShot(0, &appModel_,
                       [model = &appModel_, maximized] { model->setPreviewMaximized(maximized); });
}

void PlayerToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// Places the children by hand from both edges and the middle. At a width of 600 the button row
// starts at 210, the slider at 470 and the maximize button at 570.
void PlayerToolbar::layOut() {
    const int w = width();
    const int h = height();
    const int labelH = cursorLabel_->sizeHint().height();
    cursorLabel_->setGeometry(kInset, (h - labelH) / 2, kCursorBoxWidth, labelH);
    durationLabel_->move(kInset + kCursorBoxWidth, (h - durationLabel_->height()) / 2);
    maximize_->move(w - kInset - kButton, (h - kButton) / 2);
    // Same place as maximize_; refresh() shows only one of them.
    restore_->move(w - kInset - kButton, (h - kButton) / 2);
    const int sliderH = slider_->sizeHint().height();
    slider_->setGeometry(w - kInset - kButton - kSliderWidth, (h - sliderH) / 2, kSliderWidth, sliderH);
    buttonRow_->setGeometry((w - kRowWidth) / 2, (h - kButton) / 2, kRowWidth, kButton);
}

}  // namespace cutloom
