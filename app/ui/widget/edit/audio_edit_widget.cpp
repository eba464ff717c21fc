/*
 * Builds the sound panel's rows and keeps them in step with the slice under edit. Text typed in
 * the name field becomes an undo step on ChangeStack, while volume and mute go straight to the
 * slice and are read back into mirror_, which feeds the volume row. A change of the viewport
 * arrives in onEditingSliceChanged, which swaps slice_ and refills the rows through
 * updateSliceInfo. build has to run before updateSliceInfo, because the latter writes to widgets
 * that build creates.
 */
#include "ui/widget/edit/audio_edit_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "drawable/edit_audio_slice.h"
#include "l10n.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/panel_parts.h"
#include "ui/widget/edit/panel_volume_row.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/scroll_text_widget.h"
#include "undo/change_stack.h"
#include "undo/name_change.h"

namespace cutloom {
namespace {

// The slices this panel edits: music slices and voice recordings.
std::shared_ptr<EditAudioSlice> audioSlice(const std::shared_ptr<EditSlice>& slice) {
    // A null slice or one of another type gives null, which the callers take as nothing to edit.
    if (!slice || (slice->type() != EditSliceType::audio && slice->type() != EditSliceType::music)) return {};
    return std::dynamic_pointer_cast<EditAudioSlice>(slice);
}

}  // namespace

AudioEditWidget::AudioEditWidget(EditorContext& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("audioEditWidget"));
    // Set before build, which fills the name and path rows from it.
    slice_ = audioSlice(editor_.viewport().editingSlice());
    build();
    updateSliceInfo();
    connect(&editor_.viewport(), &TrackViewportModel::changed, this, &AudioEditWidget::onEditingSliceChanged);
}

AudioEditWidget::~AudioEditWidget() = default;

void AudioEditWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // exchange returns the old flag, so only the first show moves the focus to the name field;
    // later shows leave it where it is.
    if (std::exchange(focusedOnce_, true)) return;
    nameField_->setFocus(Qt::OtherFocusReason);
}

void AudioEditWidget::build() {
    const intl::S& s = intl::S::of(&editor_.window());
    panel_parts::fillPanelGround(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tab-like title.
    QLabel* title = panel_parts::panelTitle(s.sourceEdit(), this);
    title->setContentsMargins(16, 6, 16, 4);
    column->addWidget(title);

    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 8, 16, 8);
    rows->setSpacing(4);

    const panel_parts::SourceRows source = panel_parts::addSourceRows(
        rows, content, s.sourceName(), s.sourcePath(), slice_ ? slice_->path() : QString(),
        [this](const QString& text) { addContentChange(text); });
    source.nameRow->setFixedHeight(30);
    nameField_ = source.nameField;
    // addContentChange ignores a text equal to the slice's name, so filling the field here adds no
    // undo step.
    if (slice_) nameField_->setText(slice_->name());
    pathText_ = source.pathText;
    rows->addSpacing(4);
    rows->addWidget(panel_parts::divider(content));
    rows->addSpacing(4);

    PanelVolumeRow::Options volume;
    volume.caption = s.sourceVolume();
    volume.muteText = s.mute();
    // mirror_ still holds its defaults here (volume 128, not muted); updateSliceInfo, which the
    // constructor calls next, puts the slice's own values on the row.
    volume.volume = mirror_.volume;
    volume.mute = mirror_.mute;
    volume.onVolume = [this](int value) { setVolume(value); };
    volume.onMuteToggle = [this] { toggleMute(); };
    volumeRow_ = new PanelVolumeRow(std::move(volume), content);
    rows->addWidget(volumeRow_);
    rows->addStretch(1);
    column->addWidget(content, 1);

    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 16, 16);
    backRow->addStretch(1);
    back_ = panel_parts::filledButton(s.back(), 90, 38, this);
    back_->setObjectName(QStringLiteral("backButton"));
    // The slice is asked from the viewport at the click: slice_ keeps the last sound slice even
    // after the viewport has moved on to one of another kind.
    connect(back_, &QPushButton::clicked, this,
            [this] { panel_parts::closePanel(editor_.viewport(), editor_.viewport().editingSlice()); });
    backRow->addWidget(back_);
    column->addLayout(backRow);
}

void AudioEditWidget::updateSliceInfo() {
    if (!slice_) return;
    // Set only when different, since QLineEdit::setText moves the cursor to the end and drops the
    // selection.
    if (nameField_->text() != slice_->name()) nameField_->setText(slice_->name());
    const Mirror read{slice_->path(), slice_->volume(), slice_->mute()};
    // With path, volume and mute as last shown, the volume row is not touched.
    if (read == mirror_ && pathText_->text() == read.path) return;
    mirror_ = read;
    if (pathText_->text() != mirror_.path) pathText_->setText(mirror_.path);
    volumeRow_->showValues(mirror_.volume, mirror_.mute);
}

void AudioEditWidget::addContentChange(const QString& text) {
    // The comparison is with the slice's present name, which is also the old name the change
    // stores for undo.
    if (!slice_ || text.isEmpty() || text == slice_->name()) return;
    ChangeStack::instance().add(std::make_unique<NameChange>(slice_, slice_->name(), text));
}

void AudioEditWidget::setVolume(int volume) {
    if (!slice_) return;
    slice_->setVolume(volume);
    // Written outside the undo stack: the project still counts as changed, so close and auto-save see it.
    ChangeStack::instance().markEditedOutsideHistory();
    // Read back rather than taken from the argument, so the row shows what the slice really holds
    // after the write.
    mirror_.volume = slice_->volume();
    volumeRow_->showValues(mirror_.volume, mirror_.mute);
}

void AudioEditWidget::toggleMute() {
    if (!slice_) return;
    slice_->setMute(!slice_->mute());
    ChangeStack::instance().markEditedOutsideHistory();
    mirror_.mute = slice_->mute();
    volumeRow_->showValues(mirror_.volume, mirror_.mute);
}

void AudioEditWidget::onEditingSliceChanged() {
    std::shared_ptr<EditAudioSlice> next = audioSlice(editor_.viewport().editingSlice());
    // When nothing or a slice of another kind is under edit, the panel keeps its last slice. A
    // signal that leaves the same slice under edit refreshes nothing either.
    if (!next || next == slice_) return;
    slice_ = std::move(next);
    updateSliceInfo();
}

}  // namespace cutloom
