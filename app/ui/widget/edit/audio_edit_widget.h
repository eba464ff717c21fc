#pragma once

#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;

namespace cutloom {

class EditAudioSlice;
class EditorContext;
class PanelVolumeRow;
class ScrollTextWidget;

// The property panel of a slice that carries sound only (a music slice or a voice recording): its name,
// file path, volume and mute switch. Every changed keystroke of the name is one NameChange (an empty name is
// ignored). Volume and mute are written straight onto the slice with no undo step, and mark the project
// changed. The panel follows only the slice under edit, not the undo stack: after an undo the name field may
// show a newer name than the slice holds, and the next keystroke is compared with the slice's. GUI thread
// only.
class AudioEditWidget : public QWidget {
    Q_OBJECT

  public:
    explicit AudioEditWidget(EditorContext& editor, QWidget* parent = nullptr);
    ~AudioEditWidget() override;

    const std::shared_ptr<EditAudioSlice>& slice() const { return slice_; }
    QLineEdit* nameField() const { return nameField_; }
    ScrollTextWidget* pathText() const { return pathText_; }
    PanelVolumeRow* volumeRow() const { return volumeRow_; }
    QPushButton* backButton() const { return back_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Mirror {
        QString path;
        int volume = 128;
        bool mute = false;
        friend bool operator==(const Mirror&, const Mirror&) = default;
    };

    void build();
    void updateSliceInfo();
    void addContentChange(const QString& text);
    void setVolume(int volume);
    void toggleMute();
    void onEditingSliceChanged();

    EditorContext& editor_;
    std::shared_ptr<EditAudioSlice> slice_;
    Mirror mirror_;
    bool focusedOnce_ = false;
    QLineEdit* nameField_ = nullptr;
    ScrollTextWidget* pathText_ = nullptr;
    PanelVolumeRow* volumeRow_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace cutloom
