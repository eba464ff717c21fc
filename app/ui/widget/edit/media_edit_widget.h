#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace cutloom {

class CustomSlider;
class EditGraphicsSlice;
class EditorContext;
class PanelSpinBox;
class PanelVolumeRow;
class ScrollTextWidget;

// The material page: the first tab of the video and image panels, for the visual slice under edit (video,
// image or sticker). It shows the slice's name and path, its item's position, size and angle, its opacity and
// six colour adjustments, three fit buttons and, for a video, the volume and mute switch.
//
// Each spin box writes its value live and, when it loses the focus with a value other than the committed one,
// pushes one change (position, size, opacity and adjustments; the angle a RotateChange from the committed
// angle). Every changed keystroke of the name is one NameChange; an empty name is ignored. Each fit button
// is one undo step. Volume and mute are written directly, with no undo step, and mark the project changed.
//
// The page refreshes from the slice after every push, undo and redo, after the preview's drags, and follows
// another video or image slice coming under edit; widgets are updated in place. Closing the page (its
// destruction) ends an edit in progress first. GUI thread only.
class MediaEditWidget : public QWidget {
    Q_OBJECT

  public:
    struct Services {
        std::function<void()> notifyRealTime;  // a few quick preview redraws after a fit button
    };

    // The spin boxes, in the order shown.
    enum Box {
        X,
        Y,
        Angle,
        Width,
        Height,
        Opacity,
        Contrast,
        Brightness,
        Highlight,
        Hue,
        Temperature,
        Saturation
    };
    static constexpr int kBoxCount = 12;

    MediaEditWidget(EditorContext& editor, Services services, QWidget* parent = nullptr);
    ~MediaEditWidget() override;

    const std::shared_ptr<EditGraphicsSlice>& slice() const { return slice_; }
    PanelSpinBox* box(Box which) const { return boxes_[which]; }
    QLineEdit* nameField() const { return nameField_; }
    ScrollTextWidget* pathText() const { return pathText_; }
    // Null for other slices than videos.
    PanelVolumeRow* volumeRow() const { return volumeRow_; }
    CustomSlider* volumeSlider() const;
    QLabel* volumeText() const;
    QPushButton* muteToggle() const;
    QPushButton* adaptiveButton() const { return adaptive_; }
    QPushButton* stretchButton() const { return stretch_; }
    QPushButton* fullButton() const { return full_; }
    int labelWidth() const { return labelWidth_; }

    // Ends an edit in progress as a focus loss would.
    void commitPending();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Values {
        QString path;
        int volume = 128;
        bool mute = false;
        std::array<int, kBoxCount> boxes{0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
        friend bool operator==(const Values&, const Values&) = default;
    };

    void build();
    QWidget* buildMaterialBlock();
    QWidget* buildGraphicsBlock();
    QWidget* buildVolumeRow();
    QWidget* buildFitRow();
    PanelSpinBox* makeBox(Box which, int minimum, int maximum);
    void liveWrite(Box which, int value);
    void commit(Box which, int before, int after);
    Values read() const;
    void updateSliceInfo();
    void showValues(const Values& values);
    void addContentChange(const QString& text);
    void setVolume(int volume);
    void setMute(bool mute);
    void fitScene(bool keepAspect);
    void fitCrop();
    void onEditingSliceChanged();

    EditorContext& editor_;
    Services services_;
    std::shared_ptr<EditGraphicsSlice> slice_;
    Values committed_;
    int labelWidth_ = 82;
    bool focusedOnce_ = false;
    QLineEdit* nameField_ = nullptr;
    ScrollTextWidget* pathText_ = nullptr;
    std::array<PanelSpinBox*, kBoxCount> boxes_{};
    PanelVolumeRow* volumeRow_ = nullptr;
    QPushButton* adaptive_ = nullptr;
    QPushButton* stretch_ = nullptr;
    QPushButton* full_ = nullptr;
};

}  // namespace cutloom
