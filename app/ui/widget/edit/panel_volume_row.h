#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace cutloom {

class CustomSlider;

// The volume row of the panels of slices with sound (the material page of a video, the audio panel): the
// caption, a 280 px slider over 0..128 in 128 steps, the volume as a number and the mute switch (a 16 x 16
// check picture beside "Mute"; a press anywhere on it toggles). The row reports the user's moves, the volume
// rounded to the nearest integer (halves away from zero) and limited to 0..128, and the switch's presses;
// the owner writes the slice and shows the values back with show(). GUI thread only.
class PanelVolumeRow : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        QString caption;
        QString muteText;
        int volume = 128;
        bool mute = false;
        std::function<void(int volume)> onVolume;
        std::function<void()> onMuteToggle;
    };

    explicit PanelVolumeRow(Options options, QWidget* parent = nullptr);

    // Updates the row in place without reporting anything.
    void showValues(int volume, bool mute);

    CustomSlider* slider() const { return slider_; }
    QLabel* volumeText() const { return text_; }
    QPushButton* muteToggle() const { return mute_; }

  private:
    Options options_;
    CustomSlider* slider_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* mute_ = nullptr;
};

}  // namespace cutloom
