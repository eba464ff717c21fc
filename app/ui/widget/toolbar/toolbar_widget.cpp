/*
 * Builds the toolbar row and connects it in two directions. Clicks, wheel turns and slider moves
 * go to the shared models, the settings, the undo stack or a dialog; change signals from those
 * models come back to the update methods, which set the controls from the current state. Split and
 * Clear are coroutines that wait for playback to stop before they change the project. They and the
 * dialog callbacks work on the editor's objects rather than on the toolbar, since the toolbar can
 * be destroyed while they are pending.
 */
#include "ui/widget/toolbar/toolbar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app_config/app_config.h"
#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/logger.h"
#include "l10n.h"
#include "ui/view_model/ai_subtitle_model.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/dialog/export_command.h"
#include "ui/widget/dialog/subtitle_dialog.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/toolbar/toolbar_export_button.h"
#include "ui/widget/toolbar/toolbar_icon_button.h"
#include "ui/widget/toolbar/toolbar_message.h"
#include "ui/widget/toolbar/toolbar_text_button.h"
#include "ui/widget/toolbar/voice_dub.h"
#include "undo/add_material_change.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

constexpr int kMargin = 10;
constexpr int kSpacing = 20;
constexpr int kZoomWidth = 80;
constexpr QSize kAutoAlignHintSize(320, 140);
constexpr QSize kSplitQuestionSize(340, 150);
// Button results: each is given to a button in a dialog's options and compared with the answer
// later. The two share the value 1 but belong to different dialogs.
constexpr int kDontPrompt = 1;
constexpr int kSplitConfirmed = 1;

QString toolbarPicture(const char* name) {
    return QStringLiteral("assets/images/toolbar/") + QLatin1String(name);
}

// A failed write is only logged; the caller carries on with the changed settings in memory.
void flushSettings(const AppConfig& config) {
    const AppConfig::Result written = config.flush();
    if (!written) Logger::loge("cannot write the settings: " + written.error.toStdString());
}

// The answer of a notice, once it is closed (none when it was closed without a button or went away).
embedder::Task<std::optional<int>> awaitAnswer(MessageDialog* box) {
    const QPointer<MessageDialog> watched(box);
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    embedder::CallbackAwaiter<std::optional<int>>::Start start =
        [watched](std::function<void(std::optional<int>)> done) {
            // A box that is already gone sends no more signals, so the wait has to end here or the
            // coroutine would never resume.
            if (!watched) {
                done(std::nullopt);
                return;
            }
            // Both connections below hold a copy of finish, and the copies share this one
            // callback, so whichever signal comes first uses it up for the other.
            auto pending = std::make_shared<std::function<void(std::optional<int>)>>(std::move(done));
            const auto finish = [pending](std::optional<int> answer) {
                // Empties the shared callback before calling it. After a press on a button with
                // result 1, answered delivers 1; when the box is later deleted, destroyed finds
                // nothing left to call.
                if (*pending) std::exchange(*pending, nullptr)(answer);
            };
            QObject::connect(watched, &MessageDialog::answered, watched, finish);
            // Covers a box that is deleted without an answer, for instance together with its
            // parent window.
            QObject::connect(watched, &QObject::destroyed, [finish] { finish(std::nullopt); });
        };
    embedder::CallbackAwaiter<std::optional<int>> awaiter(std::move(start));
    const std::optional<int> answer = co_await awaiter;
    co_return answer;
}

}  // namespace

ToolbarWidget::ToolbarWidget(EditorContext& editor, Services services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(std::move(services)) {
    setObjectName(QStringLiteral("editToolbar"));
    TrackViewportModel& viewport = editor_.viewport();
    // The view state is filled from the settings before the row is built and before its change
    // signal is connected; the updateViewport call below then brings the switch in line.
    viewport.setAutoAlignment(editor_.config().autoAlignment());
    viewport.setShowWaveform(editor_.config().showWaveform());
    buildRow();

    EditProject& project = editor_.project();
    // The stack is a shared instance that outlives this toolbar; passing this as the context ends
    // the connection when the toolbar is destroyed.
    connect(&ChangeStack::instance(), &ChangeStack::changed, this, [this] {
        updateUndoRedo();
        updateSliceButtons();
    });
    connect(&project, &EditProject::changed, this, &ToolbarWidget::onProjectChanged);
    connect(&project.trackNotifier(), &TrackUpdateNotifier::changed, this,
            &ToolbarWidget::updateSliceButtons);
    connect(&project.previewNotifier(), &TrackUpdateNotifier::changed, this,
            &ToolbarWidget::updateSliceButtons);
    connect(&viewport, &TrackViewportModel::changed, this, &ToolbarWidget::updateViewport);
    connect(&editor_.aiSubtitles(), &AISubtitleModel::changed, this, &ToolbarWidget::updateRecognition);
    // Signals report later changes only, so each control is set once here. This must come after
    // buildRow, because the update methods use the widgets it creates.
    updateUndoRedo();
    updateSliceButtons();
    updateViewport();
    updateRecognition();
}

ToolbarWidget::~ToolbarWidget() = default;

// Null once the notice has been deleted. Defined here because QPointer needs the complete dialog
// type for its cast, and the header only declares it.
MessageDialog* ToolbarWidget::lastMessage() const {
    return message_;
}

SubtitleDialog* ToolbarWidget::subtitleDialog() const {
    return subtitleDialog_;
}

QDialog* ToolbarWidget::exportDialog() const {
    return exportDialog_;
}

void ToolbarWidget::buildRow() {
    const intl::S& s = intl::S::of(&editor_.window());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    row->setSpacing(kSpacing);

    auto* align = new QHBoxLayout;
    align->setSpacing(6);
    autoAlign_ = new CustomCheckBox(false, QSize(20, 20), this);
    autoAlignLabel_ = new QLabel(s.autoAlign(), this);
    autoAlignLabel_->setFont(controlFont(12));
    // A QLabel has no click signal; eventFilter turns a left release on it into the same switch as
    // the box.
    autoAlignLabel_->installEventFilter(this);
    // Flips the model's flag instead of reading the box, so the box and its label share one source
    // of truth.
    connect(autoAlign_, &QAbstractButton::clicked, this,
            [this] { setAutoAlign(!editor_.viewport().autoAlignment()); });
    align->addWidget(autoAlign_);
    align->addWidget(autoAlignLabel_);
    row->addLayout(align);

    undo_ = new ToolbarIconButton(QSize(20, 20), toolbarPicture("toolbar-revoke-default.png"),
                                  toolbarPicture("toolbar-revoke-forbidden.png"), this);
    redo_ = new ToolbarIconButton(QSize(20, 20), toolbarPicture("toolbar-cancel-default.png"),
                                  toolbarPicture("toolbar-cancel-forbidden.png"), this);
    connect(undo_, &QAbstractButton::clicked, this, [] { ChangeStack::instance().undo(); });
    connect(redo_, &QAbstractButton::clicked, this, [] { ChangeStack::instance().redo(); });
    row->addWidget(undo_);
    row->addWidget(redo_);

    split_ = new ToolbarTextButton(s.split(), toolbarPicture("toolbar-cut-default.png"),
                                   toolbarPicture("toolbar-cut-forbidden.png"), this);
    dub_ = new ToolbarTextButton(s.dub(), toolbarPicture("toolbar-dub-default.png"), QString(), this);
    edit_ = new ToolbarTextButton(s.edit(), toolbarPicture("toolbar-edit-default.png"),
                                  toolbarPicture("toolbar-edit-forbidden.png"), this);
    subtitle_ =
        new ToolbarTextButton(s.subtitle(), toolbarPicture("toolbar-captions-default.png"), QString(), this);
    clear_ = new ToolbarTextButton(s.clear(), toolbarPicture("toolbar-clear-default.png"), QString(), this);
    // A signal handler cannot wait for a coroutine, so the task is detached and finishes on its
    // own.
    connect(split_, &QAbstractButton::clicked, this, [this] { onSplitPressed().detach(); });
    connect(dub_, &QAbstractButton::clicked, this, &ToolbarWidget::onRecordPressed);
    connect(edit_, &QAbstractButton::clicked, this, &ToolbarWidget::onEditPressed);
    connect(subtitle_, &QAbstractButton::clicked, this, &ToolbarWidget::onSubtitlePressed);
    connect(clear_, &QAbstractButton::clicked, this, [this] { onClearPressed().detach(); });
    for (QWidget* button :
         {static_cast<QWidget*>(split_), static_cast<QWidget*>(dub_), static_cast<QWidget*>(edit_),
          static_cast<QWidget*>(subtitle_), static_cast<QWidget*>(clear_)})
        row->addWidget(button);

    recognition_ = new QLabel(this);
    recognition_->setObjectName(QStringLiteral("recognition"));
    // Plain text keeps markup characters in the text from being interpreted.
    recognition_->setTextFormat(Qt::PlainText);
    recognition_->setFont(controlFont(12));
    recognition_->setAlignment(Qt::AlignCenter);
    recognition_->setWordWrap(true);
    // Word wrap may use two lines at most, so a long text cannot make the toolbar taller.
    recognition_->setMaximumHeight(2 * recognition_->fontMetrics().lineSpacing());
    QPalette blue = recognition_->palette();
    blue.setColor(QPalette::WindowText, QColor::fromRgba(control_colors::kBlue));
    recognition_->setPalette(blue);
    // The only item in the row with a stretch: it takes the spare width and thereby keeps the
    // slider and Export at the right edge.
    row->addWidget(recognition_, 1);

    CustomSlider::Options zoom;
    zoom.minimum = kZoomMin;
    zoom.maximum = kZoomMax;
    // 24 divisions over the range 0 to 24 make each one exactly one zoom level.
    zoom.divisions = kZoomMax - kZoomMin;
    zoom.value = editor_.viewport().trackScale();
    zoom_ = new CustomSlider(zoom, this);
    zoom_->setFixedWidth(kZoomWidth);
    // Lets eventFilter take the wheel before the slider sees it.
    zoom_->installEventFilter(this);
    connect(zoom_, &CustomSlider::valueChanged, this, &ToolbarWidget::setZoom);
    row->addWidget(zoom_);

    export_ = new ToolbarExportButton(s.export_(), this);
    connect(export_, &QAbstractButton::clicked, this, &ToolbarWidget::onExportPressed);
    row->addWidget(export_);
}

// Counts of 3 and 2 give " (2/5)": the second count over the sum of both. With 0 and 4 the other
// text is used, filled with "0" and "4".
QString ToolbarWidget::recognitionText(const intl::S& texts, int first, int second) {
    if (first == 0 && second == 0) return {};
    if (first > 0) {
        return texts.recognition(QStringLiteral(" (%1/%2)").arg(second).arg(first + second));
    }
    return texts.recognition_progress(QStringLiteral("0"), QString::number(second));
}

// The injected enumerator wins over the shared one; every device check in this class goes through
// here.
const AudioDeviceEnumerator& ToolbarWidget::devices() const {
    return services_.devices != nullptr ? *services_.devices : AudioDeviceEnumerator::instance();
}

void ToolbarWidget::updateUndoRedo() {
    const ChangeStack& stack = ChangeStack::instance();
    undo_->setEnabled(stack.canUndo());
    redo_->setEnabled(stack.canRedo());
}

// Runs on undo stack, project, track and preview notifications, because the selection, the slice
// bounds and the cursor all decide the result.
void ToolbarWidget::updateSliceButtons() {
    const EditProject& project = editor_.project();
    const std::vector<std::shared_ptr<EditSlice>> selected = project.selectedSlices();
    const bool one = selected.size() == 1;
    const std::int64_t cursor = project.previewPts();
    // Both bounds are strict, since a cut at an edge would leave an empty part: a slice from 100
    // with duration 50 can be split from 101 to 149, not at 100 or 150. Testing one first also
    // protects front() from an empty selection.
    split_->setEnabled(one && selected.front()->start() < cursor &&
                       cursor < selected.front()->start() + selected.front()->duration());
    edit_->setEnabled(one);
}

void ToolbarWidget::updateViewport() {
    const TrackViewportModel& viewport = editor_.viewport();
    autoAlign_->setChecked(viewport.autoAlignment());
    // The slider's valueChanged leads to setZoom, which writes this same model, so the slider is
    // set only when it differs.
    if (zoom_->value() != viewport.trackScale()) zoom_->setValue(viewport.trackScale());
}

void ToolbarWidget::updateRecognition() {
    const AISubtitleModel& model = editor_.aiSubtitles();
    recognition_->setText(recognitionText(intl::S::of(&editor_.window()),
                                          static_cast<int>(model.captions().size()),
                                          static_cast<int>(model.pendingCaptions().size())));
}

// Besides refreshing the buttons, this is where a microphone lost during a recording is noticed.
void ToolbarWidget::onProjectChanged() {
    updateSliceButtons();
    // The playback clock notifies on every tick while it records without any input device.
    const ProjectPreviewController* controller = editor_.project().previewController();
    // The tests run in this order so that the device list is asked for only while a recording is
    // running.
    if (controller == nullptr || !controller->isRecording() || !devices().inputDevices().empty()) return;
    if (lostMicrophone_) return;  // said once; the stop is on its way
    // The stop finishes later, so more notifications can arrive while isRecording() is still true;
    // lostMicrophone_ keeps those from opening further notices.
    editor_.project().previewController()->stop(StopCursor::TakePlayedPosition).detach();
    const intl::S& s = intl::S::of(&editor_.window());
    // Two pointers, because a later notice may replace message_, while lostMicrophone_ is set only
    // here and turns null when this notice is deleted.
    lostMicrophone_ = message_ = toolbar_message::showError(&editor_.window(), s.record_content());
}

// Shared by the box and its label. The flag is set before notifyChanged so that listeners read the
// new value.
void ToolbarWidget::setAutoAlign(bool on) {
    TrackViewportModel& viewport = editor_.viewport();
    AppConfig& config = editor_.config();
    viewport.setAutoAlignment(on);
    viewport.notifyChanged();
    config.setAutoAlignment(on);
    if (on && !config.dontPrompt()) {
        const intl::S& s = intl::S::of(&editor_.window());
        auto* hint =
            new MessageDialog(MessageDialog::Options{kAutoAlignHintSize,
                                                     s.hint(),
                                                     s.dragAlign(),
                                                     {{s.DontPrompt(), kDontPrompt}, {s.confirm(), 2}}},
                              &editor_.window());
        hint->setAttribute(Qt::WA_DeleteOnClose);
        // The settings outlive the window's notices.
        connect(hint, &MessageDialog::answered, &config, [&config](std::optional<int> answer) {
            // An empty optional never equals a number, so closing the hint without a button counts
            // as not choosing the option, as does the confirm button's 2.
            if (answer != kDontPrompt) return;
            config.setDontPrompt(true);
            flushSettings(config);
        });
        message_ = hint;
        // open() returns at once, so the flush below does not wait for the answer; choosing not to
        // be prompted flushes a second time.
        hint->open();
    }
    flushSettings(config);
}

void ToolbarWidget::onRecordPressed() {
    ProjectPreviewController* controller = editor_.project().previewController();
    if (controller == nullptr) return;
    // Checked before the devices, so a running playback or recording can be stopped even when no
    // microphone is present.
    if (controller->isPlaying() || controller->isRecording()) {
        controller->stop(StopCursor::TakePlayedPosition).detach();
        return;
    }
    if (devices().inputDevices().empty()) {
        message_ =
            toolbar_message::showError(&editor_.window(), intl::S::of(&editor_.window()).record_content());
        return;
    }
    voice_dub::start(editor_, devices()).detach();
}

// Stops playback, asks for confirmation if the slice belongs to the recognised subtitles, then
// splits. After the first wait only the locals are used, not members, and the project is tested
// again after each wait.
embedder::Task<void> ToolbarWidget::onSplitPressed() {
    // The project and its models outlive the toolbar, which may go while this waits.
    EditorContext& editor = editor_;
    const QPointer<EditProject> project = &editor.project();
    // Waiting for the stop matters: the current slice is looked up only afterwards, when playback
    // no longer moves the cursor.
    if (ProjectPreviewController* controller = project->previewController()) {
        co_await controller->stop(StopCursor::TakePlayedPosition);
        if (!project) co_return;
    }
    const std::shared_ptr<EditSlice> current = project->getCurrentSlice();
    if (current && editor.aiSubtitles().containSlice(*current)) {
        const intl::S& s = intl::S::of(&editor.window());
        auto* question =
            new MessageDialog(MessageDialog::Options{kSplitQuestionSize,
                                                     s.hint(),
                                                     s.split_recognition(),
                                                     {{s.confirm(), kSplitConfirmed}, {s.cancel(), 0}}},
                              &editor.window());
        question->setAttribute(Qt::WA_DeleteOnClose);
        question->open();
        const std::optional<int> answer = co_await awaitAnswer(question);
        // No answer at all, as when the box is closed or deleted, compares unequal to
        // kSplitConfirmed and cancels the split like the cancel button.
        if (!project || answer != kSplitConfirmed) co_return;
    }
    ChangeStack::Changes changes = project->splitCurrentSlice();
    // The changes of one split go onto the stack as a single group; a split that changed nothing
    // adds none.
    if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
}

// Hands the first selected slice to the view state as the one being edited. The button needs
// exactly one selected slice, and the empty test guards front() if the selection has gone since.
void ToolbarWidget::onEditPressed() {
    const std::vector<std::shared_ptr<EditSlice>> selected = editor_.project().selectedSlices();
    if (selected.empty()) return;
    editor_.viewport().setEditingSlice(selected.front());
}

void ToolbarWidget::onSubtitlePressed() {
    const std::vector<FontData>& fonts = editor_.appModel().fontList();
    // The callback captures this reference rather than the toolbar: the dialog is a child of the
    // window and can stay open after the toolbar is gone.
    ResourceModel& resources = editor_.resources();
    // The dialog hands its values over in its own order; the material takes them in another.
    auto* dialog = new SubtitleDialog(
        QList<FontData>(fonts.begin(), fonts.end()),
        [&resources](const SubtitleTemplate& made) {
            ChangeStack::instance().add(resources.addSubtitle(made.name, made.fontFamily, made.color.rgba(),
                                                              made.bold, made.italic, made.fontSize,
                                                              made.underline, made.strikeOut));
        },
        &editor_.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    subtitleDialog_ = dialog;
    dialog->open();
}

// Follows the same pattern as onSplitPressed: locals instead of members, and a fresh test of the
// project after the wait.
embedder::Task<void> ToolbarWidget::onClearPressed() {
    EditorContext& editor = editor_;
    const QPointer<EditProject> project = &editor.project();
    // Ends the editing of a slice before clear() can take that slice out of the project.
    editor.viewport().setEditingSlice(nullptr);
    if (ProjectPreviewController* controller = project->previewController()) {
        co_await controller->stop(StopCursor::TakePlayedPosition);
        if (!project) co_return;
    }
    ChangeStack::Changes changes = project->clear();
    // Nothing to remove makes no step: an empty step would count as an unsaved change.
    if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
}

void ToolbarWidget::onExportPressed() {
    EditorContext& editor = editor_;
    // Copied out of services_ so that the sink still works if the toolbar is destroyed while the
    // export dialog is open. If the function is empty, confirming starts nothing.
    const auto startExport = services_.startExport;
    OutputSink sink = [&editor, startExport](const OutputOption& option) {
        if (startExport) startExport(editor, option);
    };
    exportDialog_ = runExportCommand(&editor_.window(), editor_.project(), editor_.config(), std::move(sink),
                                     &editor_.resources());
}

// The slider and the wheel both end here, so this clamp bounds every level the toolbar sets: a
// step up from 24 stays at 24, a step down from 0 stays at 0.
void ToolbarWidget::setZoom(double level) {
    editor_.viewport().setTrackScale(std::clamp(level, double{kZoomMin}, double{kZoomMax}));
}

bool ToolbarWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == zoom_ && event->type() == QEvent::Wheel) {
        // Towards the user (the toolkit's negative delta) lowers the level.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // One level per wheel event, however large the delta: -120 lowers by 1 and 240 raises by
        // 1. A purely sideways turn has a y of 0 and changes nothing.
        if (delta != 0) setZoom(editor_.viewport().trackScale() + (delta < 0 ? -1 : 1));
        // Consumes the event even without a change, so the slider's own wheel handling cannot move
        // the value a second time.
        return true;
    }
    // Acts on the release of the left button only; other events on the label pass through to it.
    if (watched == autoAlignLabel_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setAutoAlign(!editor_.viewport().autoAlignment());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
