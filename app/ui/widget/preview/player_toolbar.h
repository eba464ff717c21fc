#pragma once

#include <functional>

#include <QWidget>

#include "embedder/lifetime.h"
#include "ui/widget/shell_services.h"

class QLabel;

namespace intl {
class S;
}

namespace cutloom {

class EditorContext;

class AppModel;
class CustomSlider;
class EditProject;
class StyledIconButton;

// The strip under the preview canvas: the cursor time and the project's length, the playback buttons
// (replay, frame back, play or pause, frame on) centred, the zoom slider and the maximise button at the
// right. The canvas owns the zoom value; the toolbar shows it and reports the user's changes. It follows the
// project's track notifier (cursor, undo steps, playback ticks) and the application state (maximised). GUI
// thread only.
class PlayerToolbar : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        double zoomValue = 0;
        double zoomMin = -0.3;
        double zoomMax = 0.7;
        std::function<void(double)> onZoomChanged;
    };
    PlayerToolbar(EditorContext& editor, ShellServices::Playback playback, const Options& options,
                  const intl::S& texts, QWidget* parent = nullptr);
    ~PlayerToolbar() override;

    // texts: the editor's localized texts (the toolbar may be made before it joins the window).
    // The canvas's new zoom value (after a wheel step or the slider).
    void setZoomValue(double value);
    // "hh:mm:ss,ff" of a project time in ms, frames counted as the toolbar counts them.
    static QString formatTime(std::int64_t time);

    QLabel* cursorLabel() const { return cursorLabel_; }
    QLabel* durationLabel() const { return durationLabel_; }
    StyledIconButton* replayButton() const { return replay_; }
    StyledIconButton* previousFrameButton() const { return previous_; }
    StyledIconButton* playButton() const { return play_; }
    StyledIconButton* pauseButton() const { return pause_; }
    StyledIconButton* nextFrameButton() const { return next_; }
    StyledIconButton* maximizeButton() const { return maximize_; }
    StyledIconButton* restoreButton() const { return restore_; }
    CustomSlider* zoomSlider() const { return slider_; }

    // Re-reads the times and the playing state.
    void refresh();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layOut();
    bool isPlaying() const;
    void onPlay();
    embedder::Task<void> stopThenStep(bool forward);
    void setMaximized(bool maximized);

    EditorContext& editor_;
    EditProject& project_;
    AppModel& appModel_;
    ShellServices::Playback playback_;
    Options options_;
    QLabel* cursorLabel_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    StyledIconButton* replay_ = nullptr;
    StyledIconButton* previous_ = nullptr;
    QWidget* playSlot_ = nullptr;
    StyledIconButton* play_ = nullptr;
    StyledIconButton* pause_ = nullptr;
    StyledIconButton* next_ = nullptr;
    CustomSlider* slider_ = nullptr;
    StyledIconButton* maximize_ = nullptr;
    StyledIconButton* restore_ = nullptr;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
