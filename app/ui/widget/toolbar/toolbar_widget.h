#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "controller/output_option.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"

class QDialog;
class QLabel;

namespace intl {
class S;
}

namespace cutloom {

class AudioDeviceEnumerator;
class CustomCheckBox;
class CustomSlider;
class EditorContext;
class MessageDialog;
class SubtitleDialog;
class ToolbarExportButton;
class ToolbarIconButton;
class ToolbarTextButton;

// The edit toolbar between the upper panes and the track area, left to right: the auto-align switch, undo,
// redo, Split, Dub, Edit, Subtitle, Clear, the speech recognition's progress text, the timeline zoom slider
// and Export. It edits the project only through the undo stack and keeps no state of its own: every flag
// lives in the shared models and the settings, so a new toolbar (the layout makes one on every return from
// the maximised preview) shows the current state.
//
// Enabling: undo and redo while the stack can (its queue is not empty and no recording disables it); Split
// while exactly one slice is selected and the play cursor lies strictly inside it; Edit while exactly one
// slice is selected. It follows the undo stack, the project (its notifications, cursor and selection), the
// track area's view state and the recognition state.
//
// Dub starts a voice recording at the cursor (voice_dub::start) or, while anything plays or records, stops
// it and starts nothing. While a recording runs and the system lists no input device any more, the
// recording is stopped and "No mic was detected" shows. GUI thread only.
class ToolbarWidget : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kZoomMin = 0;
    static constexpr int kZoomMax = 24;

    struct Services {
        // Starts a confirmed export (the export controller's start); empty: the dialog exports nothing.
        std::function<void(EditorContext& editor, const OutputOption& option)> startExport;
        // The devices the system reports; null: the GUI thread's enumerator.
        const AudioDeviceEnumerator* devices = nullptr;
    };

    // Copies the settings' auto-align and waveform switches into the track area's view state.
    ToolbarWidget(EditorContext& editor, Services services, QWidget* parent = nullptr);
    ~ToolbarWidget() override;

    // The recognition text for the counts of the first and the second caption list: empty when both are 0.
    static QString recognitionText(const intl::S& texts, int first, int second);

    // The auto-align switch: the view state's flag and the setting (written at once); turning it on shows a
    // hint unless "No prompts" was chosen once.
    void setAutoAlign(bool on);

    CustomCheckBox* autoAlignBox() const { return autoAlign_; }
    QLabel* autoAlignLabel() const { return autoAlignLabel_; }
    ToolbarIconButton* undoButton() const { return undo_; }
    ToolbarIconButton* redoButton() const { return redo_; }
    ToolbarTextButton* splitButton() const { return split_; }
    ToolbarTextButton* dubButton() const { return dub_; }
    ToolbarTextButton* editButton() const { return edit_; }
    ToolbarTextButton* subtitleButton() const { return subtitle_; }
    ToolbarTextButton* clearButton() const { return clear_; }
    QLabel* recognitionLabel() const { return recognition_; }
    CustomSlider* zoomSlider() const { return zoom_; }
    ToolbarExportButton* exportButton() const { return export_; }
    // The last notice, subtitle dialog and export dialog the toolbar opened, while open.
    MessageDialog* lastMessage() const;
    SubtitleDialog* subtitleDialog() const;
    QDialog* exportDialog() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildRow();
    void updateUndoRedo();
    void updateSliceButtons();
    void updateViewport();
    void updateRecognition();
    void onProjectChanged();
    void onRecordPressed();
    void onEditPressed();
    void onSubtitlePressed();
    void onExportPressed();
    embedder::Task<void> onSplitPressed();
    embedder::Task<void> onClearPressed();
    void setZoom(double level);
    const AudioDeviceEnumerator& devices() const;

    EditorContext& editor_;
    Services services_;
    CustomCheckBox* autoAlign_ = nullptr;
    QLabel* autoAlignLabel_ = nullptr;
    ToolbarIconButton* undo_ = nullptr;
    ToolbarIconButton* redo_ = nullptr;
    ToolbarTextButton* split_ = nullptr;
    ToolbarTextButton* dub_ = nullptr;
    ToolbarTextButton* edit_ = nullptr;
    ToolbarTextButton* subtitle_ = nullptr;
    ToolbarTextButton* clear_ = nullptr;
    QLabel* recognition_ = nullptr;
    CustomSlider* zoom_ = nullptr;
    ToolbarExportButton* export_ = nullptr;
    QPointer<MessageDialog> message_;
    QPointer<MessageDialog> lostMicrophone_;  // shown once per loss, while the stop is on its way
    QPointer<SubtitleDialog> subtitleDialog_;
    QPointer<QDialog> exportDialog_;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
